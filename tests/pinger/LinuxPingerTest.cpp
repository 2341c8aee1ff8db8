#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/linux/LinuxPinger.h"
#include "tests/pinger/EchoBurst.h"

// Everything here pings 127.0.0.0/8 only: loopback answers echoes for the whole network.

namespace varonel {
namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class LinuxPingerLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    if (m_pinger.socketKind() == IcmpSocketKind::Auto)
      GTEST_SKIP() << "no ICMP socket (not root and outside net.ipv4.ping_group_range): " << m_pinger.socketError();
  }
  LinuxPinger m_pinger;
};

TEST_F(LinuxPingerLoopback, LoopbackAddressesReplyWithAPlausibleTime) {
  struct Case {
    const char* target;
    int payload;
    int ttl;
  };
  for (const auto& c : {Case{"127.0.0.1", 56, 64}, Case{"127.0.0.2", 0, 1}, Case{"127.9.8.7", 1472, 255},
                        Case{"127.200.1.1", 32, 64}}) {
    auto start = Clock::now();
    EchoResult r = m_pinger.echo(c.target, c.payload, c.ttl, 1000);
    auto wall = msSince(start);
    EXPECT_TRUE(r.replied) << c.target << ": " << r.error;
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.address, c.target);
    EXPECT_GE(r.timeMs, 0);
    EXPECT_LT(r.timeMs, 1000) << c.target;
    EXPECT_LE(r.timeMs, wall);
    EXPECT_EQ(r.timeMs, r.timeUs / 1000);
  }
  EXPECT_EQ(m_pinger.inFlight(), 0u);
}

TEST_F(LinuxPingerLoopback, HundredEchoesInFlightFromSeveralThreadsComeBackToTheirCallers) {
  ExpectEchoBurstMatched(m_pinger, 4, 25);
  EXPECT_EQ(m_pinger.inFlight(), 0u);
}

TEST_F(LinuxPingerLoopback, BlockingEchoesFromManyThreadsAtOnce) {
  constexpr int kThreads = 20;
  std::vector<EchoResult> results(kThreads * 5);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < 5; ++n)
        results[static_cast<std::size_t>(t * 5 + n)] =
            m_pinger.echo("127.1." + std::to_string(t) + "." + std::to_string(n + 1), 56, 64, 2000);
    });
  }
  for (auto& t : threads)
    t.join();
  for (int i = 0; i < kThreads * 5; ++i) {
    EXPECT_TRUE(results[static_cast<std::size_t>(i)].replied) << i;
    EXPECT_EQ(results[static_cast<std::size_t>(i)].address,
              "127.1." + std::to_string(i / 5) + "." + std::to_string(i % 5 + 1));
  }
}

TEST_F(LinuxPingerLoopback, BadArgumentsEndAtOnceWithoutAReply) {
  struct Case {
    const char* target;
    int payload;
    int ttl;
  };
  for (const auto& c : {Case{"127.0.0.1", -1, 64}, Case{"127.0.0.1", 65508, 64}, Case{"127.0.0.1", 56, 0},
                        Case{"127.0.0.1", 56, 256}, Case{"", 56, 64}}) {
    auto start = Clock::now();
    EchoResult r = m_pinger.echo(c.target, c.payload, c.ttl, 20000);
    EXPECT_FALSE(r.replied) << c.payload << "/" << c.ttl;
    EXPECT_NE(r.error, "");
    EXPECT_LT(msSince(start), 10000) << "a bad argument must not wait for the time-out";
  }
}

}  // namespace
}  // namespace varonel
