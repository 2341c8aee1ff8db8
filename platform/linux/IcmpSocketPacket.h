#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varonel {

// ICMP echo packets as they travel on an ICMP socket.
struct EchoReplyPacket {
  std::uint16_t identifier = 0;
  std::uint16_t sequence = 0;
  std::vector<std::uint8_t> payload;
};

// The Internet checksum (one's complement sum of 16-bit words) of data.
std::uint16_t IcmpChecksum(const std::uint8_t* data, std::size_t size);

// An echo request (type 8) with its checksum filled in.
std::vector<std::uint8_t> BuildEchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                                           const std::vector<std::uint8_t>& payload);

// A payload of size bytes that differs from echo to echo: the token's bytes, repeated and mixed with the offset.
std::vector<std::uint8_t> EchoPayload(std::uint64_t token, std::size_t size);

// Reads an echo reply (type 0, code 0). withIpHeader: the packet starts with the IPv4 header (raw sockets).
// checkSum: reject a packet whose ICMP checksum is wrong. False for anything else or a truncated packet.
bool ParseEchoReply(const std::uint8_t* data, std::size_t size, bool withIpHeader, bool checkSum, EchoReplyPacket& out);

}  // namespace varonel
