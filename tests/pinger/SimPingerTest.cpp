#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/sim/SimPinger.h"

namespace varonel {
namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(SimPinger, TableDefaultsAndTimeOuts) {
  SimPinger sim(SimPinger::Mode::Immediate, 70);
  sim.setReply("10.0.0.1", 12);
  sim.setReply("fast.example", 0);
  sim.setReply("10.0.0.2", 1000);
  sim.setSilent("10.0.0.3");
  sim.setUnresolvable("no-such-host.invalid");
  struct Case {
    const char* target;
    int timeoutMs;
    bool replied;
    int timeMs;
    const char* address;
    const char* error;
  };
  for (const auto& c : {
           Case{"10.0.0.1", 1000, true, 12, "10.0.0.1", ""},
           Case{"fast.example", 1000, true, 0, "fast.example", ""},
           Case{"10.0.0.9", 1000, true, 70, "10.0.0.9", ""},             // not in the table: the default
           Case{"10.0.0.2", 1000, false, 1000, "10.0.0.2", "time-out"},  // a reply at the time-out is too late
           Case{"10.0.0.2", 4000, true, 1000, "10.0.0.2", ""},
           Case{"10.0.0.3", 4000, false, 4000, "10.0.0.3", "time-out"},
           Case{"no-such-host.invalid", 1000, false, 0, "", "cannot resolve no-such-host.invalid"},
       }) {
    EchoResult r = sim.echo(c.target, 56, 64, c.timeoutMs);
    EXPECT_EQ(r.replied, c.replied) << c.target << "/" << c.timeoutMs;
    EXPECT_EQ(r.timeMs, c.timeMs) << c.target << "/" << c.timeoutMs;
    EXPECT_EQ(r.timeUs, c.timeMs * 1000LL) << c.target;
    EXPECT_EQ(r.address, c.address) << c.target;
    EXPECT_EQ(r.error, c.error) << c.target;
  }
  sim.setDefault(std::nullopt);
  EXPECT_FALSE(sim.lookup("10.0.0.9", 1000).replied);
  sim.setSilent("10.0.0.1");
  EXPECT_FALSE(sim.lookup("10.0.0.1", 1000).replied);
}

TEST(SimPinger, ImmediateModeAnswersAtOnceWithTheTableTime) {
  SimPinger sim;  // immediate, unknown addresses silent
  sim.setReply("10.0.0.1", 3000);
  auto start = Clock::now();
  EXPECT_EQ(sim.echo("10.0.0.1", 56, 64, 4000).timeMs, 3000);
  EXPECT_EQ(sim.echo("10.9.9.9", 56, 64, 4000).timeMs, 4000);
  bool called = false;
  sim.echoAsync("10.0.0.1", 32, 64, 4000, [&](const EchoResult& r) {
    called = true;
    EXPECT_TRUE(r.replied);
    EXPECT_EQ(r.timeMs, 3000);
  });
  EXPECT_TRUE(called) << "the callback runs before echoAsync returns";
  EXPECT_LT(msSince(start), 2500) << "immediate mode must not wait the table time";
  EXPECT_EQ(sim.inFlight(), 0u);
  EXPECT_EQ(sim.requests(), (std::vector<SimPinger::Request>{
                                {"10.0.0.1", 56, 64, 4000}, {"10.9.9.9", 56, 64, 4000}, {"10.0.0.1", 32, 64, 4000}}));
}

TEST(SimPinger, RealTimeModeWaitsForTheReplyOrTheTimeOut) {
  SimPinger sim(SimPinger::Mode::RealTime);
  sim.setReply("10.0.0.1", 90);
  sim.setReply("10.0.0.2", 30);
  sim.setReply("10.0.0.3", 60);
  auto start = Clock::now();
  EchoResult r = sim.echo("10.0.0.3", 56, 64, 1000);
  EXPECT_TRUE(r.replied);
  EXPECT_GE(msSince(start), 60);

  std::mutex mutex;
  std::vector<std::string> order;
  std::atomic<int> done{0};
  auto record = [&](const EchoResult& result) {
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(result.address + (result.replied ? "" : " silent"));
    ++done;
  };
  start = Clock::now();
  for (const char* target : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"})
    sim.echoAsync(target, 56, 64, 120, record);
  EXPECT_EQ(sim.inFlight(), 4u);
  while (done < 4 && msSince(start) < 2000)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(msSince(start), 120);
  EXPECT_EQ(order, (std::vector<std::string>{"10.0.0.2", "10.0.0.3", "10.0.0.1", "10.0.0.4 silent"}));
  EXPECT_EQ(sim.maxInFlight(), 4u);
}

TEST(SimPinger, HeldModeKeepsEchoesInFlightUntilReleased) {
  SimPinger sim(SimPinger::Mode::Held, 5);
  std::atomic<int> done{0};
  for (int i = 0; i < 5; ++i)
    sim.echoAsync("10.0.0." + std::to_string(i), 56, 64, 1000, [&](const EchoResult& r) {
      EXPECT_TRUE(r.replied);
      ++done;
    });
  EXPECT_EQ(done.load(), 0);
  EXPECT_EQ(sim.inFlight(), 5u);
  EXPECT_EQ(sim.release(2), 2u);
  EXPECT_EQ(done.load(), 2);
  EXPECT_EQ(sim.inFlight(), 3u);

  EchoResult blocking;
  std::thread caller([&] { blocking = sim.echo("10.1.1.1", 56, 64, 1000); });
  while (sim.inFlight() < 4)
    std::this_thread::yield();
  EXPECT_EQ(sim.release(), 4u);
  caller.join();
  EXPECT_TRUE(blocking.replied);
  EXPECT_EQ(blocking.timeMs, 5);
  EXPECT_EQ(done.load(), 5);
  EXPECT_EQ(sim.inFlight(), 0u);
  EXPECT_EQ(sim.maxInFlight(), 5u);
  EXPECT_EQ(sim.release(), 0u);
}

TEST(SimPinger, DestroyingEndsHeldEchoesWithoutAReply) {
  int closed = 0;
  {
    SimPinger sim(SimPinger::Mode::Held, 5);
    for (int i = 0; i < 3; ++i)
      sim.echoAsync("10.0.0.1", 56, 64, 1000,
                    [&](const EchoResult& r) { closed += !r.replied && r.error == "pinger closed"; });
  }
  EXPECT_EQ(closed, 3);
}

}  // namespace
}  // namespace varonel
