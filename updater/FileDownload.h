#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace varonel {

// What a download tells while it runs (on the downloading thread).
struct DownloadHooks {
  std::function<void()> requestStarted;           // a HEAD or the GET is about to go out
  std::function<void(std::int64_t)> lengthKnown;  // HEAD's content length, 0 when none was announced
  std::function<void(std::int64_t)> received;     // bytes of the body written so far
};

struct DownloadResult {
  bool ok = false;
  std::int64_t bytes = 0;
  std::string error;  // why the download failed
};

// Downloads a file the way the updater always did: HEAD for the length, then GET with the body written to fd, no
// read time-out of its own (the caller watches for a stall and sets cancel). Redirects are followed. A failure: no
// connection, an HTTP error status on either request, a body shorter than its length (the GET's own, or HEAD's when
// the GET announces none), a write error, or cancel. Blocking: call it from a worker thread.
DownloadResult DownloadToFile(const std::string& url, int fd, const DownloadHooks& hooks,
                              const std::atomic<bool>& cancel);

}  // namespace varonel
