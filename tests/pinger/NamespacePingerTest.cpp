#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/linux/IcmpSocketPacket.h"
#include "platform/linux/LinuxPinger.h"
#include "tests/pinger/EchoBurst.h"
#include "tests/support/TestNamespace.h"

// These tests run inside network namespaces of their own, with only lo up: nothing they send can leave them,
// and the sysctls they change (net.ipv4.ping_group_range, net.ipv4.icmp_echo_ignore_all) are the namespace's.

namespace varonel {
namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Collects one asynchronous result.
struct Waiter {
  std::mutex mutex;
  std::condition_variable changed;
  int calls = 0;
  EchoResult result;
  long long atMs = 0;
  Clock::time_point start = Clock::now();

  EchoCallback callback() {
    return [this](const EchoResult& r) {
      std::lock_guard<std::mutex> lock(mutex);
      result = r;
      atMs = msSince(start);
      ++calls;
      changed.notify_all();
    };
  }
  bool wait(int ms) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return calls > 0; });
  }
};

class PingerInNamespace : public ::testing::TestWithParam<IcmpSocketKind> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to create network namespaces";
    m_ns = std::make_unique<test::TestNamespace>(test::TestNamespace::Shape::Loopback);
    ASSERT_TRUE(m_ns->ok()) << "cannot create namespace " << m_ns->name();
    // The datagram socket is allowed once root's group is in the range; with the default range ("1 0") the
    // pinger has to fall back to a raw socket.
    if (GetParam() == IcmpSocketKind::Datagram) {
      ASSERT_TRUE(m_ns->sysctl("net.ipv4.ping_group_range", "0 2147483647"));
    }
    m_ns->run([&] { m_pinger = std::make_unique<LinuxPinger>(); });
    ASSERT_EQ(m_pinger->socketKind(), GetParam()) << m_pinger->socketError();
  }
  void silenceEchoes() { ASSERT_TRUE(m_ns->sysctl("net.ipv4.icmp_echo_ignore_all", "1")); }

  std::unique_ptr<test::TestNamespace> m_ns;
  std::unique_ptr<LinuxPinger> m_pinger;  // destroyed before the namespace
};

TEST_P(PingerInNamespace, RepliesNamesAndUnreachableTargets) {
  struct Case {
    const char* target;
    int payload;
    int ttl;
    bool replied;
    const char* address;
    const char* errorPart;
  };
  const Case cases[] = {
      {"127.0.0.1", 56, 64, true, "127.0.0.1", ""},
      {"127.3.2.1", 8000, 1, true, "127.3.2.1", ""},
      {"localhost", 0, 255, true, "127.0.0.1", ""},
      {"no-such-host.invalid", 56, 64, false, "", "no-such-host.invalid"},  // no route to any name server here
      {"10.20.30.40", 56, 64, false, "10.20.30.40", "send"},                // no route: nothing is sent
  };
  m_ns->run([&] {
    for (const auto& c : cases) {
      auto start = Clock::now();
      EchoResult r = m_pinger->echo(c.target, c.payload, c.ttl, c.replied ? 5000 : 20000);
      EXPECT_EQ(r.replied, c.replied) << c.target << ": " << r.error;
      EXPECT_EQ(r.address, c.address) << c.target;
      EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << c.target << ": " << r.error;
      if (c.replied) {
        EXPECT_LT(r.timeMs, 5000) << c.target;
      } else {
        EXPECT_LT(msSince(start), 10000) << c.target << " should fail without waiting for the time-out";
      }
    }
  });
}

TEST_P(PingerInNamespace, SilentAddressTimesOutAtEachEchosOwnTimeOut) {
  silenceEchoes();
  Waiter waiters[3];
  const int timeouts[3] = {300, 100, 200};
  for (int i = 0; i < 3; ++i)
    m_pinger->echoAsync("127.0.0.1", 56, 64, timeouts[i], waiters[i].callback());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(waiters[i].wait(5000)) << timeouts[i];
    EXPECT_FALSE(waiters[i].result.replied);
    EXPECT_EQ(waiters[i].result.error, "time-out");
    EXPECT_EQ(waiters[i].result.address, "127.0.0.1");
    EXPECT_GE(waiters[i].atMs, timeouts[i]);
    EXPECT_GE(waiters[i].result.timeMs, timeouts[i]);
  }
  // Each echo ends at its own time-out: the shortest first, whatever the order they were sent in.
  EXPECT_LE(waiters[1].atMs, waiters[2].atMs);
  EXPECT_LE(waiters[2].atMs, waiters[0].atMs);
  auto start = Clock::now();
  EchoResult r = m_pinger->echo("127.0.0.1", 56, 64, 200);
  EXPECT_FALSE(r.replied);
  EXPECT_GE(msSince(start), 200);
}

std::vector<std::uint8_t> echoReply(std::uint16_t id, std::uint16_t sequence,
                                    const std::vector<std::uint8_t>& payload) {
  auto packet = BuildEchoRequest(id, sequence, payload);
  packet[0] = 0;
  packet[2] = packet[3] = 0;
  std::uint16_t sum = IcmpChecksum(packet.data(), packet.size());
  packet[2] = static_cast<std::uint8_t>(sum >> 8);
  packet[3] = static_cast<std::uint8_t>(sum & 0xff);
  return packet;
}

