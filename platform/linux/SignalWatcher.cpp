/*
 * Blocks SIGTERM, SIGINT and SIGHUP and receives them through a non-blocking signalfd. The caller
 * can poll fd() and call take() itself, or the watcher can run its own thread that hands each
 * signal to a callback. open() and close() build the same signal set. The destructor wakes that
 * thread through an eventfd, joins it, then closes both descriptors.
 */
#include "platform/linux/SignalWatcher.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace varonel {

namespace {
// The set that open() and close() both build; Name() knows the same three.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
}

void SignalWatcher::open() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals)
    sigaddset(&set, s);
  m_signalFd = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  // Without the descriptor the signals keep their default action rather than being blocked for nobody.
  if (m_signalFd >= 0) pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void SignalWatcher::close() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals)
    sigaddset(&set, s);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::close(m_signalFd);
  m_signalFd = -1;
}

SignalWatcher::SignalWatcher() {
  open();
}

SignalWatcher::SignalWatcher(std::function<void(int)> onSignal) : m_onSignal(std::move(onSignal)) {
  open();
  if (m_signalFd < 0) return;
  // Only the destructor writes this eventfd; its becoming readable is how the thread learns to
  // stop.
  m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
  if (m_wakeFd < 0) {
    // Unblocks the signals again and closes the signalfd, so a failed eventfd leaves the default
    // actions in place as if no descriptor had been made.
    close();
    return;
  }
  m_thread = std::thread([this] {
    pollfd fds[2] = {{m_signalFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
      // A failed poll, such as one interrupted, is retried; a readable wake descriptor ends the
      // loop before any further signal is taken.
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) break;
      // take() returns 0 once the non-blocking descriptor is empty, so each wakeup delivers every
      // waiting signal.
      while (const int signal = take())
        m_onSignal(signal);
    }
  });
}

SignalWatcher::~SignalWatcher() {
  if (m_thread.joinable()) {
    const std::uint64_t one = 1;
    // The write is retried only when interrupted; a count of one is enough to make the eventfd
    // readable.
    while (::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
    m_thread.join();
  }
  if (m_wakeFd >= 0) ::close(m_wakeFd);
  if (m_signalFd >= 0) ::close(m_signalFd);
}

int SignalWatcher::take() {
  if (m_signalFd < 0) return 0;
  signalfd_siginfo info{};
  for (;;) {
    const ssize_t n = ::read(m_signalFd, &info, sizeof info);
    if (n == static_cast<ssize_t>(sizeof info)) return static_cast<int>(info.ssi_signo);
    if (n < 0 && errno == EINTR) continue;
    return 0;
  }
}

const char* SignalWatcher::Name(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
  }
  return "signal";
}

}  // namespace varonel
