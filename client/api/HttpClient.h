#pragma once

#include <string>
#include <vector>

namespace varonel {

struct HttpReply {
  bool ok = false;   // false: a transport failure or an HTTP error status
  long status = 0;   // HTTP status, 0 when none arrived
  std::string body;  // decoded to UTF-8; empty on failure
  std::string error; // what went wrong, for diagnostics
};

// The two transport operations the client and the updater use. Each call is synchronous on the caller's thread
// and uses a connection of its own, so calls from different threads share nothing.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // GET with a 30000 ms read time-out, following redirects; any failure gives "".
  virtual std::string getText(const std::string& url) = 0;
  // Form POST over HTTP/1.0 with the caller's read time-out; a failure is reported in the reply.
  virtual HttpReply postForm(const std::string& url, const std::vector<std::string>& fieldLines,
                             int readTimeoutMs) = 0;
};

}  // namespace varonel
