#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "devservice/SimNetworkExport.h"
#include "platform/PingerFactory.h"
#include "platform/sim/SimPinger.h"
#include "tests/devservice/ServiceFixture.h"

namespace varonel {
namespace {

// The demo's lines answer echoes each after a delay of its own, and one never does, so a latency test shows a
// choice; the pinger of the sim platform takes the delays from the exported network file.
TEST(SimNetworkExport, EveryLineAnswersEchoesAsTheDataSays) {
  const DemoData data = test::DemoFileData();
  const SimNetwork network = SimNetworkFor(data);
  std::set<int> delays;
  int silent = 0, lines = 0;
  for (const auto& area : data.areas) {
    for (const auto& line : area.lines) {
      if (line.value) continue;
      ++lines;
      const SimServer* server = network.find(line.address);
      ASSERT_NE(server, nullptr) << line.name;
      EXPECT_EQ(server->echoMs, line.echoMs) << line.name;
      EXPECT_EQ(server->echoSilent, line.echoSilent) << line.name;
      if (line.echoSilent) {
        ++silent;
      } else {
        delays.insert(line.echoMs);
      }
    }
  }
  EXPECT_EQ(silent, 1);
  EXPECT_EQ(static_cast<int>(delays.size()), lines - 1) << "every answering line has a delay of its own";

  SimNetwork back;
  std::string reason;
  ASSERT_TRUE(SimNetwork::parse(network.serialise(), back, reason)) << reason;
  EXPECT_EQ(back.servers, network.servers);

  const std::string path = ::testing::TempDir() + "sim-network-" + std::to_string(::getpid()) + ".json";
  ASSERT_TRUE(network.save(path, reason)) << reason;
  const auto pinger = CreatePinger("sim", path);
  std::remove(path.c_str());
  auto* sim = dynamic_cast<SimPinger*>(pinger.get());
  ASSERT_NE(sim, nullptr);
  const struct {
    const char* address;
    bool ok;
    int timeMs;
  } echoes[] = {
      {"127.0.1.1", true, 22},     // 上海电信01
      {"127.0.3.3", true, 112},    // 台北01
      {"127.0.1.4", false, 4000},  // 南京移动01 never answers: the echo's time-out
      {"192.0.2.1", true, 30},     // not a line
  };
  for (const auto& e : echoes) {
    const EchoResult r = sim->lookup(e.address, 4000);
    EXPECT_EQ(r.replied, e.ok) << e.address;
    EXPECT_EQ(r.timeMs, e.timeMs) << e.address;
  }
  // A file that cannot be read leaves the 30 ms of every address (the dialer reports the file).
  const auto fallback = CreatePinger("sim", "/nonexistent/sim-network.json");
  EXPECT_EQ(static_cast<SimPinger*>(fallback.get())->lookup("127.0.1.4", 4000).timeMs, 30);
}

}  // namespace
}  // namespace varonel
