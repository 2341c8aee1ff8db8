/*
 * Tests the route part of Netcfg on a ClientHarness (fake HTTP, event loop, client context) and a
 * simulated network. games.FetchGameRoutes fetches the game route list;
 * routes.PrepareRoutesForConnect runs before each dial, OnConnectionUp once the link has its
 * address, ReleaseRoutesAtDisconnect at a disconnect and RestoreRoutesAtExit at exit. The
 * RouteFlags in the context say what is in place and are read by the tests. With stoplocalcheck at
 * "2" the default route is removed and host routes keep the API, DNS and line servers reachable;
 * the second fixture covers routing all traffic through the link when there is no game.
 */
#include <gtest/gtest.h>

#include "client/netcfg/Netcfg.h"
#include "tests/netcfg/NetcfgTestWorld.h"
#include "tests/netcfg/TempDir.h"
#include "tests/support/ClientHarness.h"

namespace varonel {
namespace {

using test::kHomeDefault;
using test::kHomeLan;

// Route texts as SimNet describes them: destination and prefix, next hop, interface, type and
// protocol.
constexpr const char* kApiRoute = "203.0.113.5/32 via 192.168.1.1 dev 2 type 4 proto 3";
constexpr const char* kDns1Route = "192.168.1.53/32 via 192.168.1.1 dev 2 type 3 proto 3";
constexpr const char* kDns2Route = "8.8.4.4/32 via 192.168.1.1 dev 2 type 3 proto 3";
constexpr const char* kLineRoute = "198.51.100.7/32 via 192.168.1.1 dev 2 type 3 proto 3";
constexpr const char* kRestoredDefault = "0.0.0.0/0 via 192.168.1.1 dev 2 type 3 proto 3";
constexpr const char* kGameRoute = "10.1.0.0/16 via 10.8.0.2 dev 7 type 3 proto 3";

struct RouteManagerTest : ::testing::Test {
  test::ClientHarness h;
  test::SimNet net;
  Label jiasulabel;  // the main window's game label
  // No journal is passed here, so nothing is journalled.
  Netcfg netcfg{*h.services, NetcfgBackends{net.ip, net.dns, net.resolver, nullptr}, jiasulabel};
  RouteFlags& flags = h.ctx.routes;

