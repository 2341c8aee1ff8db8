#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace varonel::test {

inline bool IsRoot() {
  return ::geteuid() == 0;
}

// Output of a shell command (standard output only).
inline std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buf;
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
      out.append(buf.data(), n);
    ::pclose(p);
  }
  return out;
}

// A network namespace of the test's own, with a veth pair: veth0 at 192.168.77.10/24 (veth1 its peer, no
// address) and a default route via 192.168.77.1. Deleted when the object goes, whatever happened.
class TestNamespace {
 public:
  TestNamespace() {
    static std::atomic<int> counter{0};
    name = "varonel-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    ok = sh("ip netns add " + name) && ip("link set lo up") && ip("link add veth0 type veth peer name veth1") &&
         ip("addr add 192.168.77.10/24 dev veth0") && ip("link set veth0 up") && ip("link set veth1 up") &&
         ip("route add default via 192.168.77.1 dev veth0");
  }
  ~TestNamespace() { sh("ip netns del " + name + " 2>/dev/null"); }
  TestNamespace(const TestNamespace&) = delete;
  TestNamespace& operator=(const TestNamespace&) = delete;

  // A persistent TUN interface carrying the client address, as a point-to-point link to the server's end.
  bool addTunnel(const std::string& client = "10.8.0.2", const std::string& server = "10.8.0.1") {
    return ip("tuntap add dev tun0 mode tun") && ip("addr add " + client + "/32 peer " + server + " dev tun0") &&
           ip("link set tun0 up");
  }
  bool ip(const std::string& args) { return sh("ip -n " + name + " " + args + " >/dev/null 2>&1"); }
  static bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }
  // `ip -4 route show` inside, one route per line, trailing blanks removed.
  std::string routes() {
    std::string out = Capture("ip -n " + name + " -4 route show");
    std::string clean;
    std::size_t pos = 0;
    while (pos < out.size()) {
      std::size_t end = out.find('\n', pos);
      if (end == std::string::npos) end = out.size();
      std::string line = out.substr(pos, end - pos);
      while (!line.empty() && line.back() == ' ')
        line.pop_back();
      clean += line + "\n";
      pos = end + 1;
    }
    return clean;
  }

  // Runs body in a child process that entered the namespace; what body returns comes back as text. The child
  // ends with _exit, so nothing of the test's own state is torn down twice. A child that dies returns
  // "killed by signal N".
  std::string inside(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      std::string result;
      const int nsFd = ::open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
      if (nsFd < 0 || ::setns(nsFd, CLONE_NEWNET) != 0) {
        result = "setns failed";
      } else {
        result = body();
      }
      [[maybe_unused]] auto n = ::write(fds[1], result.data(), result.size());
      ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
      out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return out + "killed by signal " + std::to_string(WTERMSIG(status));
    return out;
  }

  std::string name;
  bool ok = false;
};

}  // namespace varonel::test
