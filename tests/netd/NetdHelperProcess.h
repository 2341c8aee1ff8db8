#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/netcfg/TempDir.h"
#include "tests/netd/NetdTestText.h"
#include "tests/support/TestNamespace.h"

namespace varonel::test {

inline constexpr gid_t kGroup = 54321;  // a group no account on the machine has: the helper takes it by number
inline constexpr uid_t kNobody = 65534;

inline bool Waits(const std::function<bool()>& done, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Becomes the unprivileged user, in the helper's group or in no group at all. "" when it worked.
inline std::string BecomeNobody(bool inGroup) {
  const gid_t groups[] = {kGroup};
  if (::setgroups(inGroup ? 1 : 0, groups) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
    return "cannot drop privileges\n";
  }
  return "";
}

// dravik-netd inside a namespace, with its socket, journal, log and resolv.conf in a folder of the test's own, which
// an unprivileged client can pass through. The resolv.conf starts as "nameserver 192.168.77.1".
struct NetdHelperProcess {
  std::string dir;
  std::string socket;
  pid_t pid = -1;
  std::vector<std::string> extraArgs;  // after the socket, group and state options

  explicit NetdHelperProcess(std::string folder) : dir(std::move(folder)), socket(dir + "/netd.sock") {
    ::chmod(dir.c_str(), 0755);
    std::ofstream(dir + "/resolv.conf") << "nameserver 192.168.77.1\n";
  }
  NetdHelperProcess(const NetdHelperProcess&) = delete;
  NetdHelperProcess& operator=(const NetdHelperProcess&) = delete;
  std::string log() const { return FileText(dir + "/netd.log"); }

  // activated: the listening socket is made here and handed over the way systemd does (LISTEN_FDS).
  bool start(const std::string& ns, bool activated = false) {
    socket = dir + "/netd.sock";
    ::unlink(socket.c_str());  // a killed helper's socket is no sign of the new one
    pid = ::fork();
    if (pid == 0) {
      if (activated) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket.c_str());
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 4) != 0 ||
            ::dup2(s, 3) != 3 || ::chmod(socket.c_str(), 0666) != 0) {
          ::_exit(125);
        }
        ::setenv("LISTEN_FDS", "1", 1);
        ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
      }
      const int log = ::open((dir + "/netd.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      ::dup2(log, 1);
      ::dup2(log, 2);
      const int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY);
      if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) ::_exit(126);
      ::setenv("DRAVIK_DNS_BACKEND", "resolvconf", 1);
      ::setenv("DRAVIK_RESOLV_CONF", (dir + "/resolv.conf").c_str(), 1);
      const std::string group = std::to_string(kGroup);
      std::vector<const char*> argv = {
          NETD_PROGRAM, "--socket", activated ? "/nonexistent/netd.sock" : socket.c_str(), "--group", group.c_str(),
          "--state",    dir.c_str()};
      for (const auto& a : extraArgs)
        argv.push_back(a.c_str());
      argv.push_back(nullptr);
      ::execv(NETD_PROGRAM, const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
    return Waits(
        [&] {
          struct stat st {};
          return ::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
        },
        5000);
  }
  void stop(int sig) {
    if (pid <= 0) return;
    ::kill(pid, sig);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~NetdHelperProcess() { stop(SIGTERM); }
};

// What the other end of fd wrote up to and with the end mark, or until it closed.
inline std::string ReadUntil(int fd, const std::string& end) {
  std::string said;
  char buf[256];
  ssize_t n = 0;
  while (said.find(end) == std::string::npos && (n = ::read(fd, buf, sizeof buf)) > 0)
    said.append(buf, static_cast<std::size_t>(n));
  return said;
}

}  // namespace varonel::test
