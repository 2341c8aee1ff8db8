#include "tests/support/TestNamespace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace varonel::test {

namespace {

std::string TrimLines(const std::string& text) {
  std::string clean;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    clean += line + "\n";
    pos = end + 1;
  }
  return clean;
}

// Forks; the child runs prepare (an error text stops it) and then body, and hands the text back.
std::string Fork(const std::function<std::string()>& prepare, const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    ::close(fds[0]);
    std::string result = prepare();
    if (result.empty()) result = body();
    const char* p = result.data();
    std::size_t left = result.size();
    while (left > 0) {
      const ssize_t n = ::write(fds[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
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

std::string EnterNetwork(const std::string& name) {
  const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot open namespace " + name;
  const int entered = ::setns(fd, CLONE_NEWNET);
  ::close(fd);
  return entered == 0 ? "" : "cannot enter namespace " + name;
}

}  // namespace

bool IsRoot() {
  return ::geteuid() == 0;
}

std::string Capture(const std::string& command) {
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

bool Quiet(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string InChild(const std::function<std::string()>& body) {
  return Fork([] { return std::string(); }, body);
}

std::string InPrivateMounts(const std::function<std::string()>& body) {
  return Fork(
      [] {
        if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare failed");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return std::string("mount failed");
        return std::string();
      },
      body);
}

TestNamespace::TestNamespace(Shape shape) {
  static std::atomic<int> counter{0};
  m_name = "varonel-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  if (!Quiet("ip netns add " + m_name)) return;
  m_ok = ip("link set lo up");
  if (m_ok && shape == Shape::Lan) {
    m_ok = ip("link add veth0 type veth peer name veth1") && ip("addr add 192.168.77.10/24 dev veth0") &&
           ip("link set veth0 up") && ip("link set veth1 up") && ip("route add default via 192.168.77.1 dev veth0");
  }
}

TestNamespace::~TestNamespace() {
  Quiet("ip netns delete " + m_name);
}

bool TestNamespace::ip(const std::string& args) const {
  return Quiet("ip -n " + m_name + " " + args);
}

bool TestNamespace::sysctl(const std::string& key, const std::string& value) const {
  return Quiet("ip netns exec " + m_name + " sysctl -qw '" + key + "=" + value + "'");
}

bool TestNamespace::addTunnel(const std::string& client, const std::string& server) const {
  return ip("tuntap add dev tun0 mode tun") && ip("addr add " + client + "/32 peer " + server + " dev tun0") &&
         ip("link set tun0 up");
}

std::string TestNamespace::routesAsFound() const {
  std::string r = routes();
  const std::string origin = " proto static";
  for (std::size_t at; (at = r.find(origin)) != std::string::npos;)
    r.erase(at, origin.size());
  return r;
}

std::string TestNamespace::links() const {
  return Capture("ip -n " + m_name + " -o link show | awk -F': ' '{print $2}'");
}

std::string TestNamespace::routes() const {
  return TrimLines(Capture("ip -n " + m_name + " -4 route show"));
}

std::string TestNamespace::routeGet(const std::string& address) const {
  const std::string out = TrimLines(Capture("ip -n " + m_name + " route get " + address + " 2>&1"));
  return out.substr(0, out.find('\n'));
}

std::string TestNamespace::inside(const std::function<std::string()>& body) const {
  const std::string name = m_name;
  return Fork([name] { return EnterNetwork(name); }, body);
}

void TestNamespace::run(const std::function<void()>& fn) const {
  std::thread thread([&] {
    const std::string error = EnterNetwork(m_name);
    ASSERT_EQ(error, "");
    fn();
  });
  thread.join();
}

}  // namespace varonel::test
