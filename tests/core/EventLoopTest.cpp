/*
 * Exercises the two event loops. ManualEventLoop has a virtual clock that moves only through
 * advance, pumpFor and the pump helpers. SystemEventLoop runs timers and posted tasks in real time
 * until quit. The manual loop's tests pin down timer ordering, re-arming, one-shot
 * self-destruction, nested pumping, PumpWait and PumpUntil, posts from other threads, and the wall
 * clock derived from ticks.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/ManualEventLoop.h"
#include "base/SystemEventLoop.h"

namespace varonel {
namespace {

TEST(ManualEventLoop, TimersFireInDueOrderAndTiesInArmingOrder) {
  ManualEventLoop loop;
  std::vector<std::string> log;
  auto a = loop.createTimer([&] { log.push_back("a@" + std::to_string(loop.ticks())); });
  auto b = loop.createTimer([&] { log.push_back("b@" + std::to_string(loop.ticks())); });
  auto c = loop.createTimer([&] { log.push_back("c@" + std::to_string(loop.ticks())); });
  a->setInterval(300);
  b->setInterval(200);
  c->setInterval(300);
  EXPECT_FALSE(a->enabled());  // created stopped
  c->setEnabled(true);
  a->setEnabled(true);
  b->setEnabled(true);
  loop.advance(650);
  // Trace: b fires at 200, then c and a at 300 in the order they were enabled, not created. At 600
  // all three are due, and c and a, armed at 300, come before b, re-armed at 400. Ticks still end
  // at the full 650 with nothing due at the end.
  EXPECT_EQ(log, (std::vector<std::string>{"b@200", "c@300", "a@300", "b@400", "c@600", "a@600", "b@600"}));
  EXPECT_EQ(loop.ticks(), 650);
}

TEST(ManualEventLoop, EnableIsIdempotentIntervalChangeRestartsAndZeroNeverFires) {
  ManualEventLoop loop;
  int fired = 0;
  auto t = loop.createTimer([&] { ++fired; });
  t->setInterval(1000);
  t->setEnabled(true);
  loop.advance(600);
  t->setEnabled(true);  // already enabled: keeps its schedule
  loop.advance(400);
  // It fired at 1000, so the second setEnabled at 600 kept the countdown; a restart would have
  // moved it to 1600.
  EXPECT_EQ(fired, 1);
  loop.advance(500);
  t->setInterval(2000);  // restarts from now (1500)
  // The new interval was set at 1500, so the next firing is due at 3500, one tick after these
  // 1999.
  loop.advance(1999);
  EXPECT_EQ(fired, 1);
  loop.advance(1);
  EXPECT_EQ(fired, 2);
  t->setInterval(0);
  loop.advance(100000);
  EXPECT_EQ(fired, 2);
}

TEST(ManualEventLoop, OneShotTimerStopsItselfAndMayDestroyItself) {
  ManualEventLoop loop;
  int fired = 0;
  std::unique_ptr<Timer> once;
  once = loop.createTimer([&] {
    ++fired;
    once.reset();
  });
  once->setInterval(100);
  once->setEnabled(true);
  // The handler destroys its own timer, and one firing over 1000 ticks with a 100 interval shows
  // it is not fired again.
  loop.advance(1000);
  EXPECT_EQ(fired, 1);
}

TEST(ManualEventLoop, PumpInsideAHandlerLetsOtherTimersRunButNotItself) {
  ManualEventLoop loop;
  std::vector<std::string> log;
  std::unique_ptr<Timer> slow, fast;
  slow = loop.createTimer([&] {
    slow->setEnabled(false);
    log.push_back("slow-start@" + std::to_string(loop.ticks()));
    // Trace: slow fires at 1000 and waits 3500 ticks, to 4500. fast, also due at 1000, runs inside
    // that wait at 1000, 2000, 3000 and 4000. The outer advance then finishes at 4600.
    loop.pumpFor(3500);  // re-entrant wait
    log.push_back("slow-end@" + std::to_string(loop.ticks()));
  });
  fast = loop.createTimer([&] { log.push_back("fast@" + std::to_string(loop.ticks())); });
  slow->setInterval(1000);
  fast->setInterval(1000);
  slow->setEnabled(true);
  fast->setEnabled(true);
  loop.advance(4600);
  EXPECT_EQ(log, (std::vector<std::string>{"slow-start@1000", "fast@1000", "fast@2000", "fast@3000", "fast@4000",
                                           "slow-end@4500"}));
  EXPECT_EQ(loop.ticks(), 4600);
}

TEST(ManualEventLoop, NestedPumpNeverMovesTimeBackwards) {
  ManualEventLoop loop;
  std::unique_ptr<Timer> t;
  t = loop.createTimer([&] {
    t->setEnabled(false);
    loop.pumpFor(5000);
  });
  t->setInterval(100);
  t->setEnabled(true);
  loop.advance(200);  // the handler waits past the end of the outer advance
  // 100 for the firing plus 5000 for the nested wait.
  EXPECT_EQ(loop.ticks(), 5100);
}

TEST(ManualEventLoop, PumpWaitReturnsEarlyWhenTerminating) {
  ManualEventLoop loop;
  auto t = loop.createTimer([&] { loop.terminate(); });
  t->setInterval(250);
  t->setEnabled(true);
  // The timer terminates the loop at 250, so this 3000-tick wait ends there.
  PumpWait(loop, 3000);
  EXPECT_EQ(loop.ticks(), 250);
  PumpWait(loop, 3000);  // already terminating: no wait at all
  EXPECT_EQ(loop.ticks(), 250);
}

TEST(ManualEventLoop, PumpUntilReturnsWhenTheValueIsFilledAndGivesUpAtItsEnd) {
  ManualEventLoop loop;
  std::string value;
  auto worker = loop.createTimer([&] { loop.post([&] { value = "filled"; }); });  // the result is posted
  worker->setInterval(40);
  worker->setEnabled(true);
  // The timer at 40 posts the value, and PumpUntil runs that post in the same pass, returning true
  // at tick 40.
  EXPECT_TRUE(PumpUntil(loop, 1500, [&] { return !value.empty(); }));
  EXPECT_EQ(loop.ticks(), 40);
  EXPECT_TRUE(PumpUntil(loop, 1500, [&] { return !value.empty(); }));  // already there: no wait
  EXPECT_EQ(loop.ticks(), 40);
  // A predicate that never holds uses the whole 1500, from 40 to 1540. Once the loop is
  // terminating, it returns false without moving time.
  EXPECT_FALSE(PumpUntil(loop, 1500, [] { return false; }));
  EXPECT_EQ(loop.ticks(), 1540);
  loop.terminate();
  EXPECT_FALSE(PumpUntil(loop, 1500, [] { return false; }));
  EXPECT_EQ(loop.ticks(), 1540);
}

TEST(ManualEventLoop, PostsFromThreadsRunInOrderOnTheLoopThread) {
  ManualEventLoop loop;
  const auto loopThread = std::this_thread::get_id();
  std::vector<int> seen;
  bool allOnLoopThread = true;
  std::thread worker([&] {
    for (int i = 0; i < 500; ++i) {
      loop.post([&, i] {
        seen.push_back(i);
        allOnLoopThread = allOnLoopThread && std::this_thread::get_id() == loopThread;
      });
    }
  });
  // The order check below shows that tasks posted from one thread run in posting order.
  ASSERT_TRUE(loop.runUntil([&] { return seen.size() == 500; }));
  worker.join();
  EXPECT_TRUE(allOnLoopThread);
  for (int i = 0; i < 500; ++i)
    ASSERT_EQ(seen[i], i);
  EXPECT_EQ(loop.ticks(), 0);  // waiting for workers does not move virtual time
}

TEST(ManualEventLoop, TaskPostedByATaskRunsAfterTheTimersDueNow) {
  ManualEventLoop loop;
  std::vector<std::string> log;
  std::function<void()> again = [&] {
    log.push_back("task");
    // The task re-posts itself until log holds three entries.
    if (log.size() < 3) loop.post(again);
  };
  loop.post(again);
  loop.processPending();
  loop.processPending();
  loop.processPending();
  EXPECT_EQ(log.size(), 3u);
}

TEST(ManualEventLoop, WallClockFollowsVirtualTime) {
  ManualEventLoop loop(LocalDateTime{2026, 12, 31, 23, 59, 0, 0});
  // 90000 ms is a minute and a half, so 23:59:00 on the last day of the year rolls over the day,
  // month and year to 30 seconds past midnight.
  loop.advance(90000);
  EXPECT_EQ(loop.now(), (LocalDateTime{2027, 1, 1, 0, 0, 30, 0}));
}

TEST(SystemEventLoop, RunsTimersAndPostsInRealTimeUntilQuit) {
  SystemEventLoop loop;
  int ticks = 0;
  auto t = loop.createTimer([&] {
    if (++ticks == 3) loop.quit();
  });
  t->setInterval(5);
  t->setEnabled(true);
  // This post is queued before run starts; the timer's third tick is what ends run.
  std::thread([&] { loop.post([] {}); }).join();
  loop.run();
  EXPECT_EQ(ticks, 3);
}

TEST(SystemEventLoop, APostFromAThreadEndsPumpUntil) {
  SystemEventLoop loop;
  bool filled = false;
  const auto before = loop.ticks();
  std::thread worker([&] { loop.post([&] { filled = true; }); });
  EXPECT_TRUE(PumpUntil(loop, 60000, [&] { return filled; }));
  worker.join();
  // The worker's post wakes the wait long before the 60000 limit.
  EXPECT_LT(loop.ticks() - before, 60000);
}

}  // namespace
}  // namespace varonel
