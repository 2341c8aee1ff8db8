#include "tests/cli/CliProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

namespace varonel::test {

namespace {

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& argv) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
  std::vector<char*> args;
  for (const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  m_pid = ::fork();
  if (m_pid == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  m_in = in[1];
  m_outFd = out[0];
  m_errFd = err[0];
  // A test that writes to a program that has ended gets an error, not SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
}

CliProcess::~CliProcess() {
  if (m_pid > 0) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
  for (int fd : {m_in, m_outFd, m_errFd})
    if (fd >= 0) ::close(fd);
}

void CliProcess::write(const std::string& text) {
  std::size_t done = 0;
  while (m_in >= 0 && done < text.size()) {
    const ssize_t n = ::write(m_in, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void CliProcess::closeInput() {
  if (m_in >= 0) ::close(m_in);
  m_in = -1;
}

bool CliProcess::pump(int waitMs) {
  pollfd fds[2] = {{m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}};
  if (m_outFd < 0 && m_errFd < 0) return false;
  if (::poll(fds, 2, waitMs) <= 0) return true;
  std::string* sinks[2] = {&m_out, &m_err};
  int* fdsOwned[2] = {&m_outFd, &m_errFd};
  for (int i = 0; i < 2; ++i) {
    if (!fds[i].revents) continue;
    char buffer[4096];
    const ssize_t n = ::read(*fdsOwned[i], buffer, sizeof buffer);
    if (n > 0) {
      sinks[i]->append(buffer, static_cast<std::size_t>(n));
    } else {
      ::close(*fdsOwned[i]);
      *fdsOwned[i] = -1;
    }
  }
  return true;
}

bool CliProcess::waitForLine(const std::string& line, int limitMs) {
  const std::int64_t end = nowMs() + limitMs;
  for (;;) {
    const std::size_t found = ("\n" + m_out).find("\n" + line + "\n", m_scanned);
    if (found != std::string::npos) {
      m_scanned = found + line.size() + 1;
      return true;
    }
    const std::int64_t left = end - nowMs();
    if (left <= 0 || !pump(static_cast<int>(left))) return false;
  }
}

void CliProcess::signal(int sig) {
  if (m_pid > 0) ::kill(m_pid, sig);
}

int CliProcess::wait(int limitMs) {
  if (m_pid <= 0) return -1;
  const std::int64_t end = nowMs() + limitMs;
  while (nowMs() < end && pump(static_cast<int>(std::max<std::int64_t>(end - nowMs(), 0)))) {
  }
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(m_pid, &status, WNOHANG)) == 0 && nowMs() < end)
    ::usleep(10000);
  if (done != m_pid) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    return -1;
  }
  m_pid = -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace varonel::test
