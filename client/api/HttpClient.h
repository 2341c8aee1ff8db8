#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace varonel {

struct HttpReply {
  bool ok = false;    // false: a transport failure or an HTTP error status
  long status = 0;    // HTTP status, 0 when none arrived
  std::string body;   // decoded to UTF-8; empty on failure
  std::string error;  // what went wrong, for diagnostics
};

// The largest reply bodies the client takes, counted in bytes as received; a longer reply fails the request.
// JSON and plain-text replies hold a few hundred bytes; the line catalogue and the game route list (at most 20000
// routes of some 40 bytes) stay far below their cap.
inline constexpr std::size_t kReplyBodyCap = std::size_t{4} << 20;
inline constexpr std::size_t kListReplyBodyCap = std::size_t{16} << 20;

// The two transport operations the client and the updater use. Each call is synchronous on the caller's thread
// and uses a connection of its own, so calls from different threads share nothing.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // GET with a 30000 ms read time-out, following redirects; any failure gives "".
  virtual std::string getText(const std::string& url) = 0;
  // Form POST over HTTP/1.0 with the caller's read time-out; a failure is reported in the reply.
  virtual HttpReply postForm(const std::string& url, const std::vector<std::string>& fieldLines, int readTimeoutMs) = 0;
  // The same two requests for the replies that carry a long list (the line catalogue, the game route list): their
  // bodies may be as long as kListReplyBodyCap instead of kReplyBodyCap.
  virtual std::string getListText(const std::string& url) { return getText(url); }
  virtual HttpReply postFormForList(const std::string& url, const std::vector<std::string>& fieldLines,
                                    int readTimeoutMs) {
    return postForm(url, fieldLines, readTimeoutMs);
  }
  // The program is ending: every request in flight fails at once, and so does every later one, so that no worker
  // thread keeps the exit waiting for a slow server.
  virtual void shutdown() {}
};

}  // namespace varonel
