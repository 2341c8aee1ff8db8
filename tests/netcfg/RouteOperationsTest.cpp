/*
 * Tests RouteOperations, which reads and changes the system route table through SimNet's IP helper
 * and resolver and keeps what it made in RouteTables so it can be removed again. It captures the
 * default gateway and its interface, adds host routes through that gateway for the API, DNS and
 * line servers, removes default routes and restores one, and installs game ranges from an
 * IniDocument's [routeinfo] section through the interface that holds the client address. When
 * given one, it journals what it made and logs what the system refused.
 */
#include <gtest/gtest.h>

#include "client/netcfg/RouteOperations.h"
#include "tests/netcfg/NetcfgTestWorld.h"
#include "tests/netcfg/TempDir.h"

namespace varonel {
namespace {

using test::kHomeDefault;
using test::kHomeLan;

struct RouteOperationsTest : ::testing::Test {
  test::SimNet net;
  RouteTables tables;
  RouteOperations ops{net.ip, net.resolver, tables, nullptr};
};

TEST_F(RouteOperationsTest, CaptureTakesTheFirstSortedRowAndTheNeighbourInterface) {
  net.ip.addNeighbour({9, *ParseIpv4("192.168.1.1"), ""});  // a later row for the same address does not count
  // The gateway comes from the first default route after sorting and the interface from the first
  // neighbour row for that address, so 2 wins over the later 9.
  ops.CaptureDefaultGateway();
  EXPECT_EQ(tables.routergwdef, "192.168.1.1");
  EXPECT_EQ(tables.ifindexdef, 2);
}

TEST_F(RouteOperationsTest, WithoutANeighbourRowTheGatewayRoutesInterfaceIsUsed) {
  net.ip.clearNeighbours();
  // Adding the API route captures the gateway on its own; no Capture call comes first.
  ASSERT_TRUE(ops.AddApiServerRoute("203.0.113.5"));
  EXPECT_EQ(tables.ifindexdef, 2);
  // Type and protocol stay as in the template row (the default route: indirect, static).
  EXPECT_TRUE(net.hasRoute("203.0.113.5/32 via 192.168.1.1 dev 2 type 4 proto 3"));
}

TEST_F(RouteOperationsTest, ApiRouteFailsWithoutAForwardTableOrWithABadAddress) {
  EXPECT_FALSE(ops.AddApiServerRoute(""));
  // An empty string and a name are refused before anything is asked of the system.
  EXPECT_FALSE(ops.AddApiServerRoute("api.example"));
  net.ip.failAll(IpHelperError::kNotSupported);
  EXPECT_FALSE(ops.AddApiServerRoute("203.0.113.5"));
  net.ip.failAll(0);
  // A failed table read stops before creating anything.
  EXPECT_EQ(net.ip.createCalls(), 0);
  EXPECT_EQ(net.routes(), (std::vector<std::string>{kHomeDefault, kHomeLan}));
}

TEST_F(RouteOperationsTest, RemoveDefaultRouteDeletesEveryDefaultRouteAndRestoreAddsOneBack) {
  net.addTunnel();
  // Default routes that a tunnel added, behind the computer's own.
  for (const char* mask : {"0.0.0.0", "128.0.0.0"}) {
    ForwardRow r = test::Route("0.0.0.0", mask, "10.8.0.2", 7, RouteType::kDirect);
    r.metric1 = 200;
    net.ip.addRoute(r);
  }
  ops.RemoveDefaultRoute();
  EXPECT_EQ(tables.routerlistdef[0].destionation, "0.0.0.0");
  EXPECT_EQ(tables.routerlistdef[0].mask, "0.0.0.0");
  EXPECT_EQ(tables.routerlistdef[0].gateway, "192.168.1.1");
  EXPECT_EQ(net.routes(), (std::vector<std::string>{kHomeLan}));
  ops.RestoreDefaultRoute();
  // Only the kept row comes back, as a new route of type 3.
  EXPECT_EQ(net.routes(), (std::vector<std::string>{"0.0.0.0/0 via 192.168.1.1 dev 2 type 3 proto 3", kHomeLan}));
}

TEST_F(RouteOperationsTest, DnsRoutesTakeTheFirstTwoServers) {
  const struct {
    const char* list;
    std::vector<std::string> added;
  } cases[] = {
      {"192.168.1.53", {"192.168.1.53/32 via 192.168.1.1 dev 2 type 3 proto 3"}},
      {"1.1.1.1,9.9.9.9,8.8.8.8",
       {"1.1.1.1/32 via 192.168.1.1 dev 2 type 3 proto 3", "9.9.9.9/32 via 192.168.1.1 dev 2 type 3 proto 3"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    test::SimNet n;
    RouteTables t;
    RouteOperations o{n.ip, n.resolver, t, nullptr};
    o.CaptureDefaultGateway();
    o.AddDnsServerRoutes(c.list);
    auto routes = n.routes();
    // The home routes are taken out so only the added ones are compared.
    std::erase(routes, kHomeDefault);
    std::erase(routes, kHomeLan);
    EXPECT_EQ(routes, c.added) << c.list;
    o.RemoveDnsServerRoutes();
    EXPECT_EQ(n.routes(), (std::vector<std::string>{kHomeDefault, kHomeLan})) << c.list;
  }
}

TEST_F(RouteOperationsTest, LineRouteResolvesTheAddressAndSkipsWhatDoesNotResolve) {
  net.resolver.add("line7.example", "198.51.100.7");
  ops.CaptureDefaultGateway();
  ops.AddLineServerRoute("nowhere.example");
  EXPECT_EQ(net.ip.createCalls(), 0);
  // A name that does not resolve leaves the first slot empty and makes no call.
  EXPECT_EQ(tables.routerlistip[0].destionation, "");
  ops.AddLineServerRoute("line7.example");
  EXPECT_TRUE(net.hasRoute("198.51.100.7/32 via 192.168.1.1 dev 2 type 3 proto 3"));
  ops.RemoveLineServerRoute();
  EXPECT_FALSE(net.hasRoute("198.51.100.7/32 via 192.168.1.1 dev 2 type 3 proto 3"));
}

TEST_F(RouteOperationsTest, DeletingByDestinationIgnoresMaskAndNextHop) {
  net.ip.addRoute(test::Route("198.51.100.7", "255.255.255.0", "192.168.1.1", 2));  // not ours, same destination
  net.ip.addRoute(test::Route("198.51.100.8", "255.255.255.255", "192.168.1.1", 2));
  ops.CaptureDefaultGateway();
  // Already an address, so no lookup is needed.
  ops.AddLineServerRoute("198.51.100.7");
  ops.RemoveLineServerRoute();
  EXPECT_EQ(net.routes(),
            (std::vector<std::string>{kHomeDefault, kHomeLan, "198.51.100.8/32 via 192.168.1.1 dev 2 type 4 proto 3"}));
}

TEST_F(RouteOperationsTest, GameRoutesFollowTheRouteinfoRules) {
  const struct {
    const char* name;
    const char* routeinfo;
    std::vector<std::string> added;
  } cases[] = {
      {"two ranges",
       "a=10.1.0.0|255.255.0.0\nb=10.2.3.0|255.255.255.0",
       {"10.1.0.0/16 via 10.8.0.2 dev 7 type 3 proto 3", "10.2.3.0/24 via 10.8.0.2 dev 7 type 3 proto 3"}},
      {"third field ignored", "a=10.1.0.0|255.255.0.0|x", {"10.1.0.0/16 via 10.8.0.2 dev 7 type 3 proto 3"}},
      {"empty destination skipped",
       "a=10.1.0.0|255.255.0.0\nb=|255.255.0.0\nc=10.3.0.0|255.255.0.0",
       {"10.1.0.0/16 via 10.8.0.2 dev 7 type 3 proto 3", "10.3.0.0/16 via 10.8.0.2 dev 7 type 3 proto 3"}},
      {"empty first mask adds nothing at all", "a=10.1.0.0|\nb=10.2.0.0|255.255.0.0", {}},
      {"not an address",
       "a=10.1.0.0|255.255.0.0\nb=10.300.0.0|255.255.0.0",
       {"10.1.0.0/16 via 10.8.0.2 dev 7 type 3 proto 3"}},
  };
  for (const auto& c : cases) {
    test::SimNet n;
    n.addTunnel();
    RouteTables t;
    RouteOperations o{n.ip, n.resolver, t, nullptr};
    // A gameinfo section comes first to show that only routeinfo entries are read.
    const auto list = IniDocument::Parse(std::string("[gameinfo]\nname=g\n[routeinfo]\n") + c.routeinfo);
    EXPECT_TRUE(o.InstallGameRoutes(&list, "10.8.0.2")) << c.name;
    auto routes = n.routes();
    std::erase(routes, kHomeDefault);
    std::erase(routes, kHomeLan);
    EXPECT_EQ(routes, c.added) << c.name;
    o.RemoveGameRoutes();
    EXPECT_EQ(n.routes(), (std::vector<std::string>{kHomeDefault, kHomeLan})) << c.name;
  }
}

TEST_F(RouteOperationsTest, GameRoutesWithoutAListOrWithAnUnknownClientAddress) {
  // No list gives false without calling the system.
  EXPECT_FALSE(ops.InstallGameRoutes(nullptr, "10.8.0.2"));
  EXPECT_EQ(net.ip.createCalls(), 0);
  const auto list = IniDocument::Parse("[routeinfo]\na=10.1.0.0|255.255.0.0");
  // No address of the computer is the client address: interface 65540000, which the system refuses.
  EXPECT_TRUE(ops.InstallGameRoutes(&list, "10.9.9.9"));
  // The one attempt is made and refused, so no route appears, and the call still counts as
  // installed.
  EXPECT_EQ(net.ip.createCalls(), 1);
  EXPECT_EQ(net.routes(), (std::vector<std::string>{kHomeDefault, kHomeLan}));
}

TEST_F(RouteOperationsTest, MoreThanTwentyThousandEntriesFillTheTableAndDropTheRest) {
  std::string text = "[routeinfo]\n";
  // Entry i maps to 10.(i/256).(i%256).0/24, so 20005 distinct valid ranges.
  for (int i = 0; i < 20005; ++i)
    text += "k" + std::to_string(i) + "=10." + std::to_string(i / 256) + "." + std::to_string(i % 256) +
            ".0|255.255.255.0\n";
  const auto list = IniDocument::Parse(text);
  net.addTunnel();
  EXPECT_TRUE(ops.InstallGameRoutes(&list, "10.8.0.2"));
  // The table stops at 20000 rows, all of them filled; the five entries past that are dropped.
  EXPECT_EQ(tables.routerlistgame.size(), 20000u);
  EXPECT_EQ(tables.routerlistgame.filledCount(), 20000u);
  // 20000 game routes plus the two home routes.
  EXPECT_EQ(net.ip.routes().size(), 20002u);
  ops.RemoveGameRoutes();
  EXPECT_EQ(net.ip.routes().size(), 2u);
}

TEST(RouteOperationsFailures, WhatTheSystemRefusesIsLoggedAndTheJournalKeepsOnlyWhatWasMade) {
  test::SimNet net;
  net.addTunnel();
  // Same destination and metric as the game's second range, so creating that range is refused.
  ForwardRow taken = test::Route("10.2.0.0", "255.255.0.0", "192.168.1.1", 2);  // another program's, same metric
  taken.metric1 = 100;
  net.ip.addRoute(taken);
  test::TempDir dir;
  NetworkJournal journal(dir.path + "/journal");
  MemoryLog log;
  RouteTables tables;
  RouteOperations ops{net.ip, net.resolver, tables, &journal, log};
  const auto list =
      IniDocument::Parse("[routeinfo]\na=10.1.0.0|255.255.0.0\nb=10.2.0.0|255.255.0.0\nc=10.3.0.300|255.255.0.0");
  ASSERT_TRUE(ops.InstallGameRoutes(&list, "10.8.0.2"));
  // One entry for the whole install, holding only the route the system accepted.
  ASSERT_EQ(journal.pending().size(), 1u);
  EXPECT_EQ(test::Describe(journal.pending()[0].rows),
            (std::vector<std::string>{"10.1.0.0/16 via 10.8.0.2 dev 7 type 3 proto 3"}));
  // The bad address fails before the system is asked; the refused route is logged with the
  // system's code.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "adding route 10.3.0.300 mask 255.255.0.0 via 10.8.0.2: not a dotted IPv4 address",
                             "adding route 10.2.0.0/16 via 10.8.0.2 interface 7: the route exists already (5010)"}));

  // A removal that cannot read the table leaves the routes journalled, for the next start.
  net.ip.failAll(IpHelperError::kAccessDenied);
  ops.RemoveGameRoutes();
  EXPECT_EQ(log.lines().back(), "reading the route table: access denied (5)");
  EXPECT_EQ(journal.pending().size(), 1u);
}

}  // namespace
}  // namespace varonel
