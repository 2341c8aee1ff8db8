#include <gtest/gtest.h>
#include <net/if.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "base/ManualEventLoop.h"
#include "client/netcfg/NetcfgHooks.h"
#include "platform/RasLoopNotifier.h"
#include "platform/linux/TunRas.h"
#include "tests/netcfg/LinuxNetcfgClient.h"
#include "tests/ras/RasTestEntries.h"
#include "tests/support/TestNamespace.h"

// A user without a game dials with the remote default gateway: while the link is up everything goes through it,
// the VPN server stays on the LAN gateway, and nothing of it is left after a hang-up, a drop or a crash. The link
// is a real TUN interface (the tun dial backend) in a namespace of the test's own.

namespace varonel {
namespace {

constexpr const char* kServer = "198.51.100.20";
constexpr const char* kProbe = "192.0.2.77";
constexpr const char* kViaLan = "192.0.2.77 via 192.168.77.1 dev veth0 src 192.168.77.10 uid 0";
constexpr const char* kViaTunnel = "192.0.2.77 dev ppp0 src 10.77.0.2 uid 0";
constexpr const char* kServerViaLan = "198.51.100.20 via 192.168.77.1 dev veth0 src 192.168.77.10 uid 0";

// The routes of the newest journal entry: "198.51.100.20/32 via 192.168.77.1, ...".
std::string NewestEntry(const NetworkJournal& journal) {
  const auto pending = journal.pending();
  if (pending.empty()) return "none";
  std::string out;
  for (const auto& r : pending.back().rows) {
    out += (out.empty() ? "" : ", ") + FormatIpv4(r.destination) + "/" +
           std::to_string(MaskPrefixLength(r.mask).value_or(-1)) + " via " + FormatIpv4(r.nextHop);
  }
  return out;
}

bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// A mode-one dial with the remote default gateway through the tun backend, watched as the connection logic
// does: the routes at link-up, the release at the end.
struct AllTrafficDial {
  test::LinuxNetcfgClient& c;
  ManualEventLoop loop;
  std::unique_ptr<TunRas> ras;
  std::vector<RasDialEvent> events;
  RasHandle handle = 0;

  AllTrafficDial(test::LinuxNetcfgClient& client, int dropAfterMs) : c(client) {
    SimServer s;
    s.address = kServer;
    s.accounts = {{"alice", "pw"}};
    s.dialDelayMs = 20;
    s.clientAddress = "10.77.0.2";
    s.serverAddress = "10.77.0.1";
    s.dropAfterMs = dropAfterMs;
    SimNetwork network;
    network.add(s);
    ras = std::make_unique<TunRas>(network, nullptr);
  }

