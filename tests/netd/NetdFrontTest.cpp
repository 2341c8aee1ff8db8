#include <gtest/gtest.h>

#include <sstream>

#include "cli/NetworkCommands.h"
#include "client/app/FrontOptions.h"
#include "tests/netcfg/TempDir.h"

namespace varonel {
namespace {

struct OptionCase {
  std::vector<std::string> args;
  const char* netd;
  const char* error;
};

TEST(NetdFrontTest, NetdTakesTheHelpersSocketOnTheLinuxPlatform) {
  const OptionCase cases[] = {
      {{"--netd", "/run/x.sock"}, "/run/x.sock", ""},
      {{"--netd=/run/x.sock", "show-routes"}, "/run/x.sock", ""},
      {{"--netd"}, "", "--netd needs a value"},
      {{"--netd="}, "", "--netd needs the helper's socket"},
      {{"--platform", "sim", "--netd", "/run/x.sock"}, "/run/x.sock", "--netd goes with the linux platform only"},
  };
  for (const auto& c : cases) {
    const auto o = ParseFrontOptions(c.args);
    EXPECT_EQ(o.netd, c.netd) << c.args[0];
    EXPECT_EQ(o.error, c.error) << c.args[0];
  }
}

TEST(NetdFrontTest, TheConsoleSaysInOneSentenceThatTheHelperIsNotRunning) {
  test::TempDir dir;
  const std::string socket = dir.path + "/netd.sock";
  const auto options = ParseFrontOptions({"--netd", socket});
  std::ostringstream out, err;
  EXPECT_EQ(RunNetworkCommand(options, {"show-routes"}, out, err), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "dravik-cli: the network helper dravik-netd is not running (" + socket +
                           ": No such file or directory): start it with systemctl start dravik-netd.socket\n");
}

}  // namespace
}  // namespace varonel
