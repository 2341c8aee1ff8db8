#include "platform/linux/PppdRasXl2tpd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/linux/LinuxProcessesChild.h"
#include "platform/linux/PppdRasPhonebook.h"

namespace varonel {

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

PppdRasXl2tpd::PppdRasXl2tpd(PppdRasConfig config) : m_config(std::move(config)) {}

PppdRasXl2tpd::~PppdRasXl2tpd() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  const auto end = Clock::now() + std::chrono::milliseconds(m_config.hangUpGraceMs);
  int status = 0;
  while (::waitpid(m_pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= end) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  m_pid = -1;
}

PppdRasXl2tpd::Pipe PppdRasXl2tpd::probe() const {
  const std::string& path = m_config.xl2tpdControlPath();
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return Pipe::Missing;
  // A reader that is just opening the pipe again (see command) is given a moment.
  for (int attempt = 0; attempt < 20; ++attempt) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return Pipe::Reading;
    }
    if (errno != ENXIO) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return Pipe::NoReader;  // ENXIO: a FIFO nobody reads, left by a daemon that died
}

bool PppdRasXl2tpd::childAlive() {
  if (m_pid <= 0) return false;
  int status = 0;
  if (::waitpid(m_pid, &status, WNOHANG) == 0) return true;
  m_pid = -1;
  return false;
}

bool PppdRasXl2tpd::ensureRunning(std::string& error) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (probe() == Pipe::Reading) return true;
  if (childAlive()) {  // ours, but not reading its pipe: start afresh
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  return start(error);
}

bool PppdRasXl2tpd::start(std::string& error) {
  const std::string dir = m_config.xl2tpdDir();
  ::mkdir(m_config.stateDir.c_str(), 0700);
  ::mkdir(dir.c_str(), 0700);
  ::chmod(dir.c_str(), 0700);
  ::unlink(m_config.xl2tpdControlPath().c_str());
  ::unlink(m_config.xl2tpdPidPath().c_str());
  // No LAC is configured in the file: each dial adds its own through the pipe. No tunnel secret either.
  if (!PppdRasPhonebook::writeFile(m_config.xl2tpdConfPath(), "[global]\n", 0600) ||
      !PppdRasPhonebook::writeFile(m_config.xl2tpdSecretsPath(), "", 0600)) {
    error = "cannot write " + m_config.xl2tpdConfPath();
    return false;
  }
  const std::vector<std::string> argv = {m_config.xl2tpd,
                                         "-D",  // our child, so that it can be watched and ended
                                         "-l",  // its messages to syslog
                                         "-c",
                                         m_config.xl2tpdConfPath(),
                                         "-s",
                                         m_config.xl2tpdSecretsPath(),
                                         "-p",
                                         m_config.xl2tpdPidPath(),
                                         "-C",
                                         m_config.xl2tpdControlPath()};
  m_pid = SpawnInOwnGroup(argv, -1, error);
  if (m_pid < 0) return false;
  const auto end = Clock::now() + std::chrono::milliseconds(m_config.xl2tpdStartMs);
  while (Clock::now() < end) {
    if (probe() == Pipe::Reading) return true;
    if (!childAlive()) {
      error = m_config.xl2tpd + " ended at its start";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  error = m_config.xl2tpd + " did not open its control pipe within " + std::to_string(m_config.xl2tpdStartMs) + " ms";
  return false;
}

PppdRasXl2tpd::Reply PppdRasXl2tpd::command(const std::string& command) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Reply reply;
  const std::string result =
      m_config.xl2tpdDir() + "/result-" + std::to_string(::getpid()) + "-" + std::to_string(++m_sequence);
  ::unlink(result.c_str());
  if (::mkfifo(result.c_str(), 0600) != 0) {
    reply.text = "cannot make " + result + ": " + std::strerror(errno);
    return reply;
  }
  // Opened before the command goes out, so that the daemon's open for writing never blocks it.
  int in = ::open(result.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // Each time a writer leaves, xl2tpd closes its end of the pipe and opens it again: for that moment the pipe has no
  // reader and opens with ENXIO. Only a pipe that stays so means the daemon has gone.
  int out = -1;
  const auto openUntil = Clock::now() + std::chrono::milliseconds(1000);
  for (;;) {
    out = ::open(m_config.xl2tpdControlPath().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (out >= 0 || errno != ENXIO || Clock::now() >= openUntil) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::string message = "@" + result + " " + command + "\n";
  bool sent = false;
  if (in < 0 || out < 0) {
    reply.text = errno == ENXIO ? "xl2tpd is not running" : std::string("control pipe: ") + std::strerror(errno);
  } else if (::write(out, message.data(), message.size()) != static_cast<ssize_t>(message.size())) {
    reply.text = std::string("control pipe: ") + std::strerror(errno);
  } else {
    sent = true;
  }
  if (out >= 0) ::close(out);
  std::string text;
  if (sent) {
    // The result is complete when the daemon closes the FIFO (a hang-up after its data).
    const auto end = Clock::now() + std::chrono::milliseconds(m_config.controlReplyMs);
    for (bool closed = false; !closed;) {
      pollfd p{in, POLLIN, 0};
      int ready = ::poll(&p, 1, msLeft(end));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char buf[512];
      ssize_t n = ::read(in, buf, sizeof buf);
      if (n > 0) {
        text.append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        closed = true;
      }
    }
    if (text.empty()) reply.text = "xl2tpd gave no answer within " + std::to_string(m_config.controlReplyMs) + " ms";
  }
  if (in >= 0) ::close(in);
  ::unlink(result.c_str());
  if (!text.empty()) reply = parseReply(text);
  return reply;
}

PppdRasXl2tpd::Reply PppdRasXl2tpd::parseReply(const std::string& text) {
  Reply r;
  r.answered = true;
  r.text = text;
  while (!r.text.empty() && (r.text.back() == '\n' || r.text.back() == '\r'))
    r.text.pop_back();
  if (text.size() >= 2 && std::isdigit(static_cast<unsigned char>(text[0])) &&
      std::isdigit(static_cast<unsigned char>(text[1])))
    r.code = (text[0] - '0') * 10 + (text[1] - '0');
  return r;
}

}  // namespace varonel
