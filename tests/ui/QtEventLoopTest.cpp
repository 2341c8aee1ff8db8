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

}  // namespace
}  // namespace varonel
