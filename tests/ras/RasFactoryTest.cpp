#include <gtest/gtest.h>

#include <filesystem>

#include "base/ManualEventLoop.h"
#include "platform/RasFactory.h"
#include "platform/sim/SimNetwork.h"
#include "tests/ras/RasTestEntries.h"

namespace varonel {
namespace {

TEST(RasFactory, NamesDefaultsAndUnknownNames) {
  EXPECT_EQ(RasBackendNames(), (std::vector<std::string>{"pppd", "tun", "sim"}));
  EXPECT_EQ(DefaultRasBackend(true), "sim");
  EXPECT_EQ(DefaultRasBackend(false), "pppd");
  ManualEventLoop loop;
  std::string error;
  EXPECT_EQ(CreateRas("rasdial", loop, nullptr, {}, error), nullptr);
  EXPECT_NE(error.find("rasdial"), std::string::npos);
  for (const auto& name : RasBackendNames()) {
    error.clear();
    EXPECT_NE(CreateRas(name, loop, nullptr, {}, error), nullptr) << name << ": " << error;
  }
}

TEST(RasFactory, SimReadsTheNetworkFile) {
  std::string path = std::filesystem::temp_directory_path() / ("varonel-factory-" + std::to_string(::getpid()));
  SimNetwork n;
  SimServer s;
  s.address = "line.test";
  s.dialDelayMs = 10;
  n.add(s);
  std::string error;
  ASSERT_TRUE(n.save(path, error));
  ManualEventLoop loop;
  auto ras = CreateRas("sim", loop, nullptr, RasOptions{path, "", ""}, error);
  std::filesystem::remove(path);
  ASSERT_NE(ras, nullptr) << error;
  ASSERT_EQ(ras->setEntryProperties("e", test::ClientEntry("line.test", false)), 0u);
  RasHandle h = 0;
  ASSERT_EQ(ras->dial({"e", "", "u", "p", ""}, nullptr, h), 0u);
  loop.advance(10);
  RasConnStatus st;
  ASSERT_EQ(ras->getConnectStatus(h, st), 0u);
  EXPECT_EQ(st.rasconnstate, RASCS_Connected);

  EXPECT_EQ(CreateRas("sim", loop, nullptr, RasOptions{"/nonexistent/net.json", "", ""}, error), nullptr);
  EXPECT_NE(error.find("/nonexistent/net.json"), std::string::npos);
}

}  // namespace
}  // namespace varonel
