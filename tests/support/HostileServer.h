#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varonel::test {

// A loopback HTTP server that answers in the shapes a broken or hostile service could take. Each path has its
// reply; a path without one gets an ordinary 404. One request per connection.
class HostileServer {
 public:
  enum class Shape {
    Normal,          // the status, a true Content-Length and the body
    Truncated,       // announces ten bytes more than the body, sends the body and closes
    LongerThanSaid,  // announces only the first half of the body, then sends all of it
    Stall,           // the headers, then silence until the client gives up
    Drip,            // the body one byte at a time, dripInterval apart
    HugeLength,      // announces a length of many gigabytes and streams the body over and over
    Endless,         // no length: the body over and over until the client gives up
    CloseAtOnce,     // closes the connection without a word
    NotHttp,         // the body as the whole answer, without a status line
    NoLength,        // the status and the body without a Content-Length, then the connection closes
  };
  struct Reply {
    Shape shape = Shape::Normal;
    std::string body;
    int status = 200;
    int dripIntervalMs = 200;
  };

  HostileServer();
  ~HostileServer();
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  std::string hostPort() const { return "127.0.0.1:" + std::to_string(m_port); }
  std::string url(const std::string& path) const { return "http://" + hostPort() + path; }

  void on(const std::string& path, Reply reply);
  // Bytes sent so far in answer to a path, headers included.
  std::size_t bytesSent(const std::string& path) const;
  // Requests received for a path.
  int requests(const std::string& path) const;
  void stop();

  // Bodies of hostile content.
  // A JSON object whose member holds arrays nested depth deep.
  static std::string deeplyNested(const std::string& member, int depth);

 private:
  void serve();
  void handle(int fd);
  bool send(int fd, const std::string& path, const std::string& data);

  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  mutable std::mutex m_mutex;
  std::map<std::string, Reply> m_replies;
  std::map<std::string, std::size_t> m_sent;
  std::map<std::string, int> m_requests;
  std::vector<std::thread> m_workers;
  std::vector<int> m_open;
};

}  // namespace varonel::test
