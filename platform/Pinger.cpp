/*
 * Turns the asynchronous echoAsync into a blocking call by waiting on a condition variable until
 * the callback has stored its result.
 */
#include "platform/Pinger.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace varonel {

EchoResult Pinger::echo(const std::string& target, int payloadSize, int ttl, int timeoutMs) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    EchoResult result;
  };
  // The callback holds its own shared_ptr, so the slot stays valid for however long the backend
  // keeps the callback. The finished flag covers spurious wake-ups and a callback that runs before
  // the wait starts.
  auto slot = std::make_shared<Slot>();
  echoAsync(target, payloadSize, ttl, timeoutMs, [slot](const EchoResult& result) {
    std::lock_guard<std::mutex> lock(slot->mutex);
    slot->result = result;
    slot->finished = true;
    slot->done.notify_one();
  });
  std::unique_lock<std::mutex> lock(slot->mutex);
  slot->done.wait(lock, [&] { return slot->finished; });
  return slot->result;
}

}  // namespace varonel
