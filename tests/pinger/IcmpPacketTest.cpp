#include <gtest/gtest.h>

#include "platform/linux/IcmpSocketPacket.h"

namespace varonel {
namespace {

std::vector<std::uint8_t> asReply(std::vector<std::uint8_t> packet) {
  packet[0] = 0;
  packet[2] = packet[3] = 0;
  std::uint16_t sum = IcmpChecksum(packet.data(), packet.size());
  packet[2] = static_cast<std::uint8_t>(sum >> 8);
  packet[3] = static_cast<std::uint8_t>(sum & 0xff);
  return packet;
}

std::vector<std::uint8_t> withIpHeader(const std::vector<std::uint8_t>& icmp, int headerWords) {
  std::vector<std::uint8_t> packet(static_cast<std::size_t>(headerWords) * 4, 0);
  packet[0] = static_cast<std::uint8_t>(0x40 | headerWords);
  packet.insert(packet.end(), icmp.begin(), icmp.end());
  return packet;
}

TEST(IcmpPacket, ChecksumOfKnownWordsAndOddLength) {
  const std::uint8_t words[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};  // sums to 0xddf2
  EXPECT_EQ(IcmpChecksum(words, sizeof words), 0x220d);
  const std::uint8_t odd[] = {0x12, 0x34, 0x56};  // the last byte counts as 0x5600
  EXPECT_EQ(IcmpChecksum(odd, sizeof odd), static_cast<std::uint16_t>(~(0x1234 + 0x5600)));
  EXPECT_EQ(IcmpChecksum(nullptr, 0), 0xffff);
}

TEST(IcmpPacket, RequestCarriesHeaderPayloadAndAValidChecksum) {
  auto payload = EchoPayload(42, 5);
  auto packet = BuildEchoRequest(0xabcd, 0x0102, payload);
  ASSERT_EQ(packet.size(), 13u);
  EXPECT_EQ(packet[0], 8);
  EXPECT_EQ(packet[1], 0);
  EXPECT_EQ(packet[4], 0xab);
  EXPECT_EQ(packet[5], 0xcd);
  EXPECT_EQ(packet[6], 0x01);
  EXPECT_EQ(packet[7], 0x02);
  EXPECT_EQ(std::vector<std::uint8_t>(packet.begin() + 8, packet.end()), payload);
  EXPECT_EQ(IcmpChecksum(packet.data(), packet.size()), 0);
}

TEST(IcmpPacket, PayloadsDependOnTheTokenOnly) {
  EXPECT_EQ(EchoPayload(7, 56), EchoPayload(7, 56));
  EXPECT_NE(EchoPayload(7, 56), EchoPayload(8, 56));
  EXPECT_TRUE(EchoPayload(7, 0).empty());
}

TEST(IcmpPacket, ParsesRepliesWithAndWithoutIpHeader) {
  auto reply = asReply(BuildEchoRequest(0x1234, 0xfffe, EchoPayload(1, 56)));
  EchoReplyPacket out;
  ASSERT_TRUE(ParseEchoReply(reply.data(), reply.size(), false, true, out));
  EXPECT_EQ(out.identifier, 0x1234);
  EXPECT_EQ(out.sequence, 0xfffe);
  EXPECT_EQ(out.payload, EchoPayload(1, 56));
  for (int words : {5, 15}) {  // the header length comes from the header itself, options included
    auto framed = withIpHeader(reply, words);
    EchoReplyPacket framedOut;
    ASSERT_TRUE(ParseEchoReply(framed.data(), framed.size(), true, true, framedOut)) << words;
    EXPECT_EQ(framedOut.payload, out.payload);
    EXPECT_EQ(framedOut.sequence, out.sequence);
  }
}

TEST(IcmpPacket, RejectsWhatIsNotAnIntactEchoReply) {
  auto reply = asReply(BuildEchoRequest(1, 2, EchoPayload(3, 16)));
  auto request = BuildEchoRequest(1, 2, EchoPayload(3, 16));
  auto corrupted = reply;
  corrupted[10] ^= 0x01;
  auto otherCode = reply;
  otherCode[1] = 1;
  std::vector<std::uint8_t> shortHeader(reply.begin(), reply.begin() + 7);
  auto badIpVersion = withIpHeader(reply, 5);
  badIpVersion[0] = 0x65;
  auto truncatedIp = withIpHeader(reply, 15);
  truncatedIp.resize(50);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool ipHeader;
  };
  for (const auto& c : {Case{"request", request, false}, Case{"bad checksum", corrupted, false},
                        Case{"code 1", otherCode, false}, Case{"7 bytes", shortHeader, false},
                        Case{"IPv6 version", badIpVersion, true}, Case{"options cut", truncatedIp, true}}) {
    EchoReplyPacket out;
    EXPECT_FALSE(ParseEchoReply(c.bytes.data(), c.bytes.size(), c.ipHeader, true, out)) << c.name;
  }
  EchoReplyPacket out;
  EXPECT_TRUE(ParseEchoReply(corrupted.data(), corrupted.size(), false, false, out)) << "checksum not asked for";
}

}  // namespace
}  // namespace varonel
