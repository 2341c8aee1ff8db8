#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/sim/MemoryRegistry.h"
#include "platform/sim/SimNetwork.h"
#include "tests/ras/RasTestEntries.h"

namespace varonel {
namespace {

SimNetwork OneServer() {
  SimNetwork n;
  SimServer s;
  s.address = "127.0.0.5";
  s.accounts = {{"alice", "pw1"}, {"radiusyun03\\bob", "pw2"}};
  s.dialDelayMs = 700;
  s.clientAddress = "10.9.0.7";
  n.add(s);
  SimServer down;
  down.address = "127.0.0.6";
  down.answers = false;
  down.noAnswerError = 619;
  n.add(down);
  SimServer broken;
  broken.address = "127.0.0.7";
  broken.failWith = 720;
  n.add(broken);
  return n;
}

TEST(SimNetwork, DocumentRoundTripAndDefaults) {
  SimNetwork n = OneServer();
  n.unlistedError = 868;
  SimNetwork back;
  std::string reason;
  ASSERT_TRUE(SimNetwork::parse(n.serialise(), back, reason)) << reason;
  EXPECT_EQ(back.servers, n.servers);
  EXPECT_EQ(back.unlistedError, 868u);

  ASSERT_TRUE(SimNetwork::parse(R"({"servers":[{"address":"h.test"}]})", back, reason)) << reason;
  ASSERT_EQ(back.servers.size(), 1u);
  SimServer defaults;
  defaults.address = "h.test";
  EXPECT_EQ(back.servers[0], defaults);
  EXPECT_EQ(back.unlistedError, 800u);
}

TEST(SimNetwork, RejectsMalformedDocuments) {
  const char* bad[] = {"[]",
                       "{",
                       R"({"servers":{}})",
                       R"({"servers":[{}]})",
                       R"({"servers":[{"address":5}]})",
                       R"({"servers":[{"address":"a","answers":"yes"}]})",
                       R"({"servers":[{"address":"a","dialDelayMs":-1}]})",
                       R"({"servers":[{"address":"a","accounts":{}}]})",
                       R"({"servers":[{"address":"a","accounts":[{"user":1}]}]})",
                       R"({"unlistedError":"800"})"};
  for (const char* text : bad) {
    SimNetwork n;
    std::string reason;
    EXPECT_FALSE(SimNetwork::parse(text, n, reason)) << text;
    EXPECT_FALSE(reason.empty()) << text;
  }
}

TEST(SimNetwork, SaveAndLoadAFile) {
  std::string path = std::filesystem::temp_directory_path() / ("varonel-simnet-" + std::to_string(::getpid()));
  std::string reason;
  ASSERT_TRUE(OneServer().save(path, reason)) << reason;
  SimNetwork back;
  ASSERT_TRUE(SimNetwork::load(path, back, reason)) << reason;
  EXPECT_EQ(back.servers, OneServer().servers);
  std::filesystem::remove(path);
  EXPECT_FALSE(SimNetwork::load(path, back, reason));
  EXPECT_NE(reason.find(path), std::string::npos);
}

TEST(SimNetwork, DecidesEachOutcome) {
  SimNetwork n = OneServer();
  MemoryRegistry allowed, forbidden, asText, absent;
  for (MemoryRegistry* r : {&allowed, &forbidden, &asText})
    r->createKey(Hive::LocalMachine, SimNetwork::kRasManParametersKey);
  allowed.writeInteger(Hive::LocalMachine, "\\SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters\\",
                       "ProhibitIPSec", 1);
  forbidden.writeInteger(Hive::LocalMachine, SimNetwork::kRasManParametersKey, "ProhibitIpSec", 0);
  asText.writeString(Hive::LocalMachine, SimNetwork::kRasManParametersKey, "ProhibitIpSec", "1");

  struct Case {
    const char* what;
    std::string server;
    bool modeTwo;
    std::string user, password;
    const Registry* registry;
    std::uint32_t error;
  } cases[] = {
      {"mode one, right credentials", "127.0.0.5", false, "alice", "pw1", nullptr, 0},
      {"mode one ignores the L2TP setting", "127.0.0.5", false, "alice", "pw1", &forbidden, 0},
      {"wrong password", "127.0.0.5", false, "alice", "nope", nullptr, 691},
      {"credentials of another account", "127.0.0.5", false, "alice", "pw2", nullptr, 691},
      {"prefixed user name", "127.0.0.5", false, "radiusyun03\\bob", "pw2", nullptr, 0},
      {"mode two with ProhibitIpSec = 1", "127.0.0.5", true, "alice", "pw1", &allowed, 0},
      {"mode two without the key", "127.0.0.5", true, "alice", "pw1", &absent, 789},
      {"mode two without a registry", "127.0.0.5", true, "alice", "pw1", nullptr, 789},
      {"mode two with ProhibitIpSec = 0", "127.0.0.5", true, "alice", "pw1", &forbidden, 789},
      {"mode two with a text value", "127.0.0.5", true, "alice", "pw1", &asText, 789},
      {"IPsec fails before the password is checked", "127.0.0.5", true, "alice", "nope", nullptr, 789},
      {"server does not answer", "127.0.0.6", false, "x", "y", nullptr, 619},
      {"server fails after authentication", "127.0.0.7", false, "any", "thing", nullptr, 720},
      {"unlisted server", "127.0.0.99", false, "alice", "pw1", nullptr, 800},
  };
  for (const auto& c : cases) {
    SimDialOutcome o = n.decide(test::ClientEntry(c.server, c.modeTwo), c.server, c.user, c.password, c.registry);
    EXPECT_EQ(o.error, c.error) << c.what;
  }
  EXPECT_EQ(n.decide(test::ClientEntry("127.0.0.5", false), "127.0.0.5", "alice", "pw1", nullptr).delayMs, 700);
  EXPECT_EQ(n.decide(test::ClientEntry("x", false), "x", "", "", nullptr).delayMs, 3000);
}

TEST(SimNetwork, BuiltInNetworkServesTheLoopbackLines) {
  SimNetwork n = SimNetwork::builtIn();
  for (int i = 2; i <= 9; ++i) {
    std::string a = "127.0.0." + std::to_string(i);
    ASSERT_NE(n.find(a), nullptr) << a;
    EXPECT_EQ(n.decide(test::ClientEntry(a, false), a, "anyone", "anything", nullptr).error, 0u);
  }
}

}  // namespace
}  // namespace varonel
