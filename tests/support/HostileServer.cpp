#include "tests/support/HostileServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace varonel::test {

namespace {

std::string lower(std::string s) {
  for (auto& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Reads the request head and body; returns the path, or "" when the client went away first.
std::string readRequest(int fd, const std::atomic<bool>& stop) {
  std::string data;
  char buf[4096];
  std::size_t headerEnd = std::string::npos;
  std::size_t contentLength = 0;
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return {};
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
  if (headerEnd == std::string::npos) return {};
  const std::string line = data.substr(0, data.find("\r\n"));
  const auto sp1 = line.find(' ');
  const auto sp2 = line.rfind(' ');
  if (sp1 == std::string::npos || sp2 <= sp1) return {};
  const std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  return target.substr(0, target.find('?'));
}

std::string head(int status, const std::string& lengthHeader) {
  return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Type: text/html\r\n" + lengthHeader +
         "Connection: close\r\n\r\n";
}

}  // namespace

HostileServer::HostileServer() {
  m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 64) != 0) {
    throw std::runtime_error("HostileServer: cannot listen");
  }
  socklen_t len = sizeof addr;
  ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  m_thread = std::thread([this] { serve(); });
}

HostileServer::~HostileServer() {
  stop();
}

void HostileServer::stop() {
  if (m_stop.exchange(true)) return;
  if (m_thread.joinable()) m_thread.join();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int fd : m_open)
      ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : m_workers)
    t.join();
  ::close(m_listen);
}

void HostileServer::on(const std::string& path, Reply reply) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_replies[path] = std::move(reply);
}

std::size_t HostileServer::bytesSent(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_sent.find(path);
  return it == m_sent.end() ? 0 : it->second;
}

int HostileServer::requests(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_requests.find(path);
  return it == m_requests.end() ? 0 : it->second;
}

std::string HostileServer::deeplyNested(const std::string& member, int depth) {
  return "{\"" + member + "\":" + std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']') + "}";
}

void HostileServer::serve() {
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

bool HostileServer::send(int fd, const std::string& path, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size() && !m_stop) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sent[path] += static_cast<std::size_t>(n);
  }
  return done == data.size();
}

void HostileServer::handle(int fd) {
  struct Closer {
    HostileServer* self;
    int fd;
    ~Closer() {
      std::lock_guard<std::mutex> lock(self->m_mutex);
      self->m_open.erase(std::remove(self->m_open.begin(), self->m_open.end(), fd), self->m_open.end());
      ::close(fd);
    }
  } closer{this, fd};
  const std::string path = readRequest(fd, m_stop);
  if (path.empty()) return;
  Reply r{Shape::Normal, "not found", 404, 0};
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_requests[path];
    if (const auto it = m_replies.find(path); it != m_replies.end()) r = it->second;
  }
  const std::string length = "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  // Waits until the client closes or the server stops; whatever the client sends is ignored.
  auto waitForClose = [&] {
    char buf[512];
    while (!m_stop) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0 && ::recv(fd, buf, sizeof buf, 0) <= 0) break;
    }
  };
  // Sends the body over and over until the client gives up.
  auto repeat = [&] {
    const std::string chunk = r.body.empty() ? std::string(4096, 'x') : r.body;
    while (!m_stop && send(fd, path, chunk)) {
    }
  };
  switch (r.shape) {
    case Shape::Normal:
      send(fd, path, head(r.status, length) + r.body);
      break;
    case Shape::NoLength:
      send(fd, path, head(r.status, "") + r.body);
      break;
    case Shape::Truncated:
      send(fd, path, head(r.status, "Content-Length: " + std::to_string(r.body.size() + 10) + "\r\n") + r.body);
      break;
    case Shape::LongerThanSaid:
      send(fd, path, head(r.status, "Content-Length: " + std::to_string(r.body.size() / 2) + "\r\n") + r.body);
      break;
    case Shape::Stall:
      if (send(fd, path, head(r.status, length))) waitForClose();
      return;
    case Shape::Drip:
      if (!send(fd, path, head(r.status, length))) return;
      for (const char c : r.body) {
        if (!send(fd, path, std::string(1, c))) return;
        for (int waited = 0; waited < r.dripIntervalMs && !m_stop; waited += 10)
          ::usleep(10000);
      }
      break;
    case Shape::HugeLength:
      if (send(fd, path, head(r.status, "Content-Length: 10000000000\r\n"))) repeat();
      return;
    case Shape::Endless:
      if (send(fd, path, head(r.status, ""))) repeat();
      return;
    case Shape::CloseAtOnce:
      return;
    case Shape::NotHttp:
      send(fd, path, r.body);
      break;
  }
  ::shutdown(fd, SHUT_WR);
  waitForClose();
}

}  // namespace varonel::test
