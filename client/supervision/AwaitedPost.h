#pragma once

#include <string>
#include <vector>

#include "client/api/HttpClient.h"
#include "client/core/Services.h"

namespace varonel {

// How long the window waits for a post of the supervision: a connection time-out as long as the read time-out,
// then the read time-out.
inline int AwaitedPostLimitMs(int readTimeoutMs) {
  return 2 * readTimeoutMs;
}

// Posts a form from a handler of the window without freezing it: the request runs on a worker thread while the
// window goes on handling its events, for at most AwaitedPostLimitMs(readTimeoutMs). A host that does not answer
// the connection, or does not answer in time, fails the post with the reason; its late reply is dropped.
HttpReply AwaitPost(Services& s, const std::string& url, const std::vector<std::string>& fieldLines, int readTimeoutMs);

}  // namespace varonel
