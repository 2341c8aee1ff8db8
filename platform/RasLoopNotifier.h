#pragma once

#include "base/EventLoop.h"
#include "platform/Ras.h"

namespace varonel {

// Hands each notification to the loop's thread, in the order the backend sent them.
inline RasNotifier PostRasNotifier(EventLoop& loop, RasNotifier onLoopThread) {
  return [&loop, target = std::move(onLoopThread)](const RasDialEvent& event) {
    loop.post([target, event] { target(event); });
  };
}

}  // namespace varonel
