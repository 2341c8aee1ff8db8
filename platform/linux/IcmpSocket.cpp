#include "platform/linux/IcmpSocket.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/icmp.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

namespace varonel {

const char* IcmpSocketKindName(IcmpSocketKind kind) {
  switch (kind) {
    case IcmpSocketKind::Datagram:
      return "datagram";
    case IcmpSocketKind::Raw:
      return "raw";
    case IcmpSocketKind::Auto:
      break;
  }
  return "auto";
}

namespace {

std::string errnoText(const char* what) {
  return std::string(what) + ": " + ::strerror(errno);
}

constexpr int kReceiveBufferBytes = 4 << 20;

}  // namespace

IcmpSocket::~IcmpSocket() {
  if (m_fd >= 0) ::close(m_fd);
}

bool IcmpSocket::open(IcmpSocketKind kind, std::string& error) {
  if (kind != IcmpSocketKind::Auto) return openKind(kind, error);
  std::string datagramError;
  if (openKind(IcmpSocketKind::Datagram, datagramError)) return true;
  if (openKind(IcmpSocketKind::Raw, error)) return true;
  error = datagramError + "; " + error;
  return false;
}

bool IcmpSocket::openKind(IcmpSocketKind kind, std::string& error) {
  bool raw = kind == IcmpSocketKind::Raw;
  int fd = ::socket(AF_INET, (raw ? SOCK_RAW : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    error = errnoText(raw ? "raw ICMP socket" : "datagram ICMP socket");
    return false;
  }
  int size = kReceiveBufferBytes;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  if (raw) {
    // Only echo replies reach this socket; requests, errors and the rest stay out.
    icmp_filter filter{};
    filter.data = ~(1u << ICMP_ECHOREPLY);
    ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    std::random_device random;
    m_identifier = static_cast<std::uint16_t>(random() & 0xffff);
  } else {
    // Binding assigns the port, which the kernel writes into every request as the identifier.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    socklen_t length = sizeof local;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
      error = errnoText("datagram ICMP socket bind");
      ::close(fd);
      return false;
    }
    m_identifier = ntohs(local.sin_port);
  }
  m_fd = fd;
  m_kind = kind;
  m_buffer.assign(65536, 0);
  return true;
}

bool IcmpSocket::send(in_addr to, std::uint16_t sequence, int ttl, const std::vector<std::uint8_t>& payload,
                      std::string& error) {
  if (m_fd < 0) {
    error = "no ICMP socket";
    return false;
  }
  std::vector<std::uint8_t> packet = BuildEchoRequest(m_identifier, sequence, payload);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr = to;
  std::lock_guard<std::mutex> lock(m_sendMutex);
  if (ttl != m_ttl) {
    if (::setsockopt(m_fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) {
      error = errnoText("TTL");
      return false;
    }
    m_ttl = ttl;
  }
  ssize_t sent;
  do {
    sent = ::sendto(m_fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    error = errnoText("send");
    return false;
  }
  return true;
}

std::optional<IcmpSocket::Reply> IcmpSocket::receive() {
  bool raw = m_kind == IcmpSocketKind::Raw;
  for (;;) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t size =
        ::recvfrom(m_fd, m_buffer.data(), m_buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
    if (size < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    Reply reply;
    reply.from = from.sin_addr;
    // The kernel has checked datagram replies; raw sockets see packets before the ICMP layer checks them.
    if (ParseEchoReply(m_buffer.data(), static_cast<std::size_t>(size), raw, raw, reply.packet)) return reply;
  }
}

}  // namespace varonel
