/*
 * Helpers for the service tests: a raw loopback socket exchange, the text of a form POST as the
 * client sends it, the demo data loader, and the ServiceFixture methods. startWith replaces any
 * running service and hands it the fixture's clock. post and get send requests through the
 * client's own request builders, and getUrl uses its transport. last() reads the service's log of
 * received requests.
 */
#include "tests/devservice/ServiceFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace varonel::test {

// If the connection fails, the reply comes back with status 0 and an empty head and body;
// otherwise the whole request is sent and the reply is read until the peer closes or the 10 s
// receive time-out ends a read.
RawReply RawExchange(int port, const std::string& request) {
  RawReply reply;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return reply;
  }
  std::size_t sent = 0;
  while (sent < request.size()) {
    const auto n = send(fd, request.data() + sent, request.size() - sent, 0);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string all;
  char buffer[4096];
  for (;;) {
    const auto n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    all.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  // Without a blank line the whole reply becomes the head and the body stays empty.
  const auto split = all.find("\r\n\r\n");
  reply.head = all.substr(0, split);
  if (split != std::string::npos) reply.body = all.substr(split + 4);
  // The status is the three characters after "HTTP/1.x ", so "HTTP/1.0 200 OK" gives 200.
  if (all.rfind("HTTP/1.", 0) == 0 && all.size() > 12) reply.status = std::stoi(all.substr(9, 3));
  return reply;
}

std::string IndyPost(const std::string& path, const std::string& body) {
  // Content-Length counts the body's bytes, so a body with multibyte text still gets the exact
  // length.
  return "POST " + path +
         " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Accept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

DemoData DemoFileData() {
  return DemoData::fromFile(VARONEL_DEMO_DATA);
}

void ServiceFixture::startWith(DemoData data) {
  // Stopping the old service first lets a test restart with changed data in the middle.
  if (m_service) m_service->stop();
  DevServiceOptions options;
  auto clock = m_clock;
  // The lambda holds its own copy of the shared pointer, so the service reads the same atomic the
  // test moves.
  options.clockMs = [clock] { return clock->load(); };
  m_service = std::make_unique<DevService>(std::move(data), options);
  m_service->start();
}

HttpReply ServiceFixture::post(Endpoint id, const std::vector<std::string>& values) {
  // Requests are built by the client's PostEndpoint from the service's own domains and host
  // config, so they have exactly the shape the client would send.
  return PostEndpoint(m_http, domains(), hosts(), id, values);
}

std::string ServiceFixture::get(Endpoint id, const std::vector<std::string>& values) {
  return GetEndpoint(m_http, domains(), hosts(), id, values);
}

HttpReply ServiceFixture::getUrl(const std::string& pathAndQuery) {
  return m_http.get(m_service->url(pathAndQuery));
}

ReceivedRequest ServiceFixture::last() const {
  auto all = m_service->requests();
  // Throws when nothing has arrived, so a test that never reached the service fails loudly instead
  // of reading a stale entry.
  if (all.empty()) throw std::runtime_error("no request received");
  return all.back();
}

}  // namespace varonel::test
