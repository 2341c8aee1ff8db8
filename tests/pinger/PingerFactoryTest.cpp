#include <gtest/gtest.h>

#include "platform/PingerFactory.h"
#include "platform/linux/LinuxPinger.h"
#include "platform/sim/SimPinger.h"

namespace varonel {
namespace {

TEST(PingerFactory, CreatesTheBackendOfEachName) {
  EXPECT_EQ(PingerBackendNames(), (std::vector<std::string>{"linux", "sim"}));
  auto linuxPinger = CreatePinger("linux");
  EXPECT_NE(dynamic_cast<LinuxPinger*>(linuxPinger.get()), nullptr);
  auto sim = CreatePinger("sim");
  ASSERT_NE(dynamic_cast<SimPinger*>(sim.get()), nullptr);
  EXPECT_EQ(static_cast<SimPinger*>(sim.get())->lookup("10.0.0.1", 1000).timeMs, 30);
  EXPECT_EQ(CreatePinger("winsock"), nullptr);
  EXPECT_EQ(CreatePinger(""), nullptr);
}

}  // namespace
}  // namespace varonel
