#pragma once

#include <functional>
#include <thread>

namespace varonel {

// Turns SIGTERM, SIGINT and SIGHUP into a call on a thread of its own, so that the client can run its normal
// shutdown (which puts routes and DNS back) when the session ends or the user presses Ctrl-C. Construct it in
// the main thread before any other thread starts: the signals are blocked in every thread created afterwards.
class SignalWatcher {
 public:
  explicit SignalWatcher(std::function<void(int)> onSignal);
  ~SignalWatcher();

 private:
  std::function<void(int)> m_onSignal;
  int m_wakeFd = -1;
  std::thread m_thread;
};

}  // namespace varonel
