#pragma once

#include <functional>
#include <thread>

namespace varonel {

// Turns SIGTERM, SIGINT and SIGHUP into something the client can answer with its normal shutdown (which puts routes
// and DNS back) when the session ends or the user presses Ctrl-C. The signals are blocked and received through a
// descriptor instead. Construct it in the main thread before any other thread starts: the signals are blocked in
// every thread created afterwards.
class SignalWatcher {
 public:
  // The descriptor alone: it becomes readable when a signal is waiting; a loop that polls it calls take().
  SignalWatcher();
  // A thread of its own that waits on the descriptor and calls onSignal with each signal's number, for a front
  // whose loop cannot watch a descriptor.
  explicit SignalWatcher(std::function<void(int)> onSignal);
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

  // -1 when the system refused the descriptor (the signals then keep their default action).
  int fd() const { return m_signalFd; }
  // The number of the next waiting signal, 0 when none is waiting. Never blocks.
  int take();

  // "SIGTERM", "SIGINT", "SIGHUP"; "signal" for any other.
  static const char* Name(int signal);

 private:
  void open();
  void close();

  std::function<void(int)> m_onSignal;
  int m_signalFd = -1;
  int m_wakeFd = -1;
  std::thread m_thread;
};

}  // namespace varonel
