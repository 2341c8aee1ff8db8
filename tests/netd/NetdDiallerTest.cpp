// The helper's dialler behind its request lines, on the sim dialler in virtual time.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/ManualEventLoop.h"
#include "netd/NetdDialler.h"
#include "netd/NetdService.h"
#include "platform/RasConstants.h"
#include "platform/RasEntryJson.h"
#include "platform/sim/MemoryRegistry.h"
#include "platform/sim/SimInterfaceDns.h"
#include "platform/sim/SimIpHelper.h"
#include "platform/sim/SimProcesses.h"
#include "platform/sim/SimRas.h"
#include "platform/sim/SimServices.h"
#include "tests/netcfg/TempDir.h"
#include "tests/netd/NetdServiceFixture.h"
#include "tests/netd/NetdTestText.h"

namespace varonel {
namespace {

using test::FileText;

using nlohmann::json;

constexpr const char* kPassword = "s3cret-Pw";

// The helper's service with its dialler on the sim dialler, the L2TP daemon and another process running.
struct NetdDiallerTest : test::NetdServiceFixture<> {
  void SetUp() override {
    NetdServiceFixture::SetUp();
    processes.add(ProcessInfo{4242, "xl2tpd", std::string("/usr/sbin/xl2tpd")});
    processes.add(ProcessInfo{4243, "sshd", std::string("/usr/sbin/sshd")});
    service->setDialler(&dialler);
  }
  void TearDown() override { service->setDialler(nullptr); }

  json ask(std::uint64_t connection, const json& request) {
    return json::parse(service->handle(connection, request.dump()));
  }
  static json Entry(const std::string& server) {
    RasEntry e;
    e.szLocalPhoneNumber = server;
    e.dwVpnStrategy = VS_PptpOnly;
    return RasEntryToJson(e);
  }
  // Writes the entry and its credentials and dials it; the link's handle.
  std::uint64_t dial(std::uint64_t connection, const std::string& name = "varonel") {
    EXPECT_EQ(ask(connection, {{"op", "ras.entry.set"}, {"name", name}, {"entry", Entry("127.0.0.2")}}),
              json({{"code", 0}}));
    EXPECT_EQ(ask(connection, {{"op", "ras.credentials.set"},
                               {"name", name},
                               {"mask", RASCM_UserName | RASCM_Password},
                               {"user", "demo"},
                               {"password", kPassword},
                               {"domain", ""}}),
              json({{"code", 0}}));
    const json r = ask(connection, {{"op", "ras.dial"},
                                    {"entry", name},
                                    {"phone", ""},
                                    {"user", "demo"},
                                    {"password", kPassword},
                                    {"domain", ""}});
    EXPECT_EQ(r.at("code"), 0);
    return r.at("handle").get<std::uint64_t>();
  }

