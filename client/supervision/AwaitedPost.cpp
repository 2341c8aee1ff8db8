#include "client/supervision/AwaitedPost.h"

#include <memory>

namespace varonel {

HttpReply AwaitPost(Services& s, const std::string& url, const std::vector<std::string>& fieldLines,
                    int readTimeoutMs) {
  // Written and read on the window's thread only: the worker hands the reply over with a posted task.
  struct Slot {
    bool done = false;
    HttpReply reply;
  };
  auto slot = std::make_shared<Slot>();
  s.workers.run([&http = s.http, &loop = s.loop, slot, url, fieldLines, readTimeoutMs] {
    HttpReply reply = http.postForm(url, fieldLines, readTimeoutMs);
    loop.post([slot, reply = std::move(reply)]() mutable {
      slot->reply = std::move(reply);
      slot->done = true;
    });
  });
  const int limit = AwaitedPostLimitMs(readTimeoutMs);
  if (PumpUntil(s.loop, limit, [&slot] { return slot->done; })) return slot->reply;
  HttpReply late;
  late.error = s.loop.terminating() ? "the client is ending" : "no reply within " + std::to_string(limit) + " ms";
  return late;
}

}  // namespace varonel