  // The first two of eth0's servers are the ones that get DNS routes below, and line7.example
  // resolves to the line server's address.
  RouteManagerTest() {
    h.ctx.bootstrap.domainnameip = "203.0.113.5";
    net.dns.declare("eth0", {"", "192.168.1.53,8.8.4.4,1.1.1.1"});
    net.resolver.add("line7.example", "198.51.100.7");
    netcfg.dns.RecordLocalDns();
  }
  // Queues the reply for the route list, starts the fetch and runs the loop so the reply is
  // handled before the test goes on.
  void routeListReply(const std::string& body) {
    h.fakeHttp.reply("/api/pc/int/routelistztnet2112.php", body);
    netcfg.games.FetchGameRoutes();
    h.loop.processPending();
  }
  // The five flags in a fixed order, "-" for each one that is down.
  std::vector<std::string> flagList() const {
    return {flags.apiRouteSet ? "api" : "-", flags.defaultRouteRemoved ? "nodefault" : "-",
            flags.dnsRoutesSet ? "dns" : "-", flags.lineRouteSet ? "line" : "-", flags.gameRoutesSet ? "game" : "-"};
  }
};

TEST_F(RouteManagerTest, BlockingOnRemovesTheDefaultRouteAndKeepsApiDnsAndLineReachable) {
  h.ctx.settings.stoplocalcheck = "2";
  netcfg.routes.PrepareRoutesForConnect("line7.example");
  EXPECT_EQ(flagList(), (std::vector<std::string>{"api", "nodefault", "dns", "line", "-"}));
  // The default route is gone; host routes through the home gateway keep both DNS servers, the
  // line server and the API server reachable.
  EXPECT_EQ(net.routes(), (std::vector<std::string>{kDns2Route, kHomeLan, kDns1Route, kLineRoute, kApiRoute}));

  netcfg.routes.ReleaseRoutesAtDisconnect();
  // The release takes the DNS and line routes away but leaves the API route and the removed
  // default route as they are.
  EXPECT_EQ(flagList(), (std::vector<std::string>{"api", "nodefault", "-", "-", "-"}));
  EXPECT_EQ(net.routes(), (std::vector<std::string>{kHomeLan, kApiRoute}));

  // The next connect adds DNS and line routes again, and the API route only once per run.
  netcfg.routes.PrepareRoutesForConnect("line7.example");
  EXPECT_EQ(net.routes(), (std::vector<std::string>{kDns2Route, kHomeLan, kDns1Route, kLineRoute, kApiRoute}));

  netcfg.routes.RestoreRoutesAtExit();
  // Exit puts a default route back as a new row and removes the API route.
  EXPECT_EQ(net.routes(), (std::vector<std::string>{kRestoredDefault, kHomeLan}));
  EXPECT_FALSE(flags.defaultRouteRemoved);
}

TEST_F(RouteManagerTest, BlockingOffAddsOnlyTheApiRouteAndUndoesAnEarlierBlock) {
  h.ctx.settings.stoplocalcheck = "1";
  netcfg.routes.PrepareRoutesForConnect("line7.example");
  EXPECT_EQ(flagList(), (std::vector<std::string>{"api", "-", "-", "-", "-"}));
  // Blocking off: the home default route stays and only the API route is added.
  EXPECT_EQ(net.routes(), (std::vector<std::string>{kHomeDefault, kHomeLan, kApiRoute}));

  h.ctx.settings.stoplocalcheck = "2";
  netcfg.routes.PrepareRoutesForConnect("line7.example");
  h.ctx.settings.stoplocalcheck = "1";
  netcfg.routes.PrepareRoutesForConnect("line7.example");
  EXPECT_EQ(flagList(), (std::vector<std::string>{"api", "-", "-", "-", "-"}));
  // Turning blocking off again puts the default route back and takes the DNS and line routes away.
  EXPECT_EQ(net.routes(), (std::vector<std::string>{kRestoredDefault, kHomeLan, kApiRoute}));
  EXPECT_EQ(net.ip.createCalls(), 5);  // API once, two DNS, line, the default route back
}

TEST_F(RouteManagerTest, AFailedApiRouteLeavesItsFlagDownWhileTheOtherFlagsAreSetAnyway) {
  // Every call to the system fails from here on.
  net.ip.failAll(IpHelperError::kNotSupported);
  h.ctx.settings.stoplocalcheck = "2";
  netcfg.routes.PrepareRoutesForConnect("line7.example");
  // The API flag stays down because its route failed, so the next connect tries it again.
  EXPECT_EQ(flagList(), (std::vector<std::string>{"-", "nodefault", "dns", "line", "-"}));
  net.ip.failAll(0);
  netcfg.routes.PrepareRoutesForConnect("line7.example");
  EXPECT_TRUE(flags.apiRouteSet);
  EXPECT_TRUE(net.hasRoute(kApiRoute));
}

TEST_F(RouteManagerTest, ConnectionUpInstallsTheGameRoutesOnceAndShowsTheGame) {
  routeListReply(
      R"({"id":"1","inistr":"[gameinfo]\\r\\nname=天涯\\r\\narea=电信\\r\\n[routeinfo]\\r\\n1=10.1.0.0|255.255.0.0"})");
  net.addTunnel();
  netcfg.routes.PrepareRoutesForConnect("line7.example");
  // No blocking: two routes are created in all, the API route and the game's range through the
  // tunnel's interface 7.
  netcfg.routes.OnConnectionUp("10.8.0.2");
  EXPECT_TRUE(flags.gameRoutesSet);
  EXPECT_TRUE(net.hasRoute(kGameRoute));
  // The label is built from the name and area of the list's gameinfo section.
  EXPECT_EQ(jiasulabel.text, "正在加速: 天涯 | 电信");
  // A second sighting of the link installs nothing more.
  netcfg.routes.OnConnectionUp("10.8.0.2");
  EXPECT_EQ(net.ip.createCalls(), 2);

  // A new connect removes game routes still installed.
  netcfg.routes.PrepareRoutesForConnect("line7.example");
  EXPECT_FALSE(flags.gameRoutesSet);
  EXPECT_FALSE(net.hasRoute(kGameRoute));
}

TEST_F(RouteManagerTest, WithoutAGameListNothingIsInstalledAndTheNextCallTriesAgain) {
  routeListReply(R"({"id":"7"})");
  net.addTunnel();
  netcfg.routes.OnConnectionUp("10.8.0.2");
  // Reply id "7" carries no list, so there is nothing to install and the game flag stays down for
  // the next call.
  EXPECT_FALSE(flags.gameRoutesSet);
  EXPECT_EQ(jiasulabel.text, "");
  routeListReply(R"({"id":"1","inistr":"[routeinfo]\\r\\n1=10.1.0.0|255.255.0.0"})");
  netcfg.routes.OnConnectionUp("10.8.0.2");
  EXPECT_TRUE(flags.gameRoutesSet);
  EXPECT_EQ(jiasulabel.text, "");  // no name and area: the label stays
}

TEST_F(RouteManagerTest, GametimeShowsTheGameStateOnceAndStops) {
  const struct {
    const char* reply;
    const char* label;
  } cases[] = {
      {R"({"id":"7"})", "正在加速: 未添加游戏"},
      {R"({"id":"3"})", "系统出错未启动加速，请稍后再试 "},
      {R"({"id":"1","inistr":""})", "before"},
  };
  for (const auto& c : cases) {
    // For each reply the label is reset and the timer started; it fires once at 2000 ms, sets the
    // label by the reply's id and disables itself.
    routeListReply(c.reply);
    jiasulabel.text = "before";
    netcfg.routes.gametime().setEnabled(true);
    // One millisecond short of the timer, the label is unchanged.
    h.loop.advance(1999);
    EXPECT_EQ(jiasulabel.text, "before") << c.reply;
    h.loop.advance(1);
    // Id "7" and id "3" each get their own text; a list with an empty inistr leaves the label as
    // it was.
    EXPECT_EQ(jiasulabel.text, c.label) << c.reply;
    EXPECT_FALSE(netcfg.routes.gametime().enabled());
  }
}

TEST_F(RouteManagerTest, ExitRemovesOnlyWhatIsInstalled) {
  h.ctx.settings.stoplocalcheck = "1";
  netcfg.routes.RestoreRoutesAtExit();
  // Nothing was installed, so exit makes no call to the system.
  EXPECT_EQ(net.ip.deleteCalls(), 0);
  EXPECT_EQ(net.ip.createCalls(), 0);
  netcfg.routes.PrepareRoutesForConnect("line7.example");
  netcfg.routes.RestoreRoutesAtExit();
  EXPECT_EQ(net.routes(), (std::vector<std::string>{kHomeDefault, kHomeLan}));
  // Blocking off left only the API route to delete.
  EXPECT_EQ(net.ip.deleteCalls(), 1);
}

// The two halves together cover every address and, being more specific than the default route,
// take all traffic into the link without deleting that route.
constexpr const char* kLowerHalf = "0.0.0.0/1 via 10.8.0.2 dev 7 type 3 proto 3";
constexpr const char* kUpperHalf = "128.0.0.0/1 via 10.8.0.2 dev 7 type 3 proto 3";
constexpr const char* kServerRoute = "198.51.100.7/32 via 192.168.1.1 dev 2 type 4 proto 3";

// Without a game the dial asks for the remote default gateway; the routes of that are made here, for every dial
// backend alike, with a journal and a log to look at.
struct AllTrafficRoutesTest : ::testing::Test {
  test::ClientHarness h;
  test::SimNet net;
  test::TempDir dir;
  NetworkJournal journal{dir.path + "/journal"};
  MemoryLog log;
  Services services{h.ctx,     h.loop,   h.registry, *h.http,  h.shell, h.prompts,
                    h.windows, h.system, h.workers,  h.random, h.hosts, log};
  Label jiasulabel;
  Netcfg netcfg{services, NetcfgBackends{net.ip, net.dns, net.resolver, &journal}, jiasulabel};

