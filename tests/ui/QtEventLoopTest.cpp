#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <thread>

#include "client/ui/QtEventLoop.h"

namespace varonel {
namespace {

// One application object for the whole test program (the window tests make it a QApplication first when they
// run first; either serves the event loop).
QCoreApplication& app() {
  if (QCoreApplication::instance()) return *QCoreApplication::instance();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "ui_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: tearing down the GL context at process exit crashes with the web engine loaded.
  return *new QApplication(argc, argv);
}

TEST(QtEventLoop, TimersPostsAndPumpWait) {
  app();
  QtEventLoop loop;
  int ticks = 0;
  auto t = loop.createTimer([&] { ++ticks; });
  t->setInterval(10);
  t->setEnabled(true);
  std::vector<int> posted;
  std::thread([&] {
    for (int i = 0; i < 100; ++i)
      loop.post([&, i] { posted.push_back(i); });
  }).join();
  const auto before = loop.ticks();
  PumpWait(loop, 120);
  EXPECT_GE(loop.ticks() - before, 120);
  EXPECT_GE(ticks, 3);
  ASSERT_EQ(posted.size(), 100u);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(posted[i], i);
  t->setEnabled(false);
  const int stopped = ticks;
  PumpWait(loop, 50);
  EXPECT_EQ(ticks, stopped);
}

TEST(QtEventLoop, APostFromAThreadEndsPumpUntil) {
  app();
  QtEventLoop loop;
  bool filled = false;
  const auto before = loop.ticks();
  std::thread worker([&] { loop.post([&] { filled = true; }); });
  EXPECT_TRUE(PumpUntil(loop, 60000, [&] { return filled; }));
  worker.join();
  EXPECT_LT(loop.ticks() - before, 60000);
  // a timer handler that fills the value ends the wait too
  int ticks = 0;
  auto t = loop.createTimer([&] { ++ticks; });
  t->setInterval(10);
  t->setEnabled(true);
  EXPECT_TRUE(PumpUntil(loop, 60000, [&] { return ticks == 2; }));
  EXPECT_FALSE(PumpUntil(loop, 30, [] { return false; }));
}

TEST(QtEventLoop, TerminateEndsAWaitEarly) {
  app();
  QtEventLoop loop;
  auto t = loop.createTimer([&] { loop.terminate(); });
  t->setInterval(20);
  t->setEnabled(true);
  const auto before = loop.ticks();
  PumpWait(loop, 5000);
  EXPECT_LT(loop.ticks() - before, 4000);
  EXPECT_TRUE(loop.terminating());
}

// The desktop's --time-scale: a 218 s timer fires after about 2 s, and the clock the client reads (ticks and the
// local time) advances by the scaled amount, so the reports' online time still grows by the timer's interval.
TEST(QtEventLoop, ATimeScaleRunsTimersWaitsAndTheClockFaster) {
  app();
  QtEventLoop loop;
  loop.setTimeScale(100);
  int fired = 0;
  auto t = loop.createTimer([&] { ++fired; });
  t->setInterval(218000);
  const auto ticksBefore = loop.ticks();
  const auto nowBefore = loop.now().toEpochMs();
  t->setEnabled(true);
  ASSERT_TRUE(PumpUntil(loop, 600000, [&] { return fired >= 1; }));
  const auto elapsed = loop.ticks() - ticksBefore;
  EXPECT_GE(elapsed, 218000 - 100);  // one real millisecond of rounding is 100 scaled ones
  EXPECT_LT(elapsed, 600000);
  EXPECT_NEAR(static_cast<double>(loop.now().toEpochMs() - nowBefore), static_cast<double>(elapsed), 1000.0);
  // a wait is scaled as well
  const auto waitBefore = loop.ticks();
  PumpWait(loop, 30000);
  EXPECT_GE(loop.ticks() - waitBefore, 30000 - 100);
}

}  // namespace
}  // namespace varonel
