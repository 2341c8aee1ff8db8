// The time scale of the checks against a development service: the option, and the console loop's clock, timers
// and waits. The loop runs in real time here, a thousand times faster.
#include <gtest/gtest.h>

#include <chrono>

#include "base/SystemEventLoop.h"
#include "client/app/FrontOptions.h"

namespace varonel {
namespace {

TEST(TimeScaleOption, TakesAWholeNumberAndOnlyWithASeedHost) {
  struct Case {
    std::vector<std::string> args;
    int scale;
    std::string error;
  };
  const Case cases[] = {
      {{"run"}, 1, ""},
      {{"--seed-host", "127.0.0.1:8000", "--time-scale", "100", "run"}, 100, ""},
      {{"--time-scale=1000", "--seed-host=127.0.0.1:8000", "run"}, 1000, ""},
      {{"--time-scale", "100", "run"},
       1,
       "--time-scale is for checks against a development service: it needs --seed-host"},
      {{"--seed-host", "127.0.0.1:8000", "--time-scale", "0"},
       1,
       "--time-scale takes a whole number from 1 to 1000, not \"0\""},
      {{"--seed-host", "127.0.0.1:8000", "--time-scale", "1001"},
       1,
       "--time-scale takes a whole number from 1 to 1000, not \"1001\""},
      {{"--seed-host", "127.0.0.1:8000", "--time-scale", "2.5"},
       1,
       "--time-scale takes a whole number from 1 to 1000, not \"2.5\""},
      {{"--seed-host", "127.0.0.1:8000", "--time-scale"}, 1, "--time-scale needs a value"},
  };
  for (const auto& c : cases) {
    const FrontOptions o = ParseFrontOptions(c.args);
    EXPECT_EQ(o.error, c.error) << c.args.size();
    EXPECT_EQ(o.timeScale, c.scale);
  }
}

TEST(TimeScaleLoop, TimersWaitsAndTheClockRunFaster) {
  SystemEventLoop loop;
  loop.setTimeScale(1000);
  const auto realStart = std::chrono::steady_clock::now();
  const std::int64_t start = loop.ticks();
  const std::int64_t wallStart = loop.now().toEpochMs();

  std::int64_t firedAt = -1;
  auto report = loop.createTimer([&] {
    firedAt = loop.ticks();
    loop.quit();
  });
  report->setInterval(218000);
  report->setEnabled(true);
  loop.run();
  EXPECT_GE(firedAt - start, 218000);
  EXPECT_EQ(report->interval(), 218000);

  const std::int64_t beforeWait = loop.ticks();
  loop.pumpFor(60000);
  EXPECT_GE(loop.ticks() - beforeWait, 60000);
  // The wall clock the client reads moved on with the ticks.
  EXPECT_NEAR(static_cast<double>(loop.now().toEpochMs() - wallStart), static_cast<double>(loop.ticks() - start),
              1000.0);
  // 278 s of the client's time in well under a minute of real time.
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(30));
}

}  // namespace
}  // namespace varonel
