#include "platform/linux/SignalWatcher.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>

namespace varonel {

SignalWatcher::SignalWatcher(std::function<void(int)> onSignal) : m_onSignal(std::move(onSignal)) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  const int sfd = ::signalfd(-1, &set, SFD_CLOEXEC);
  m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
  m_thread = std::thread([this, sfd] {
    pollfd fds[2] = {{sfd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) break;
      signalfd_siginfo info{};
      if (fds[0].revents && ::read(sfd, &info, sizeof info) == sizeof info) {
        m_onSignal(static_cast<int>(info.ssi_signo));
      }
    }
    ::close(sfd);
  });
}

SignalWatcher::~SignalWatcher() {
  const std::uint64_t one = 1;
  if (::write(m_wakeFd, &one, sizeof one) < 0) {
    // the thread then ends with the process
  }
  if (m_thread.joinable()) m_thread.join();
  ::close(m_wakeFd);
}

}  // namespace varonel