  // Reply id "7" means no game, so OnConnectionUp routes all traffic through the link, and the
  // dial's server address is the one kept outside it.
  AllTrafficRoutesTest() {
    h.ctx.bootstrap.domainnameip = "203.0.113.5";
    net.resolver.add("line7.example", "198.51.100.7");
    h.ctx.dial.serverAddress = "line7.example";
    h.fakeHttp.reply("/api/pc/int/routelistztnet2112.php", R"({"id":"7"})");
    netcfg.games.FetchGameRoutes();
    h.loop.processPending();
  }
  // Puts up the tunnel interface, then runs the connect steps in order.
  void up(const std::string& clientAddress = "10.8.0.2") {
    net.addTunnel();
    netcfg.routes.PrepareRoutesForConnect("line7.example");
    netcfg.routes.OnConnectionUp(clientAddress);
  }
};

TEST_F(AllTrafficRoutesTest, TheLinkTakesBothHalvesAndTheServerKeepsThePreviousGatewayUntilTheRelease) {
  up();
  netcfg.routes.OnConnectionUp("10.8.0.2");  // every sighting of the link: the routes are made once
  EXPECT_EQ(net.routes(),
            (std::vector<std::string>{kHomeDefault, kLowerHalf, kUpperHalf, kHomeLan, kServerRoute, kApiRoute}));
  // The API route, the server route and the two halves.
  EXPECT_EQ(net.ip.createCalls(), 4);
  ASSERT_EQ(journal.pending().size(), 2u);
  // The first entry is the API route; the second holds the server route and both halves, in the
  // order they were made.
  EXPECT_EQ(test::Describe(journal.pending()[1].rows),
            (std::vector<std::string>{kServerRoute, kLowerHalf, kUpperHalf}));

  netcfg.routes.ReleaseRoutesAtDisconnect();
  EXPECT_EQ(net.routes(), (std::vector<std::string>{kHomeDefault, kHomeLan, kApiRoute}));
  // The release removed the server route and the halves and struck their entry.
  EXPECT_EQ(journal.pending().size(), 1u);  // the API route stays until the exit
  netcfg.routes.RestoreRoutesAtExit();
  EXPECT_TRUE(journal.pending().empty());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(AllTrafficRoutesTest, AfterADropOnlyTheServerRouteIsLeftToDelete) {
  up();
  // Removing interface 7 takes the halves along.
  net.ip.removeAdapter(7);  // the link's interface goes, and the halves with it
  const int deletes = net.ip.deleteCalls();
  netcfg.routes.ReleaseRoutesAtDisconnect();
  // Only the server route is deleted; the halves already gone cause neither a call nor a log line.
  EXPECT_EQ(net.ip.deleteCalls(), deletes + 1);
  EXPECT_EQ(net.routes(), (std::vector<std::string>{kHomeDefault, kHomeLan, kApiRoute}));
  EXPECT_EQ(journal.pending().size(), 1u);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(AllTrafficRoutesTest, WithTheLocalNetworkBlockedTheServerRouteIsTheBlockingsOwn) {
  h.ctx.settings.stoplocalcheck = "2";
  up();
  // The line route made for blocking already leads to the server, so no server route is added.
  EXPECT_EQ(net.routes(), (std::vector<std::string>{kLowerHalf, kUpperHalf, kHomeLan, kLineRoute, kApiRoute}));
  // The server route was there already: the journal holds only the halves for the link.
  EXPECT_EQ(test::Describe(journal.pending().back().rows), (std::vector<std::string>{kLowerHalf, kUpperHalf}));
  netcfg.routes.ReleaseRoutesAtDisconnect();
  // The release removes the halves along with the blocking's line route.
  EXPECT_EQ(net.routes(), (std::vector<std::string>{kHomeLan, kApiRoute}));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(AllTrafficRoutesTest, AGameKeepsTheDefaultRouteAndWhatCannotBeDoneIsLogged) {
  // With a game only its ranges go through the link.
  h.fakeHttp.reply("/api/pc/int/routelistztnet2112.php",
                   R"({"id":"1","inistr":"[routeinfo]\\r\\n1=10.1.0.0|255.255.0.0"})");
  netcfg.games.FetchGameRoutes();
  h.loop.processPending();
  up();
  EXPECT_FALSE(net.hasRoute(kLowerHalf));
  EXPECT_TRUE(net.hasRoute(kGameRoute));
  netcfg.routes.ReleaseRoutesAtDisconnect();

  // Without a game, but the client address on no interface, or the server's name unknown.
  h.fakeHttp.reply("/api/pc/int/routelistztnet2112.php", R"({"id":"7"})");
  netcfg.games.FetchGameRoutes();
  h.loop.processPending();
  netcfg.routes.OnConnectionUp("10.9.9.9");
  // The client address is on no interface, so no halves are made; this is logged.
  EXPECT_FALSE(net.hasRoute(kLowerHalf));
  h.ctx.dial.serverAddress = "unknown.example";
  netcfg.routes.OnConnectionUp("10.8.0.2");
  // With the server name unresolved the halves are still made but no server route, which is logged
  // too.
  EXPECT_EQ(net.routes(), (std::vector<std::string>{kHomeDefault, kLowerHalf, kUpperHalf, kHomeLan, kApiRoute}));
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "routing all traffic through the link: no interface carries the client address \"10.9.9.9\"",
                "keeping server unknown.example outside the link: the address does not resolve"}));
}

}  // namespace
}  // namespace varonel
