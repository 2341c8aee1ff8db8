#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/api/HttpClient.h"

namespace varonel::test {

// Answers requests from handlers keyed by "host/path" or by path alone (the first that matches), and records
// every request. A request with no handler fails like an unreachable host.
class FakeHttpClient : public HttpClient {
 public:
  struct Call {
    std::string method;  // "GET" or "POST"
    std::string url;     // with the query for GET
    std::string host, path, query;
    std::vector<std::string> fields;
    int timeoutMs = 0;
  };
  using Handler = std::function<HttpReply(const Call&)>;

  std::vector<Call> calls;

  void on(const std::string& hostOrPath, Handler h) { m_handlers[hostOrPath] = std::move(h); }
  void reply(const std::string& hostOrPath, const std::string& body) {
    on(hostOrPath, [body](const Call&) { return HttpReply{true, 200, body, ""}; });
  }
  void fail(const std::string& hostOrPath) {
    on(hostOrPath, [](const Call&) { return HttpReply{false, 0, "", "connection refused"}; });
  }

  std::string getText(const std::string& url) override { return dispatch("GET", url, {}, 30000).body; }
  HttpReply postForm(const std::string& url, const std::vector<std::string>& fields, int timeoutMs) override {
    return dispatch("POST", url, fields, timeoutMs);
  }

  std::vector<Call> callsTo(const std::string& path) const {
    std::vector<Call> out;
    for (const auto& c : calls) {
      if (c.path == path) out.push_back(c);
    }
    return out;
  }

 private:
  HttpReply dispatch(const std::string& method, const std::string& url, const std::vector<std::string>& fields,
                     int timeoutMs) {
    Call c{method, url, "", "", "", fields, timeoutMs};
    std::string rest = url.rfind("http://", 0) == 0 ? url.substr(7) : url;
    const auto q = rest.find('?');
    if (q != std::string::npos) {
      c.query = rest.substr(q);
      rest = rest.substr(0, q);
    }
    const auto slash = rest.find('/');
    c.host = rest.substr(0, slash);
    c.path = slash == std::string::npos ? "/" : rest.substr(slash);
    calls.push_back(c);
    auto it = m_handlers.find(c.host + c.path);
    if (it == m_handlers.end()) it = m_handlers.find(c.path);
    if (it == m_handlers.end()) return HttpReply{false, 0, "", "no route"};
    return it->second(c);
  }
  std::map<std::string, Handler> m_handlers;
};

}  // namespace varonel::test
