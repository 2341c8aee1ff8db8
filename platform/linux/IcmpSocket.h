#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/IcmpSocketPacket.h"

namespace varonel {

// Datagram: the unprivileged ICMP socket, allowed for the groups in net.ipv4.ping_group_range; the kernel sets
// the echo identifier to the socket's port. Raw: needs root or CAP_NET_RAW. Auto tries datagram first.
enum class IcmpSocketKind { Auto, Datagram, Raw };

const char* IcmpSocketKindName(IcmpSocketKind kind);

// One ICMP socket for echo requests and replies. send() may be called from several threads at once; receive()
// from one thread.
class IcmpSocket {
 public:
  IcmpSocket() = default;
  ~IcmpSocket();
  IcmpSocket(const IcmpSocket&) = delete;
  IcmpSocket& operator=(const IcmpSocket&) = delete;

  // Opens a socket of that kind in the calling thread's network namespace; false with a reason in error.
  bool open(IcmpSocketKind kind, std::string& error);
  bool isOpen() const { return m_fd >= 0; }
  // Datagram or Raw once open.
  IcmpSocketKind kind() const { return m_kind; }
  int fd() const { return m_fd; }
  // The identifier that echo replies to this socket carry.
  std::uint16_t identifier() const { return m_identifier; }

  // Sends an echo request with that time to live; false with a reason in error.
  bool send(in_addr to, std::uint16_t sequence, int ttl, const std::vector<std::uint8_t>& payload, std::string& error);
  // The next waiting echo reply, skipping anything else; nullopt when nothing is waiting.
  struct Reply {
    in_addr from{};
    EchoReplyPacket packet;
  };
  std::optional<Reply> receive();

 private:
  bool openKind(IcmpSocketKind kind, std::string& error);

  int m_fd = -1;
  IcmpSocketKind m_kind = IcmpSocketKind::Auto;
  std::uint16_t m_identifier = 0;
  std::mutex m_sendMutex;  // the TTL option and the send that uses it go together
  int m_ttl = -1;
  std::vector<std::uint8_t> m_buffer;
};

}  // namespace varonel
