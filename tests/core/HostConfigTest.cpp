/*
 * Checks HostConfig's built-in hosts and ApplyHostOverrides. ApplyHostOverrides consumes host
 * flags from an argument list, returns the other arguments in rest, and leaves the config
 * unchanged when a value is malformed.
 */
#include <gtest/gtest.h>

#include "client/core/HostConfig.h"

namespace varonel {
namespace {

TEST(HostConfig, BuiltInHostsDefaultToLocalhostWithTheFixedPorts) {
  const HostConfig h = HostConfig::builtIn();
  EXPECT_EQ(h.seedHost, "localhost:8000");
  EXPECT_EQ(h.backupSeedHost, "localhost:7000");
  EXPECT_EQ(h.passwordHost, "localhost:8000");
  EXPECT_EQ(h.updateHost, "localhost:8000");
  EXPECT_EQ(h.accountHost, "localhost:8000");
}

TEST(HostConfig, OverridesFromFlags) {
  HostConfig h = HostConfig::builtIn();
  // Both the separate-value and the --flag=value forms are accepted. A host given without a port
  // keeps the port of the entry it overrides.
  auto r = ApplyHostOverrides(h, {"--seed-host", "127.0.0.1:18000", "--platform", "sim", "--backup-seed-host=127.0.0.2",
                                  "--update-host", "example.test"});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.rest, (std::vector<std::string>{"--platform", "sim"}));
  EXPECT_EQ(h.seedHost, "127.0.0.1:18000");
  EXPECT_EQ(h.backupSeedHost, "127.0.0.2:7000");  // the default port of that host
  EXPECT_EQ(h.updateHost, "example.test:8000");
}

TEST(HostConfig, RejectsMalformedHosts) {
  // Refused in turn: empty, port 0, port above 65535, a non-numeric port, no host, a space, a
  // scheme and a path.
  for (const char* bad : {"", "host:0", "host:70000", "host:80x", ":80", "a b", "http://x", "host/path"}) {
    HostConfig h = HostConfig::builtIn();
    auto r = ApplyHostOverrides(h, {"--seed-host", bad});
    EXPECT_NE(r.error, "") << bad;
    EXPECT_EQ(h.seedHost, "localhost:8000") << bad;
  }
  HostConfig h;
  // A flag given as the last argument has no value to take.
  EXPECT_NE(ApplyHostOverrides(h, {"--game-host"}).error, "");  // flag without a value
}

}  // namespace
}  // namespace varonel
