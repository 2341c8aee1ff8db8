#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace varonel {

// One request as the development service received it, with the verdict it gave.
struct ReceivedRequest {
  int port = 0;            // the service port it arrived on
  std::string remoteAddr;  // the peer's address
  std::string method;      // "GET", "POST", ...
  std::string version;     // "HTTP/1.0", "HTTP/1.1"
  std::string target;      // the request target as sent: path and query
  std::string path;        // the target before "?"
  std::string query;       // the target after "?", as sent (not decoded)
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;            // as received
  std::int64_t arrivalMs = 0;  // the service clock when it arrived

  std::string endpoint;  // the endpoint it addressed ("user check"), empty for an unknown path
  int status = 0;        // the status of the reply
  std::string reply;     // the reply body before the code-page conversion
  std::string refusal;   // why it was refused, empty when it was answered normally

  // A header value by case-insensitive name; "" when absent.
  std::string header(const std::string& name) const;
  bool hasHeader(const std::string& name) const;
};

}  // namespace varonel
