/*
 * Tests NetworkJournal, a file of undo entries kept across process starts, and
 * RestoreNetworkLeftovers, which undoes what a run that died left behind, against a simulated
 * network. record appends a "+id kind fields" line and returns the entry's id, strike marks one
 * entry done, and pending reads back what is still open. A second journal built on the same path
 * stands for the next start of the program.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "client/netcfg/DnsManager.h"
#include "client/netcfg/NetworkRestore.h"
#include "client/netcfg/RouteOperations.h"
#include "tests/netcfg/NetcfgTestWorld.h"
#include "tests/netcfg/TempDir.h"

namespace varonel {
namespace {

using test::kHomeDefault;
using test::kHomeLan;

// Reads the whole file; a file that cannot be opened reads as empty.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(NetworkJournal, EntriesSurviveAReopenUntilStruck) {
  test::TempDir dir;
  const std::string path = dir.path + "/machine/network-journal";
  NetworkJournal::Entry routes;
  routes.kind = NetworkJournal::Kind::RoutesRemoved;
  routes.rows = {test::Route("0.0.0.0", "0.0.0.0", "192.168.1.1", 2)};
  NetworkJournal::Entry dns;
  dns.kind = NetworkJournal::Kind::DnsWritten;
  dns.adapter = "eth 0";
  dns.previous = "";
  dns.written = "8.8.8.8,8.8.4.4";
  std::uint64_t first = 0, second = 0;
  {
    NetworkJournal j(path);
    first = j.record(routes);
    second = j.record(dns);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
  }
  // The space in the adapter name is written as %20 so fields stay space-separated, and the empty
  // previous value still leaves a lone "=" in its field.
  EXPECT_EQ(ReadFile(path),
            "+1 routes-removed 0.0.0.0/0.0.0.0/192.168.1.1/2/4/3/0\n"
            "+2 dns-written =eth%200 = =8.8.8.8,8.8.4.4\n");
  NetworkJournal again(path);
  auto pending = again.pending();
  ASSERT_EQ(pending.size(), 2u);
  // The ids record handed out are set on the local entries so they compare equal to what was read
  // back.
  routes.id = 1;
  dns.id = 2;
  EXPECT_EQ(pending[0], routes);
  EXPECT_EQ(pending[1], dns);
  again.strike(1);
  // A fresh journal already sees one entry fewer, so the strike reached the file at once.
  EXPECT_EQ(NetworkJournal(path).pending().size(), 1u);
  // Ids go on past the highest used, 2, rather than reusing the struck 1.
  EXPECT_EQ(again.record(routes), 3u);
  again.strike(2);
  again.strike(3);
  EXPECT_EQ(ReadFile(path), "");  // nothing left to undo: the file starts afresh
}

TEST(NetworkJournal, ATornLastLineAndGarbageAreIgnored) {
  test::TempDir dir;
  const std::string path = dir.path + "/journal";
  std::ofstream(path) << "+1 routes-added 10.1.0.0/255.255.0.0/10.8.0.2/7/3/3/0\n"
                         "+2 nonsense\n"
                         "-9\n"
                         "+3 routes-added 10.2.0.0/255.255";
  // Only the first line parses: "nonsense" is no known kind, "-9" strikes an id never recorded,
  // and the last line stops mid-row without its newline.
  NetworkJournal j(path);
  ASSERT_EQ(j.pending().size(), 1u);
  EXPECT_EQ(j.pending()[0].id, 1u);
  // The next id is 10, one past the 9 of the strike line, so that id counts even though it matched
  // no entry.
  EXPECT_EQ(j.record(NetworkJournal::Entry{}), 10u);
}

TEST(NetworkJournal, DefaultPathFollowsTheStateFolder) {
  EXPECT_EQ(NetworkJournal::DefaultPath("/tmp/s"), "/tmp/s/machine/network-journal");
}

// Each test gets its own temporary folder, a simulated network that starts with the home default
// and LAN routes, and a journal path inside that folder.
struct JournalRestoreTest : ::testing::Test {
  test::TempDir dir;
  test::SimNet net;
  std::string path = dir.path + "/network-journal";
};

TEST_F(JournalRestoreTest, ADeadRunsRoutesAreUndoneAndNothingElse) {
  net.addTunnel();
  // Made outside the run; the game list below names this range too, and the restore must leave it
  // alone.
  net.ip.addRoute(test::Route("10.2.0.0", "255.255.0.0", "10.8.0.2", 7, RouteType::kDirect));  // somebody else's
  {
    NetworkJournal journal(path);
    RouteTables tables;
    RouteOperations ops{net.ip, net.resolver, tables, &journal};
    ASSERT_TRUE(ops.AddApiServerRoute("203.0.113.5"));
    ops.RemoveDefaultRoute();
    const auto list = IniDocument::Parse("[routeinfo]\na=10.1.0.0|255.255.0.0\nb=10.2.0.0|255.255.0.0");
    ASSERT_TRUE(ops.InstallGameRoutes(&list, "10.8.0.2"));
    // The API host route added, the default route removed and the game routes added.
    EXPECT_EQ(journal.pending().size(), 3u);
    EXPECT_EQ(journal.pending()[2].rows.size(), 1u);  // 10.2.0.0/16 was there already
    // The run dies here.
  }
  NetworkJournal journal(path);
  const auto report = RestoreNetworkLeftovers(journal, net.ip, net.dns);
  EXPECT_EQ(report.routesDeleted, 2);
  EXPECT_EQ(report.routesRestored, 1);
  // Entries are undone newest first: the game route, then the default route, then the API route.
  EXPECT_EQ(report.lines, (std::vector<std::string>{"deleted route 10.1.0.0/16 via 10.8.0.2 interface 7",
                                                    "restored route 0.0.0.0/0 via 192.168.1.1 interface 2",
                                                    "deleted route 203.0.113.5/32 via 192.168.1.1 interface 2"}));
  EXPECT_EQ(net.routes(),
            (std::vector<std::string>{kHomeDefault, "10.2.0.0/16 via 10.8.0.2 dev 7 type 3 proto 3", kHomeLan}));
  EXPECT_TRUE(journal.pending().empty());
  EXPECT_EQ(ReadFile(path), "");
  // A second restore finds nothing to do.
  EXPECT_TRUE(RestoreNetworkLeftovers(journal, net.ip, net.dns).lines.empty());
}

TEST_F(JournalRestoreTest, AnOrderlyRunLeavesNothingToUndo) {
  NetworkJournal journal(path);
  RouteTables tables;
  RouteOperations ops{net.ip, net.resolver, tables, &journal};
  ops.AddApiServerRoute("203.0.113.5");
  ops.RemoveDefaultRoute();
  ops.AddDnsServerRoutes("1.1.1.1");
  ops.RemoveDnsServerRoutes();
  ops.RestoreDefaultRoute();
  ops.RemoveApiServerRoute();
  // Each add or removal in the run was undone by its matching call, and each undo struck its
  // entry.
  EXPECT_TRUE(journal.pending().empty());
  EXPECT_EQ(ReadFile(path), "");
}

TEST_F(JournalRestoreTest, DnsIsPutBackOnlyWhileTheClientsServersAreInForce) {
  // The same story twice in fresh worlds: eth0 left untouched after the run, then changed by
  // another program in between.
  for (const bool changedSince : {false, true}) {
    test::SimNet n;
    test::TempDir d;
    ClientContext ctx;
    n.dns.declare("eth0", {"", "192.168.1.1"});
    {
      NetworkJournal journal(d.path + "/j");
      DnsManager dns{ctx, n.ip, n.dns, &journal};
      dns.RecordLocalDns();
      ctx.dnsState = "1";
      ctx.chosenDnsList = "8.8.8.8,8.8.4.4";
      dns.ApplyChosenDns("10.8.0.2");
    }
    // Another program's servers now stand where the client's were.
    if (changedSince) n.dns.writeStatic("eth0", "9.9.9.9");
    NetworkJournal journal(d.path + "/j");
    const auto report = RestoreNetworkLeftovers(journal, n.ip, n.dns);
    // The previous, empty value comes back only while the static servers still equal what the
    // client wrote.
    EXPECT_EQ(n.dns.settings("eth0")->nameServer, changedSince ? "9.9.9.9" : "");
    EXPECT_EQ(report.dnsRestored, changedSince ? 0 : 1);
    // The entry is struck either way, so no later start tries again.
    EXPECT_TRUE(journal.pending().empty());
  }
}

}  // namespace
}  // namespace varonel
