/*
 * Checks that InstallNetcfgHooks ties Netcfg to the main window. FormCreate undoes what the
 * journal holds, FormShow records the local DNS, and FormClose restores routes and DNS before
 * exiting with code 0.
 */
#include <gtest/gtest.h>

#include "client/netcfg/NetcfgHooks.h"
#include "tests/netcfg/NetcfgTestWorld.h"
#include "tests/netcfg/TempDir.h"
#include "tests/support/ClientHarness.h"

namespace varonel {
namespace {

TEST(NetcfgHooks, TheMainWindowRestoresAtStartRecordsAtShowAndUndoesAtClose) {
  test::TempDir dir;
  test::ClientHarness h;
  test::SimNet net;
  Label jiasulabel;
  net.dns.declare("eth0", {"", "192.168.1.1"});
  NetworkJournal journal(dir.path + "/j");
  {
    // What a killed run left: the default route removed.
    RouteTables t;
    // A separate RouteOperations with the same journal removes the default route, leaving a
    // journal entry as a killed run would.
    RouteOperations ops{net.ip, net.resolver, t, &journal};
    ops.RemoveDefaultRoute();
  }
  Netcfg netcfg{*h.services, NetcfgBackends{net.ip, net.dns, net.resolver, &journal}, jiasulabel};
  InstallNetcfgHooks(*h.main, netcfg);
  EXPECT_EQ(netcfg.dns.statuslabel, &h.main->view.statuslabel);  // where a refused DNS write is shown
  // Without a login the window closes again at create, so the stub marks the user as logged in.
  h.windows.login = [&] { h.ctx.loggedIn = true; };
  h.main->FormCreate();
  EXPECT_TRUE(net.hasRoute(test::kHomeDefault));
  EXPECT_TRUE(journal.pending().empty());

  h.main->FormShow();
  // Moving the loop on 100 ms lets the recording that the show sequence runs take place.
  h.loop.advance(100);
  EXPECT_EQ(h.ctx.dnsState, "1");
  EXPECT_EQ(netcfg.dns.localDnsList(), "192.168.1.1");

  h.ctx.bootstrap.domainnameip = "203.0.113.5";
  h.ctx.settings.stoplocalcheck = "2";
  h.ctx.chosenDnsList = "8.8.8.8,8.8.4.4";
  netcfg.routes.PrepareRoutesForConnect("198.51.100.7");
  netcfg.dns.ApplyChosenDns("10.8.0.2");
  EXPECT_FALSE(net.hasRoute(test::kHomeDefault));
  EXPECT_EQ(net.dns.settings("eth0")->nameServer, "8.8.8.8,8.8.4.4");

  h.main->FormClose();
  // After close the default route is back, though as type 3 rather than the type 4 in
  // kHomeDefault, so it is compared as text.
  EXPECT_EQ(net.routes(), (std::vector<std::string>{"0.0.0.0/0 via 192.168.1.1 dev 2 type 3 proto 3", test::kHomeLan}));
  EXPECT_EQ(net.dns.settings("eth0")->nameServer, "");
  EXPECT_EQ(h.ctx.dnsState, "1");
  EXPECT_TRUE(journal.pending().empty());
  EXPECT_EQ(h.exitCodes, (std::vector<int>{0}));
}

}  // namespace
}  // namespace varonel
