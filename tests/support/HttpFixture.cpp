#include "tests/support/HttpFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace varonel::test {

namespace {
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}
}  // namespace

std::string HttpFixture::Request::header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (lower(k) == lower(name)) return v;
  }
  return {};
}

HttpFixture::HttpFixture() {
  m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 64) != 0) {
    throw std::runtime_error("HttpFixture: cannot listen");
  }
  socklen_t len = sizeof addr;
  ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  m_thread = std::thread([this] { serve(); });
}

HttpFixture::~HttpFixture() { stop(); }

void HttpFixture::stop() {
  if (m_stop.exchange(true)) return;
  if (m_thread.joinable()) m_thread.join();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int fd : m_open) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : m_workers) t.join();
  ::close(m_listen);
}

void HttpFixture::on(const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_handlers[path] = std::move(handler);
}

void HttpFixture::on(const std::string& path, Reply reply) {
  on(path, [reply](const Request&) { return reply; });
}

std::vector<HttpFixture::Request> HttpFixture::requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

void HttpFixture::serve() {
  while (!m_stop) {
    pollfd p{m_listen, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open.push_back(fd);
    m_workers.emplace_back([this, fd] { handle(fd); });
  }
}

void HttpFixture::handle(int fd) {
  struct Closer {
    HttpFixture* self;
    int fd;
    ~Closer() {
      std::lock_guard<std::mutex> lock(self->m_mutex);
      self->m_open.erase(std::remove(self->m_open.begin(), self->m_open.end(), fd), self->m_open.end());
      ::close(fd);
    }
  } closer{this, fd};
  std::string data;
  char buf[4096];
  std::size_t headerEnd = std::string::npos;
  std::size_t contentLength = 0;
  while (!m_stop) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
    if (headerEnd == std::string::npos) {
      headerEnd = data.find("\r\n\r\n");
      if (headerEnd != std::string::npos) {
        const std::string head = lower(data.substr(0, headerEnd));
        const auto cl = head.find("\r\ncontent-length:");
        if (cl != std::string::npos) contentLength = std::stoul(head.substr(cl + 17));
      }
    }
    if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength) break;
  }
  if (headerEnd == std::string::npos) return;
  Request r;
  r.raw = data;
  const std::string head = data.substr(0, headerEnd);
  r.body = data.substr(headerEnd + 4, contentLength);
  std::size_t lineEnd = head.find("\r\n");
  r.requestLine = head.substr(0, lineEnd);
  {
    const auto sp1 = r.requestLine.find(' ');
    const auto sp2 = r.requestLine.rfind(' ');
    r.method = r.requestLine.substr(0, sp1);
    r.target = r.requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    r.version = r.requestLine.substr(sp2 + 1);
    r.path = r.target.substr(0, r.target.find('?'));
  }
  while (lineEnd != std::string::npos && lineEnd < head.size()) {
    const std::size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    r.headers.emplace_back(line.substr(0, colon), value);
  }
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(r);
    auto it = m_handlers.find(r.path);
    if (it != m_handlers.end()) handler = it->second;
  }
  Reply reply = handler ? handler(r) : Reply{404, "not found", {}, false};
  if (reply.silent) {
    while (!m_stop) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0 && ::recv(fd, buf, sizeof buf, 0) <= 0) break;
    }
    return;
  }
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
  for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
  out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
  std::size_t sent = 0;
  while (sent < out.size()) {
    const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
}

}  // namespace varonel::test