// Sends a made-up echo reply to 127.0.0.1 from the given loopback address.
void forgeReply(const char* from, std::uint16_t id, std::uint16_t sequence, const std::vector<std::uint8_t>& payload) {
  int fd = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  ASSERT_GE(fd, 0);
  sockaddr_in source{};
  source.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &source.sin_addr);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  auto packet = echoReply(id, sequence, payload);
  EXPECT_EQ(::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(packet.size()));
  ::close(fd);
}

TEST_P(PingerInNamespace, RepliesWithAnotherPayloadSequenceOrSourceAreIgnored) {
  silenceEchoes();
  m_ns->run([&] {
    // A raw socket of our own sees the request go out, with the identifier the kernel or the pinger chose.
    int spy = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    ASSERT_GE(spy, 0);
    timeval wait{1, 0};
    ::setsockopt(spy, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    Waiter waiter;
    m_pinger->echoAsync("127.0.0.1", 24, 64, 2000, waiter.callback());
    std::uint8_t buffer[1500];
    ssize_t size = 0;
    do {
      size = ::recv(spy, buffer, sizeof buffer, 0);
    } while (size > 28 && buffer[20] != 8);
    ::close(spy);
    ASSERT_GT(size, 28) << "the echo request was not seen";
    std::uint16_t id = static_cast<std::uint16_t>(buffer[24] << 8 | buffer[25]);
    std::uint16_t sequence = static_cast<std::uint16_t>(buffer[26] << 8 | buffer[27]);
    std::vector<std::uint8_t> payload(buffer + 28, buffer + size);
    ASSERT_EQ(payload.size(), 24u);
    EXPECT_EQ(id, m_pinger->identifier());

    auto otherPayload = payload;
    otherPayload[5] ^= 0xff;
    forgeReply("127.0.0.1", id, sequence, otherPayload);
    forgeReply("127.0.0.2", id, sequence, payload);
    forgeReply("127.0.0.1", id, static_cast<std::uint16_t>(sequence + 1), payload);
    forgeReply("127.0.0.1", id, sequence, std::vector<std::uint8_t>(payload.begin(), payload.end() - 1));
    EXPECT_FALSE(waiter.wait(150)) << "matched a foreign reply: " << waiter.result.error;
    EXPECT_EQ(m_pinger->inFlight(), 1u);

    forgeReply("127.0.0.1", id, sequence, payload);
    ASSERT_TRUE(waiter.wait(1000));
    EXPECT_TRUE(waiter.result.replied);
    EXPECT_EQ(waiter.result.address, "127.0.0.1");
    EXPECT_LT(waiter.atMs, 1000);
  });
}

TEST_P(PingerInNamespace, HundredEchoesInFlightFromSeveralThreadsComeBackToTheirCallers) {
  ExpectEchoBurstMatched(*m_pinger, 4, 25);
}

TEST_P(PingerInNamespace, DestroyingThePingerEndsEveryEchoInFlightOnce) {
  silenceEchoes();
  std::atomic<int> calls{0};
  std::atomic<int> closed{0};
  for (int i = 0; i < 50; ++i)
    m_pinger->echoAsync("127.0.0.1", 56, 64, 60000, [&](const EchoResult& r) {
      ++calls;
      if (!r.replied && r.error == "pinger closed") ++closed;
    });
  EXPECT_EQ(m_pinger->inFlight(), 50u);
  auto start = Clock::now();
  m_pinger.reset();
  EXPECT_LT(msSince(start), 30000) << "destruction must not wait for the echoes' time-out";
  EXPECT_EQ(calls.load(), 50);
  EXPECT_EQ(closed.load(), 50);
}

INSTANTIATE_TEST_SUITE_P(SocketKinds, PingerInNamespace,
                         ::testing::Values(IcmpSocketKind::Datagram, IcmpSocketKind::Raw),
                         [](const auto& info) { return std::string(IcmpSocketKindName(info.param)); });

TEST(PingerWithoutSocket, DatagramSocketOutsideTheGroupRangeFailsAndEveryEchoSaysWhy) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to create network namespaces";
  test::TestNamespace ns(test::TestNamespace::Shape::Loopback);
  ASSERT_TRUE(ns.ok());
  std::unique_ptr<LinuxPinger> pinger;
  ns.run([&] { pinger = std::make_unique<LinuxPinger>(IcmpSocketKind::Datagram); });  // default range "1 0"
  EXPECT_EQ(pinger->socketKind(), IcmpSocketKind::Auto);
  EXPECT_NE(pinger->socketError().find("datagram"), std::string::npos) << pinger->socketError();
  EchoResult r = pinger->echo("127.0.0.1", 56, 64, 300);
  EXPECT_FALSE(r.replied);
  EXPECT_EQ(r.error, pinger->socketError());
  EXPECT_EQ(r.address, "127.0.0.1");
}

}  // namespace
}  // namespace varonel
