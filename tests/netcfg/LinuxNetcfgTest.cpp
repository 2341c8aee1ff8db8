#include <gtest/gtest.h>
#include <net/if.h>

#include <csignal>

#include "client/netcfg/NetcfgHooks.h"
#include "tests/netcfg/LinuxNetcfgClient.h"
#include "tests/support/TestNamespace.h"

namespace varonel {
namespace {

// The routes the namespace starts with, which SetUp checks before each test.
constexpr const char* kOriginalRoutes = test::TestNamespace::kOriginalLanRoutes;

// if_indextoname returns null for an unknown index, and then the number is printed instead, so
// 65540 shows as "65540".
std::string Name(std::uint32_t index) {
  char buf[IF_NAMESIZE] = {};
  return ::if_indextoname(index, buf) ? buf : std::to_string(index);
}

// One line per row: destination/mask, next hop, interface name, type, protocol and metric1.
std::string Row(const ForwardRow& r) {
  return FormatIpv4(r.destination) + "/" + FormatIpv4(r.mask) + " " + FormatIpv4(r.nextHop) + " " + Name(r.ifIndex) +
         " " + std::to_string(r.type) + " " + std::to_string(r.protocol) + " " + std::to_string(r.metric1) + "\n";
}

std::string RoutesHere() {
  // sed removes the trailing spaces ip can leave on a line, so the expected strings carry none.
  return test::Capture("ip -4 route show | sed 's/ *$//'");
}

struct LinuxNetcfgTest : ::testing::Test {
  void SetUp() override {
    if (!test::IsRoot()) GTEST_SKIP() << "needs root to create a network namespace";
    // Every test starts from the known table, so its expected output can be spelled out in full.
    ASSERT_TRUE(ns.ok()) << "could not set up namespace " << ns.name();
    ASSERT_EQ(ns.routes(), kOriginalRoutes);
  }
  test::TestNamespace ns;
};

TEST_F(LinuxNetcfgTest, TheTablesReadAsForwardRowsAndRowsGoInAndOut) {
  const std::string out = ns.inside([] {
    LinuxIpHelper ip;
    std::string text;
    std::vector<ForwardRow> rows;
    text += "forward " + std::to_string(ip.getForwardTable(rows)) + "\n";
    for (const auto& r : rows)
      text += Row(r);
    std::vector<AdapterInfo> adapters;
    ip.getAdapters(adapters);
    for (const auto& a : adapters) {
      if (a.name == "veth0")
        text += a.name + " " + a.ipAddress + " " + a.ipMask + " " + a.gateway + " " +
                std::to_string(a.hardwareAddress.size()) + " " + std::to_string(a.dhcpEnabled) + "\n";
    }
    std::vector<AddressRow> addresses;
    ip.getAddressTable(addresses);
    for (const auto& a : addresses)
      text += "address " + FormatIpv4(a.address) + " " + FormatIpv4(a.mask) + " " + Name(a.ifIndex) + "\n";
    ForwardRow host = rows.at(0);
    host.destination = *ParseIpv4("198.51.100.9");
    host.mask = *ParseIpv4("255.255.255.255");
    host.protocol = RouteProtocol::kNetMgmt;
    // A first create returns 0, and a second of the same row returns 5010. A first delete returns
    // 0, and a second delete returns 1168.
    text += "create " + std::to_string(ip.createForwardEntry(host)) + "\n";
    text += "again " + std::to_string(ip.createForwardEntry(host)) + "\n";
    text += RoutesHere();
    text += "delete " + std::to_string(ip.deleteForwardEntry(host)) + "\n";
    text += "again " + std::to_string(ip.deleteForwardEntry(host)) + "\n";
    // No interface has index 65540, and creating a route on it returns 1168.
    host.ifIndex = 65540;
    text += "no interface " + std::to_string(ip.createForwardEntry(host)) + "\n";
    return text;
  });
  EXPECT_EQ(out,
            "forward 0\n"
            "0.0.0.0/0.0.0.0 192.168.77.1 veth0 4 3 0\n"
            "192.168.77.0/255.255.255.0 192.168.77.10 veth0 3 2 0\n"
            "veth0 192.168.77.10 255.255.255.0 192.168.77.1 17 0\n"
            "address 127.0.0.1 255.0.0.0 lo\n"
            "address 192.168.77.10 255.255.255.0 veth0\n"
            "create 0\n"
            "again 5010\n"
            "default via 192.168.77.1 dev veth0\n"
            "192.168.77.0/24 dev veth0 proto kernel scope link src 192.168.77.10\n"
            "198.51.100.9 via 192.168.77.1 dev veth0 proto static\n"
            "delete 0\n"
            "again 1168\n"
            "no interface 1168\n");
}

TEST_F(LinuxNetcfgTest, BlockingOnConnectionUpDisconnectAndExit) {
  const std::string out = ns.inside([] {
    test::LinuxNetcfgClient c;
    std::string text;
    // Source "3" is recorded, as for a DHCP adapter in the simulated tests, since the harness's
    // resolv.conf is not a static value.
    c.netcfg->dns.RecordLocalDns();
    text += "dns " + c.netcfg->dns.localDnsList() + " " + c.netcfg->dns.localDnsSource() + " " +
            c.netcfg->dns.localInterfaceName() + "\n";
    // With "2", preparing removes the default route and adds host routes through the gateway for
    // the DNS servers, the given server and the API server 203.0.113.5.
    c.h.ctx.settings.stoplocalcheck = "2";
    // The route list must be loaded before connecting, because its two ranges are what
    // OnConnectionUp adds on tun0.
    c.netcfg->games.FetchGameRoutes();
    c.h.loop.processPending();
    c.netcfg->routes.PrepareRoutesForConnect("198.51.100.7");
    text += "-- prepared\n" + RoutesHere();
    test::Quiet(
        "ip tuntap add dev tun0 mode tun && ip addr add 10.8.0.2/32 peer 10.8.0.1 dev tun0 && "
        "ip link set tun0 up");
    c.netcfg->routes.OnConnectionUp("10.8.0.2");
    text += "-- up " + c.jiasulabel.text + "\n" + RoutesHere();
    // Releasing drops the game ranges and the DNS and server host routes but keeps the API server
    // route. The default route stays absent.
    c.netcfg->routes.ReleaseRoutesAtDisconnect();
    text += "-- released\n" + RoutesHere();
    // Preparing again and exiting without a disconnect must still put a default route back, and
    // the journal must end empty.
    c.netcfg->routes.PrepareRoutesForConnect("198.51.100.7");
    c.netcfg->routes.RestoreRoutesAtExit();
    text += "-- exit\n" + RoutesHere();
    text += "journal " + std::to_string(c.journal->pending().size()) + "\n";
    return text;
  });
  EXPECT_EQ(out,
            "dns 198.18.0.53,198.18.0.54 3 veth0\n"
            "-- prepared\n"
            "192.168.77.0/24 dev veth0 proto kernel scope link src 192.168.77.10\n"
            "198.18.0.53 via 192.168.77.1 dev veth0 proto static\n"
            "198.18.0.54 via 192.168.77.1 dev veth0 proto static\n"
            "198.51.100.7 via 192.168.77.1 dev veth0 proto static\n"
            "203.0.113.5 via 192.168.77.1 dev veth0 proto static\n"
            "-- up 正在加速: G | A\n"
            "10.1.0.0/16 dev tun0 scope link linkdown\n"
            "10.2.3.0/24 dev tun0 scope link linkdown\n"
            "10.8.0.1 dev tun0 proto kernel scope link src 10.8.0.2 linkdown\n"
            "192.168.77.0/24 dev veth0 proto kernel scope link src 192.168.77.10\n"
            "198.18.0.53 via 192.168.77.1 dev veth0 proto static\n"
            "198.18.0.54 via 192.168.77.1 dev veth0 proto static\n"
            "198.51.100.7 via 192.168.77.1 dev veth0 proto static\n"
            "203.0.113.5 via 192.168.77.1 dev veth0 proto static\n"
            "-- released\n"
            "10.8.0.1 dev tun0 proto kernel scope link src 10.8.0.2 linkdown\n"
            "192.168.77.0/24 dev veth0 proto kernel scope link src 192.168.77.10\n"
            "203.0.113.5 via 192.168.77.1 dev veth0 proto static\n"
            "-- exit\n"
            "default via 192.168.77.1 dev veth0 proto static\n"
            "10.8.0.1 dev tun0 proto kernel scope link src 10.8.0.2 linkdown\n"
            "192.168.77.0/24 dev veth0 proto kernel scope link src 192.168.77.10\n"
            "journal 0\n");
}

TEST_F(LinuxNetcfgTest, BlockingOffKeepsTheDefaultRouteAndRoutesTheGameThroughTheTunnel) {
  ASSERT_TRUE(ns.addTunnel());
  const std::string out = ns.inside([] {
    test::LinuxNetcfgClient c;
    std::string text;
    // With "1" the default route stays, only the API server gets a host route, and the game ranges
    // go on the tunnel ns.addTunnel made beforehand.
    c.h.ctx.settings.stoplocalcheck = "1";
    c.netcfg->games.FetchGameRoutes();
    c.h.loop.processPending();
    c.netcfg->routes.PrepareRoutesForConnect("198.51.100.7");
    c.netcfg->routes.OnConnectionUp("10.8.0.2");
    text += "-- up\n" + RoutesHere();
    c.netcfg->routes.ReleaseRoutesAtDisconnect();
    c.netcfg->routes.RestoreRoutesAtExit();
    text += "-- exit\n" + RoutesHere();
    return text;
  });
  EXPECT_EQ(out,
            "-- up\n"
            "default via 192.168.77.1 dev veth0\n"
            "10.1.0.0/16 dev tun0 proto static scope link linkdown\n"
            "10.2.3.0/24 dev tun0 proto static scope link linkdown\n"
            "10.8.0.1 dev tun0 proto kernel scope link src 10.8.0.2 linkdown\n"
            "192.168.77.0/24 dev veth0 proto kernel scope link src 192.168.77.10\n"
            "203.0.113.5 via 192.168.77.1 dev veth0 proto static\n"
            "-- exit\n"
            "default via 192.168.77.1 dev veth0\n"
            "10.8.0.1 dev tun0 proto kernel scope link src 10.8.0.2 linkdown\n"
            "192.168.77.0/24 dev veth0 proto kernel scope link src 192.168.77.10\n");
}

TEST_F(LinuxNetcfgTest, ChosenDnsOnADhcpStyleAndAStaticOrigin) {
  ASSERT_TRUE(ns.addTunnel());
  const std::string out = ns.inside([] {
    std::string text;
    // A fresh client per pass means the static case does not see the DHCP-style pass's
    // resolv.conf.
    for (const bool staticOrigin : {false, true}) {
      test::LinuxNetcfgClient c;
      // Writing a static value first makes it the recorded list with source "2". Otherwise the
      // resolv.conf servers are recorded with source "3".
      if (staticOrigin) c.dns.writeStatic("veth0", "202.96.128.86,202.96.134.33");
      c.netcfg->dns.RecordLocalDns();
      c.h.ctx.dnsState = "1";
      text += "recorded " + c.netcfg->dns.localDnsList() + " source " + c.netcfg->dns.localDnsSource() + "\n";
      c.h.ctx.chosenDnsList = "8.8.8.8,8.8.4.4";
      c.netcfg->dns.ApplyChosenDns("10.8.0.2");
      text += "connected " + c.dns.readStatic("veth0").value_or("?") + "\n";
      c.netcfg->dns.RestoreDnsAtDisconnect();
      // In the DHCP-style pass disconnecting leaves the static value empty and the file as it
      // began. In the static pass the file is rewritten with a header naming the kept original
      // (its path shown as RESOLV), the servers, and then the search line.
      text += "disconnected " + c.dns.readStatic("veth0").value_or("?") + "\n" + c.resolvConf();
    }
    return text;
  });
  EXPECT_EQ(out,
            "recorded 198.18.0.53,198.18.0.54 source 3\n"
            "connected 8.8.8.8,8.8.4.4\n"
            "disconnected \n"
            "search lan\nnameserver 198.18.0.53\nnameserver 198.18.0.54\n"
            "recorded 202.96.128.86,202.96.134.33 source 2\n"
            "connected 8.8.8.8,8.8.4.4\n"
            "disconnected 202.96.128.86,202.96.134.33\n"
            "# Written by dravik: DNS servers chosen in the client.\n"
            "# The original is kept in RESOLV.orig and is put back later.\n"
            "nameserver 202.96.128.86\nnameserver 202.96.134.33\nsearch lan\n");
}

TEST_F(LinuxNetcfgTest, AKilledClientsRoutesAreRestoredAtTheNextStart) {
  test::TempDir state;
  // Both children get the same journal path, so the second reads what the first recorded before it
  // was killed.
  const std::string journalPath = state.path + "/machine/network-journal";
  const std::string killed = ns.inside([&] {
    test::LinuxNetcfgClient c(journalPath);
    c.h.ctx.settings.stoplocalcheck = "2";
    c.netcfg->dns.RecordLocalDns();
    c.netcfg->routes.PrepareRoutesForConnect("198.51.100.7");
    // The client dies after preparing, without any cleanup, so its routes stay behind in the
    // namespace as checked below.
    std::raise(SIGKILL);
    return std::string("survived");
  });
  EXPECT_EQ(killed, "killed by signal 9");
  EXPECT_EQ(ns.routes(),
            "192.168.77.0/24 dev veth0 proto kernel scope link src 192.168.77.10\n"
            "198.18.0.53 via 192.168.77.1 dev veth0 proto static\n"
            "198.18.0.54 via 192.168.77.1 dev veth0 proto static\n"
            "198.51.100.7 via 192.168.77.1 dev veth0 proto static\n"
            "203.0.113.5 via 192.168.77.1 dev veth0 proto static\n");
  const std::string restarted = ns.inside([&] {
    test::LinuxNetcfgClient c(journalPath);
    InstallNetcfgHooks(*c.h.main, *c.netcfg);
    c.h.main->FormCreate();  // no login: the window closes again, after the leftovers were undone
    return std::to_string(c.journal->pending().size());
  });
  // The restart undid everything: the journal is empty, the default route is back with proto
  // static, and the host routes are gone.
  EXPECT_EQ(restarted, "0");
  EXPECT_EQ(ns.routes(),
            "default via 192.168.77.1 dev veth0 proto static\n"
            "192.168.77.0/24 dev veth0 proto kernel scope link src 192.168.77.10\n");
}

}  // namespace
}  // namespace varonel