  // Dials, and runs OnConnectionUp once the link is up; the error text, empty when the link came up.
  std::string up() {
    c.routeListReply(R"({"id":"7"})");  // no game
    c.fetchGameRoutes();
    c.h.ctx.dial.serverAddress = kServer;
    c.netcfg->routes.PrepareRoutesForConnect(kServer);
    if (ras->setEntryProperties("e", test::ClientEntry(kServer, false, true)) != 0) return "entry refused";
    if (ras->dial({"e", "", "alice", "pw", ""},
                  PostRasNotifier(loop, [this](const RasDialEvent& e) { events.push_back(e); }), handle) != 0)
      return "dial refused";
    loop.runUntil(
        [&] { return !events.empty() && (events.back().dwError || events.back().rasconnstate == RASCS_Connected); });
    if (events.empty() || events.back().rasconnstate != RASCS_Connected) return "the link did not come up";
    RasPppIp ip;
    if (ras->getProjection(handle, ip) != 0) return "no projection";
    c.netcfg->routes.OnConnectionUp(ip.szIpAddress);
    return "";
  }
  bool linkGone() {
    return WaitFor([] { return ::if_nametoindex("ppp0") == 0; });
  }
};

struct AllTrafficTest : ::testing::Test {
  void SetUp() override {
    if (!test::IsRoot()) GTEST_SKIP() << "needs root to create a network namespace";
    if (::access("/dev/net/tun", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/net/tun on this machine";
    ASSERT_TRUE(ns.ok()) << "could not set up namespace " << ns.name();
    ASSERT_EQ(ns.routes(), test::TestNamespace::kOriginalLanRoutes);
  }
  test::TestNamespace ns;
};

TEST_F(AllTrafficTest, EverythingGoesThroughTheLinkWhileItIsUpAndTheServerStaysOnTheLan) {
  const struct {
    const char* end;
    const char* stoplocalcheck;
    int dropAfterMs;
  } cases[] = {
      {"hang-up", "1", 0},
      {"drop", "1", 1000},
      {"hang-up, local network blocked", "2", 0},  // last: the exit gives the default route back as its own
  };
  for (const auto& k : cases) {
    const std::string out = ns.inside([&] {
      test::LinuxNetcfgClient c;
      c.h.ctx.settings.stoplocalcheck = k.stoplocalcheck;
      AllTrafficDial dial(c, k.dropAfterMs);
      std::string text = "before: " + ns.routeGet(kProbe) + "\n";
      if (const auto error = dial.up(); !error.empty()) return text + error;
      text += "during: " + ns.routeGet(kProbe) + "\n";
      text += "server: " + ns.routeGet(kServer) + "\n";
      text += "journalled: " + NewestEntry(*c.journal) + "\n";
      if (k.dropAfterMs == 0) dial.ras->hangUp(dial.handle);
      if (!dial.linkGone()) return text + "the link stayed";
      c.netcfg->routes.ReleaseRoutesAtDisconnect();
      text += "after: " + ns.routeGet(kProbe) + "\n";
      c.netcfg->routes.RestoreRoutesAtExit();
      text += "journal left: " + std::to_string(c.journal->pending().size()) + "\n";
      return text;
    });
    // With the local network blocked, the server keeps the route the blocking gave it (nothing to journal for
    // it), and the default route is gone from the disconnect until the exit.
    const bool blocked = k.stoplocalcheck[0] == '2';
    EXPECT_EQ(out, std::string("before: ") + kViaLan + "\n" + "during: " + kViaTunnel + "\n" + "server: " +
                       kServerViaLan + "\n" + "journalled: " + (blocked ? "" : "198.51.100.20/32 via 192.168.77.1, ") +
                       "0.0.0.0/1 via 10.77.0.2, 128.0.0.0/1 via 10.77.0.2\n" + "after: " +
                       (blocked ? "RTNETLINK answers: Network is unreachable" : kViaLan) + "\n" + "journal left: 0\n")
        << k.end;
    EXPECT_EQ(ns.routes(), blocked ? "default via 192.168.77.1 dev veth0 proto static\n"
                                     "192.168.77.0/24 dev veth0 proto kernel scope link src 192.168.77.10\n"
                                   : test::TestNamespace::kOriginalLanRoutes)
        << k.end;
  }
}

TEST_F(AllTrafficTest, TheRoutesOnTheLinkAreTheTwoHalvesAndTheServerHostRoute) {
  const std::string out = ns.inside([&] {
    test::LinuxNetcfgClient c;
    AllTrafficDial dial(c, 0);
    if (const auto error = dial.up(); !error.empty()) return error;
    const std::string routes = ns.routes();
    dial.ras->hangUp(dial.handle);
    dial.linkGone();
    c.netcfg->routes.ReleaseRoutesAtDisconnect();
    c.netcfg->routes.RestoreRoutesAtExit();
    return routes;
  });
  EXPECT_EQ(out,
            "0.0.0.0/1 dev ppp0 proto static scope link\n"
            "default via 192.168.77.1 dev veth0\n"
            "10.77.0.1 dev ppp0 proto kernel scope link src 10.77.0.2\n"
            "128.0.0.0/1 dev ppp0 proto static scope link\n"
            "192.168.77.0/24 dev veth0 proto kernel scope link src 192.168.77.10\n"
            "198.51.100.20 via 192.168.77.1 dev veth0 proto static\n"
            "203.0.113.5 via 192.168.77.1 dev veth0 proto static\n");
}

TEST_F(AllTrafficTest, AfterACrashTheNextStartTakesTheServerRouteAway) {
  test::TempDir state;
  const std::string journalPath = state.path + "/machine/network-journal";
  const std::string killed = ns.inside([&] {
    test::LinuxNetcfgClient c(journalPath);
    AllTrafficDial dial(c, 0);
    if (const auto error = dial.up(); !error.empty()) return error;
    std::raise(SIGKILL);
    return std::string("survived");
  });
  EXPECT_EQ(killed, "killed by signal 9");
  // The link died with the process, and its halves with it; the server's route and the API route stayed.
  EXPECT_EQ(ns.routes(), std::string(test::TestNamespace::kOriginalLanRoutes) +
                             "198.51.100.20 via 192.168.77.1 dev veth0 proto static\n"
                             "203.0.113.5 via 192.168.77.1 dev veth0 proto static\n");
  const std::string restarted = ns.inside([&] {
    test::LinuxNetcfgClient c(journalPath);
    InstallNetcfgHooks(*c.h.main, *c.netcfg);
    c.h.main->FormCreate();  // no login: the window closes again, after the leftovers were undone
    return ns.routeGet(kProbe) + "\n" + std::to_string(c.journal->pending().size());
  });
  EXPECT_EQ(restarted, std::string(kViaLan) + "\n0");
  EXPECT_EQ(ns.routes(), test::TestNamespace::kOriginalLanRoutes);
}

}  // namespace
}  // namespace varonel
