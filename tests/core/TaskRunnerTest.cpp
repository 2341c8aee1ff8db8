#include <gtest/gtest.h>

#include <future>

#include "base/TaskRunner.h"

namespace varonel {
namespace {

TEST(ThreadTaskRunner, FinishedThreadsAreDroppedAsNewTasksStart) {
  ThreadTaskRunner runner;
  for (int i = 0; i < 50; ++i) {
    std::promise<void> done;
    auto finished = done.get_future();
    runner.run([&done] { done.set_value(); });
    finished.wait();
  }
  // Without reaping, all 50 threads would be kept until the runner is destroyed.
  EXPECT_LT(runner.threadCount(), 5u);
}

TEST(ThreadTaskRunner, DestructionWaitsForTheTasksStillRunning) {
  std::atomic<int> ran{0};
  {
    ThreadTaskRunner runner;
    for (int i = 0; i < 4; ++i)
      runner.run([&ran] { ran.fetch_add(1); });
  }
  EXPECT_EQ(ran.load(), 4);
}

}  // namespace
}  // namespace varonel
