#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varonel::test {

// A loopback HTTP server that records every request byte for byte and answers with scripted replies. It speaks
// just enough HTTP for the client's transport: one request per connection.
class HttpFixture {
 public:
  struct Request {
    std::string raw;          // request line, headers and body as received
    std::string requestLine;  // "POST /path HTTP/1.0"
    std::string method, target, path, version;
    std::vector<std::pair<std::string, std::string>> headers;  // in order
    std::string body;
    std::string header(const std::string& name) const;  // case-insensitive; "" when absent
  };
  struct Reply {
    int status = 200;
    std::string body;  // bytes as sent
    std::vector<std::pair<std::string, std::string>> headers;
    bool silent = false;  // never answer (the connection stays open until the fixture stops)
  };
  using Handler = std::function<Reply(const Request&)>;

  HttpFixture();
  ~HttpFixture();

  int port() const { return m_port; }
  std::string hostPort() const { return "127.0.0.1:" + std::to_string(m_port); }
  std::string url(const std::string& path) const { return "http://" + hostPort() + path; }

  void on(const std::string& path, Handler handler);
  void on(const std::string& path, Reply reply);
  std::vector<Request> requests() const;
  void stop();

 private:
  void serve();
  void handle(int fd);

  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  mutable std::mutex m_mutex;
  std::map<std::string, Handler> m_handlers;
  std::vector<Request> m_requests;
  std::vector<std::thread> m_workers;
  std::vector<int> m_open;
};

}  // namespace varonel::test
