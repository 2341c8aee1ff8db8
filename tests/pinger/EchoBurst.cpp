#include "tests/pinger/EchoBurst.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace varonel {

void ExpectEchoBurstMatched(Pinger& pinger, int threads, int perThread) {
  struct Outcome {
    std::string target;
    EchoResult result;
    int calls = 0;
  };
  std::vector<Outcome> outcomes(static_cast<std::size_t>(threads * perThread));
  std::mutex mutex;
  std::condition_variable allDone;
  int done = 0;
  std::vector<std::thread> senders;
  for (int t = 0; t < threads; ++t) {
    senders.emplace_back([&, t] {
      for (int n = 0; n < perThread; ++n) {
        std::size_t index = static_cast<std::size_t>(t * perThread + n);
        outcomes[index].target = "127.0." + std::to_string(t) + "." + std::to_string(n + 1);
        pinger.echoAsync(outcomes[index].target, 8 + static_cast<int>(index), 64, 2000,
                         [&, index](const EchoResult& r) {
                           std::lock_guard<std::mutex> lock(mutex);
                           outcomes[index].result = r;
                           ++outcomes[index].calls;
                           ++done;
                           allDone.notify_all();
                         });
      }
    });
  }
  for (auto& s : senders)
    s.join();
  std::unique_lock<std::mutex> lock(mutex);
  ASSERT_TRUE(allDone.wait_for(lock, std::chrono::seconds(5), [&] { return done == threads * perThread; }))
      << done << " of " << threads * perThread << " echoes came back";
  for (const auto& o : outcomes) {
    EXPECT_EQ(o.calls, 1) << o.target;
    EXPECT_TRUE(o.result.replied) << o.target << ": " << o.result.error;
    EXPECT_EQ(o.result.address, o.target);
    EXPECT_LT(o.result.timeMs, 1000) << o.target;
  }
}

}  // namespace varonel
