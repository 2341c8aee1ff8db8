#include "platform/linux/LinuxProcessesChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace varonel {

ChildProcess::~ChildProcess() {
  if (m_out >= 0) ::close(m_out);
  if (m_pid > 0 && !m_waited) {
    // Reap the child so it does not linger as a zombie; a backend ends it before letting go.
    ::waitpid(m_pid, &m_status, WNOHANG);
  }
}

pid_t SpawnInOwnGroup(const std::vector<std::string>& argv, int outFd, std::string& error) {
  if (argv.empty()) {
    error = "no program given";
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outFd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> args;
  for (const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    error = argv[0] + ": " + std::strerror(rc);
    return -1;
  }
  return pid;
}

bool ChildProcess::start(const std::vector<std::string>& argv, std::string& error) {
  if (argv.empty()) {
    error = "no program given";
    return false;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return false;
  }
  m_pid = SpawnInOwnGroup(argv, fds[1], error);
  ::close(fds[1]);
  if (m_pid < 0) {
    ::close(fds[0]);
    return false;
  }
  m_out = fds[0];
  return true;
}

bool ChildProcess::readLine(std::string& line) {
  for (;;) {
    auto nl = m_buffer.find('\n');
    if (nl != std::string::npos) {
      line = m_buffer.substr(0, nl);
      m_buffer.erase(0, nl + 1);
      return true;
    }
    if (m_out < 0) break;
    char buf[512];
    ssize_t n = ::read(m_out, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    m_buffer.append(buf, static_cast<std::size_t>(n));
  }
  if (m_buffer.empty()) return false;
  line = m_buffer;
  m_buffer.clear();
  return true;
}

bool ChildProcess::readLines(std::vector<std::string>& lines, int timeoutMs) {
  if (m_out < 0) return false;
  pollfd p{m_out, POLLIN, 0};
  int ready = ::poll(&p, 1, timeoutMs);
  if (ready == 0 || (ready < 0 && errno == EINTR)) return true;
  char buf[1024];
  ssize_t n = ready > 0 ? ::read(m_out, buf, sizeof buf) : -1;
  if (n < 0 && errno == EINTR) return true;
  if (n > 0) m_buffer.append(buf, static_cast<std::size_t>(n));
  for (auto nl = m_buffer.find('\n'); nl != std::string::npos; nl = m_buffer.find('\n')) {
    lines.push_back(m_buffer.substr(0, nl));
    m_buffer.erase(0, nl + 1);
  }
  if (n > 0) return true;
  if (!m_buffer.empty()) lines.push_back(m_buffer);
  m_buffer.clear();
  ::close(m_out);
  m_out = -1;
  return false;
}

int ChildProcess::wait() {
  if (m_pid <= 0) return -1;
  if (!m_waited) {
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_waited = true;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return m_status;
}

void ChildProcess::signalGroup(int sig) const {
  if (m_pid > 0 && !m_waited) ::kill(-m_pid, sig);
}

int RunProcess(const std::vector<std::string>& argv, std::string* output) {
  ChildProcess child;
  std::string error;
  if (!child.start(argv, error)) return -1;
  std::string line;
  while (child.readLine(line))
    if (output) *output += line + "\n";
  return child.wait();
}

}  // namespace varonel