  ManualEventLoop loop;
  MemoryRegistry registry;
  SimProcesses processes;
  SimServices services;
  SimRas ras{loop, SimNetwork::builtIn(), &registry};
  NetdDialler dialler{ras, registry, processes, services, log};
};

TEST_F(NetdDiallerTest, ADialReportsItsProgressToTheConnectionThatDialledAndNeverLogsThePassword) {
  const auto one = service->open("uid 1000 pid 1");
  const auto handle = dial(one);
  ASSERT_NE(handle, 0u);
  loop.advance(2000);
  const auto events = dialler.takeEvents();
  ASSERT_FALSE(events.empty());
  for (const auto& [connection, line] : events) {
    EXPECT_EQ(connection, one);
    EXPECT_EQ(json::parse(line).at("event").at("handle"), handle) << line;
  }
  EXPECT_EQ(json::parse(events.back().second),
            json({{"event", {{"handle", handle}, {"state", RASCS_Connected}, {"dwError", 0}}}}));
  EXPECT_EQ(ask(one, {{"op", "ras.status"}, {"handle", handle}}).at("state"), RASCS_Connected);
  EXPECT_EQ(ask(one, {{"op", "ras.projection"}, {"handle", handle}}),
            json({{"code", 0}, {"dwError", 0}, {"ip", "10.8.2.2"}, {"server", "10.8.2.1"}}));
  EXPECT_EQ(ask(one, {{"op", "ras.connections"}}).at("connections").size(), 1u);
  // The one that stored the password reads it back; nobody else does.
  EXPECT_EQ(ask(one, {{"op", "ras.credentials.get"}, {"name", "varonel"}}).at("password"), kPassword);

  const auto two = service->open("uid 1001 pid 2");
  EXPECT_EQ(ask(two, {{"op", "ras.credentials.get"}, {"name", "varonel"}}),
            json({{"code", 0}, {"mask", RASCM_UserName}, {"user", "demo"}, {"password", ""}, {"domain", ""}}));
  EXPECT_EQ(ask(two, {{"op", "ras.status"}, {"handle", handle}}), json({{"code", RasError::InvalidHandle}}));
  EXPECT_EQ(ask(two, {{"op", "ras.hangup"}, {"handle", handle}}), json({{"code", RasError::InvalidHandle}}));
  EXPECT_EQ(ask(two, {{"op", "ras.connections"}}), json({{"code", 0}, {"connections", json::array()}}));
  EXPECT_EQ(ask(two, {{"op", "ras.entry.delete"}, {"name", "varonel"}}),
            json({{"error", "ras.entry.delete: the entry is held by another client"}}));
  EXPECT_EQ(ask(two, {{"op", "ras.entry.set"}, {"name", "varonel"}, {"entry", Entry("203.0.113.9")}}),
            json({{"error", "ras.entry.set: the entry is held by another client"}}));
  EXPECT_EQ(ras.enumConnections().size(), 1u);

  EXPECT_EQ(ask(one, {{"op", "ras.hangup"}, {"handle", handle}}), json({{"code", 0}}));
  EXPECT_EQ(ask(one, {{"op", "ras.entry.delete"}, {"name", "varonel"}}), json({{"code", 0}}));
  for (const auto& line : log.lines())
    EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
}

TEST_F(NetdDiallerTest, AConnectionThatGoesHasItsLinkHungUpAndItsEntryAndCredentialsDeleted) {
  const auto one = service->open("uid 1000 pid 1");
  dial(one);
  loop.advance(2000);
  ASSERT_EQ(ras.enumConnections().size(), 1u);
  service->close(one);
  EXPECT_TRUE(ras.enumConnections().empty());
  EXPECT_EQ(ras.validateEntryName("varonel"), 0u);  // no entry of that name any more
  // The entry is free for the next client.
  const auto two = service->open("uid 1000 pid 2");
  EXPECT_NE(dial(two), 0u);
}

TEST_F(NetdDiallerTest, ABadDiallerRequestGetsAnErrorAndChangesNothing) {
  const auto one = service->open("uid 1000 pid 1");
  const std::string longText(300, 'a');
  struct Case {
    json request;
    json reply;  // an error text, or the whole reply
  };
  const Case cases[] = {
      {{{"op", "ras.entry.set"}, {"name", "../etc/passwd"}, {"entry", Entry("127.0.0.2")}}, json{{"code", 123}}},
      {{{"op", "ras.entry.set"}, {"name", "-plugin"}, {"entry", Entry("127.0.0.2")}}, json{{"code", 123}}},
      {{{"op", "ras.entry.delete"}, {"name", ""}}, json{{"code", 123}}},
      {{{"op", "ras.credentials.set"},
        {"name", ".hidden"},
        {"mask", 3},
        {"user", "u"},
        {"password", "p"},
        {"domain", ""}},
       json{{"code", 123}}},
      {{{"op", "ras.entry.set"}, {"name", "varonel"}, {"entry", Entry("127.0.0.2\nplugin /tmp/x.so")}},
       "ras.entry.set: the entry's server is neither a dotted IPv4 address nor a host name"},
      {{{"op", "ras.entry.set"}, {"name", "varonel"}, {"entry", "x"}},
       "ras.entry.set: member \"entry\" is not an object"},
      {{{"op", "ras.entry.set"}, {"name", longText}, {"entry", Entry("127.0.0.2")}},
       "ras.entry.set: member \"name\" is not a text of at most 256 bytes"},
      {{{"op", "ras.credentials.set"}, {"name", "varonel"}, {"mask", 3}, {"user", "u"}, {"password", "p"}},
       "ras.credentials.set: member \"domain\" missing"},
      {{{"op", "ras.dial"},
        {"entry", "varonel"},
        {"phone", "-oProxyCommand=x"},
        {"user", "u"},
        {"password", "p"},
        {"domain", ""}},
       "ras.dial: \"phone\" is neither a dotted IPv4 address nor a host name"},
      {{{"op", "ras.status"}, {"handle", -1}}, "ras.status: member \"handle\" is not a number"},
      {{{"op", "ras.connections"}, {"all", true}}, "ras.connections: unexpected member \"all\""},
      {{{"op", "ras.format"}}, "ras.format: unknown request"},
      {{{"op", "rasman.write"}, {"name", "AllowL2TPWeakCrypto"}, {"value", 1}},
       "rasman.write: only ProhibitIpSec, 0 or 1, is kept by the helper"},
      {{{"op", "rasman.write"}, {"name", "ProhibitIpSec"}, {"value", 7}},
       "rasman.write: only ProhibitIpSec, 0 or 1, is kept by the helper"},
      {{{"op", "process.terminate"}, {"pid", 4243}}, "process.terminate: process 4243 is not the L2TP daemon"},
      {{{"op", "process.terminate"}, {"pid", 1}}, "process.terminate: process 1 is not the L2TP daemon"},
      {{{"op", "service.start"}, {"name", "sshd"}}, "service.start: the helper starts the L2TP daemon's service only"},
  };
  for (const auto& c : cases) {
    const json expected = c.reply.is_string() ? json{{"error", c.reply}} : c.reply;
    EXPECT_EQ(ask(one, c.request), expected) << c.request.dump();
  }
  EXPECT_EQ(ras.validateEntryName("varonel"), 0u);
  EXPECT_EQ(registry.valueNames(Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters"),
            std::vector<std::string>{});
  EXPECT_TRUE(processes.terminated().empty());
  EXPECT_TRUE(services.requests().empty());
}

TEST_F(NetdDiallerTest, TheModeTwoStepsAreTheHelpersToTake) {
  const auto one = service->open("uid 1000 pid 1");
  EXPECT_EQ(ask(one, {{"op", "rasman.read"}, {"name", "ProhibitIpSec"}}), json({{"value", nullptr}}));
  EXPECT_EQ(ask(one, {{"op", "rasman.write"}, {"name", "ProhibitIPSec"}, {"value", 1}}), json({{"written", true}}));
  // Value names go by letters, not their case: the dialler reads what the client wrote.
  EXPECT_EQ(ask(one, {{"op", "rasman.read"}, {"name", "ProhibitIpSec"}}), json({{"value", 1}}));
  EXPECT_EQ(registry.readInteger(Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters",
                                 "ProhibitIpSec"),
            1u);
  EXPECT_EQ(ask(one, {{"op", "process.terminate"}, {"pid", 4242}}), json({{"ended", true}}));
  EXPECT_EQ(processes.terminated(), std::vector<std::uint32_t>{4242});
  ask(one, {{"op", "service.start"}, {"name", "xl2tpd"}});
  EXPECT_EQ(services.requests(), std::vector<std::string>{"xl2tpd"});
}

// The entries of the links up are kept in a file, so that the next helper ends what a helper that died left up.
TEST_F(NetdDiallerTest, TheLinksUpAreListedForTheNextHelperToEnd) {
  const std::string links = dir.path + "/netd-links";
  std::ofstream(links) << "left-up\n../bad\n";
  std::vector<std::string> ended;
  auto end = [&](const std::string& entry) {
    ended.push_back(entry);
    return true;
  };
  {
    NetdDialler kept(ras, registry, processes, services, log, links, end);
    EXPECT_EQ(kept.endLeftovers(), 1);
    EXPECT_EQ(ended, std::vector<std::string>{"left-up"});
    EXPECT_EQ(FileText(links), "");
    service->setDialler(&kept);
    const auto one = service->open("uid 1000 pid 1");
    const auto handle = dial(one, "linked");
    EXPECT_EQ(FileText(links), "linked\n");
    ask(one, {{"op", "ras.hangup"}, {"handle", handle}});
    EXPECT_EQ(FileText(links), "");
    dial(one, "linked");
    EXPECT_EQ(FileText(links), "linked\n");
    service->close(one);
    EXPECT_EQ(FileText(links), "");
    dial(service->open("uid 1000 pid 2"), "again");
    service->setDialler(nullptr);
  }
  // A helper that stops cleanly hangs up what is still up.
  EXPECT_EQ(FileText(links), "");
  EXPECT_TRUE(ras.enumConnections().empty());
}

}  // namespace
}  // namespace varonel
