#include <gtest/gtest.h>

#include "client/app/FrontOptions.h"

namespace varonel {
namespace {

TEST(PayHost, BuiltInAndOverriddenOnEitherFront) {
  EXPECT_FALSE(HostConfig::builtIn().payHost.empty());
  EXPECT_EQ(ParseFrontOptions({}).hosts.payHost, HostConfig::builtIn().payHost);
  const FrontOptions o = ParseFrontOptions({"--pay-host", "127.0.0.1:18000", "buy"});
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.hosts.payHost, "127.0.0.1:18000");
  EXPECT_EQ(o.rest, std::vector<std::string>{"buy"});
  EXPECT_EQ(ParseFrontOptions({"--pay-host=pay.example"}).hosts.payHost, "pay.example:8000");
  EXPECT_EQ(ParseFrontOptions({"--pay-host", "a b"}).error, "--pay-host needs HOST or HOST:PORT, got \"a b\"");
}

}  // namespace
}  // namespace varonel
