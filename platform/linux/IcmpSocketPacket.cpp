/*
 * Builds and reads ICMP echo packets as byte vectors. BuildEchoRequest lays out the eight-byte
 * header in network byte order and stamps the checksum that IcmpChecksum computes over the whole
 * packet. EchoPayload fills request bodies from a token. ParseEchoReply strips an optional IPv4
 * header, then checks the reply's type, code and checksum.
 */
#include "platform/linux/IcmpSocketPacket.h"

namespace varonel {

namespace {

constexpr std::size_t kIcmpHeaderSize = 8;
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kEchoReply = 0;

std::uint16_t readBig16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

void writeBig16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value >> 8);
  p[1] = static_cast<std::uint8_t>(value & 0xff);
}

}  // namespace

// Adds big-endian 16-bit words, and an odd last byte counts as the high byte of a zero-padded
// word. The carries are then folded back in: a sum of 0x1fffe becomes 0xffff, whose complement is
// 0. An empty input gives 0xffff.
std::uint16_t IcmpChecksum(const std::uint8_t* data, std::size_t size) {
  std::uint32_t sum = 0;
  std::size_t i = 0;
  for (; i + 1 < size; i += 2)
    sum += readBig16(data + i);
  if (i < size) sum += static_cast<std::uint32_t>(data[i]) << 8;
  while (sum >> 16)
    sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum & 0xffff);
}

std::vector<std::uint8_t> BuildEchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                                           const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> packet(kIcmpHeaderSize + payload.size(), 0);
  packet[0] = kEchoRequest;
  packet[1] = 0;
  writeBig16(&packet[4], identifier);
  writeBig16(&packet[6], sequence);
  std::copy(payload.begin(), payload.end(), packet.begin() + kIcmpHeaderSize);
  // The checksum field is still zero here, as the sum requires. A receiver that sums the finished
  // packet gets 0, which is what ParseEchoReply tests for.
  writeBig16(&packet[2], IcmpChecksum(packet.data(), packet.size()));
  return packet;
}

std::vector<std::uint8_t> EchoPayload(std::uint64_t token, std::size_t size) {
  std::vector<std::uint8_t> payload(size);
  for (std::size_t i = 0; i < size; ++i)
    payload[i] = static_cast<std::uint8_t>((token >> (8 * (i % 8))) ^ (i * 31));
  return payload;
}

bool ParseEchoReply(const std::uint8_t* data, std::size_t size, bool withIpHeader, bool checkSum,
                    EchoReplyPacket& out) {
  if (withIpHeader) {
    if (size < 20 || (data[0] >> 4) != 4) return false;
    // The low nibble counts 32-bit words, so a first byte of 0x45 gives 20 bytes.
    std::size_t headerSize = static_cast<std::size_t>(data[0] & 0x0f) * 4;
    if (headerSize < 20 || size < headerSize) return false;
    data += headerSize;
    size -= headerSize;
  }
  if (size < kIcmpHeaderSize || data[0] != kEchoReply || data[1] != 0) return false;
  if (checkSum && IcmpChecksum(data, size) != 0) return false;
  out.identifier = readBig16(data + 4);
  out.sequence = readBig16(data + 6);
  out.payload.assign(data + kIcmpHeaderSize, data + size);
  return true;
}

}  // namespace varonel
