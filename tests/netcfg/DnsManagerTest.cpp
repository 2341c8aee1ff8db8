/*
 * Tests DnsManager on a simulated network. RecordLocalDns remembers the adapter behind the default
 * gateway and its servers. ApplyChosenDns writes the chosen list to that adapter and to the
 * tunnel, and RestoreDnsAtDisconnect or RestoreDnsFromSettings writes the recorded value back. The
 * shared ClientContext's dnsState and chosenDnsList steer the manager, so each test records before
 * it connects and connects before it restores. The refusal test follows failed writes to the
 * label, the log, the error stream and the journal, and the last test checks the table of server
 * choices.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "client/netcfg/DnsChoices.h"
#include "client/netcfg/DnsManager.h"
#include "tests/netcfg/NetcfgTestWorld.h"
#include "tests/netcfg/TempDir.h"

namespace varonel {
namespace {

struct DnsManagerTest : ::testing::Test {
  ClientContext ctx;
  test::SimNet net;
  // No journal is given in this place, unlike in the refusal test, so these tests look only at the
  // adapters' settings.
  DnsManager dns{ctx, net.ip, net.dns, nullptr};

  // settings returns an optional, so value() throws if the adapter was never declared or written,
  // and such a test fails instead of comparing an empty string.
  std::string nameServer(const std::string& adapter) { return net.dns.settings(adapter).value().nameServer; }
  // Sets dnsState to "1" before applying because a successful connection is seen by it becoming
  // "2", and an empty chosen list stands for the computer's own servers.
  void connectWith(const std::string& chosen) {
    ctx.dnsState = "1";
    ctx.chosenDnsList = chosen;
    // This is the address addTunnel gives ppp0 by default, which is how the tunnel adapter is
    // found.
    dns.ApplyChosenDns("10.8.0.2");
  }
};

TEST_F(DnsManagerTest, AStaticPairIsRecordedAndWrittenBackAtDisconnect) {
  // The first field is the static value and the second the DHCP-given one. A non-empty first field
  // is recorded with source "2".
  net.dns.declare("eth0", {"202.96.128.86,202.96.134.33", "192.168.1.1"});
  net.addTunnel();
  // The tunnel gets an empty entry so that its value can be read after the write.
  net.dns.declare("ppp0", {"", ""});
  dns.RecordLocalDns();
  EXPECT_EQ(dns.localInterfaceName(), "eth0");
  EXPECT_EQ(dns.localDnsList(), "202.96.128.86,202.96.134.33");
  EXPECT_EQ(dns.localDnsSource(), "2");

  connectWith("8.8.8.8,8.8.4.4");
  EXPECT_EQ(ctx.dnsState, "2");
  EXPECT_EQ(nameServer("eth0"), "8.8.8.8,8.8.4.4");
  EXPECT_EQ(nameServer("ppp0"), "8.8.8.8,8.8.4.4");

  dns.RestoreDnsAtDisconnect();
  EXPECT_EQ(ctx.dnsState, "1");
  EXPECT_EQ(nameServer("eth0"), "202.96.128.86,202.96.134.33");
  EXPECT_EQ(nameServer("ppp0"), "8.8.8.8,8.8.4.4");  // the tunnel's value is not touched
}

TEST_F(DnsManagerTest, ADhcpComputerGetsItsStaticValueEmptiedAgain) {
  net.dns.declare("eth0", {"", "192.168.1.1"});
  dns.RecordLocalDns();
  EXPECT_EQ(dns.localDnsList(), "192.168.1.1");
  EXPECT_EQ(dns.localDnsSource(), "3");
  connectWith("8.8.8.8,8.8.4.4");
  EXPECT_EQ(nameServer("eth0"), "8.8.8.8,8.8.4.4");
  dns.RestoreDnsAtDisconnect();
  EXPECT_EQ(nameServer("eth0"), "");
  EXPECT_EQ(ctx.dnsState, "1");
}

// Choosing the computer's own servers leaves dnsState at "1", and neither connect nor disconnect
// writes anything.
TEST_F(DnsManagerTest, TheComputersOwnServersChosenWritesNothing) {
  net.dns.declare("eth0", {"", "192.168.1.1"});
  dns.RecordLocalDns();
  connectWith("");
  EXPECT_EQ(ctx.dnsState, "1");
  EXPECT_EQ(net.dns.writeCount(), 0);
  dns.RestoreDnsAtDisconnect();
  EXPECT_EQ(net.dns.writeCount(), 0);
}

TEST_F(DnsManagerTest, NoAdapterBehindTheGatewayRecordsNothing) {
  // The adapter at index 2 is gone while a default route still points at interface 2, so nothing
  // can be recorded. The state still moves to "2" with zero writes.
  net.ip.removeAdapter(2);
  net.ip.addRoute(test::Route("0.0.0.0", "0.0.0.0", "192.168.1.1", 2));
  dns.RecordLocalDns();
  EXPECT_EQ(dns.localInterfaceName(), "");
  EXPECT_EQ(dns.localDnsList(), "");
  connectWith("8.8.8.8,8.8.4.4");
  EXPECT_EQ(net.dns.writeCount(), 0);
  EXPECT_EQ(ctx.dnsState, "2");
}

TEST_F(DnsManagerTest, TheTunnelIsFoundBySubstringOfItsAddress) {
  const struct {
    const char* adapterAddress;
    const char* clientAddress;
    bool written;
  } cases[] = {
      {"10.0.0.15", "10.0.0.1", true},  // substring match
      {"10.0.0.1", "10.0.0.1", true},
      {"10.0.0.2", "10.0.0.1", false},
      {"10.0.0.2", "", false},  // an unknown client address matches no adapter
  };
  for (const auto& c : cases) {
    // Each case builds its own world, so a write from an earlier row cannot make has_value true.
    test::SimNet n;
    ClientContext cx;
    DnsManager d{cx, n.ip, n.dns, nullptr};
    n.addTunnel(c.adapterAddress);
    d.SetTunnelNameServer("8.8.8.8,8.8.4.4", c.clientAddress);
    EXPECT_EQ(cx.dnsState, "2");
    EXPECT_EQ(n.dns.settings("ppp0").has_value(), c.written) << c.adapterAddress << " " << c.clientAddress;
  }
}

// Restoring from settings puts back the recorded static list and also clears the client's chosen
// list.
TEST_F(DnsManagerTest, RestoreFromSettingsPutsTheRecordedValueBackAndEmptiesTheChoice) {
  net.dns.declare("eth0", {"202.96.128.86,202.96.134.33", ""});
  dns.RecordLocalDns();
  connectWith("223.5.5.5,223.6.6.6");
  dns.RestoreDnsFromSettings();
  EXPECT_EQ(nameServer("eth0"), "202.96.128.86,202.96.134.33");
  EXPECT_EQ(ctx.chosenDnsList, "");
}

TEST_F(DnsManagerTest, AShowWhileConnectedKeepsTheRecordedServers) {
  net.dns.declare("eth0", {"", "192.168.1.1"});
  dns.RecordLocalDns();
  connectWith("8.8.8.8,8.8.4.4");
  // The main window is shown again: the show sequence records and sets the state to "1".
  dns.RecordLocalDns();
  ctx.dnsState = "1";
  EXPECT_EQ(dns.localDnsList(), "192.168.1.1");
  EXPECT_EQ(dns.localDnsSource(), "3");
  dns.RestoreDnsAtDisconnect();
  EXPECT_EQ(nameServer("eth0"), "");
}

// Each language picks the failure text shown on the label. The log and the error stream are handed
// to the manager so both can be read back.
TEST(DnsManagerRefusal, ARefusedWriteIsLoggedAndShownEachTimeToldOnceAndNeverJournalled) {
  const struct {
    int uiLanguage;
    const char* status;
  } cases[] = {{1, "DNS服务器设置失败"}, {2, "The DNS servers could not be set"}};
  for (const auto& c : cases) {
    ClientContext ctx;
    ctx.uiLanguage = c.uiLanguage;
    test::SimNet net;
    test::TempDir dir;
    NetworkJournal journal(dir.path + "/journal");
    MemoryLog log;
    std::ostringstream errors;
    Label status{"连接成功"};
    DnsManager dns{ctx, net.ip, net.dns, &journal, log, errors};
    dns.statuslabel = &status;
    net.dns.declare("eth0", {"", "192.168.1.1"});
    net.addTunnel();
    dns.RecordLocalDns();
    const auto connect = [&] {
      ctx.dnsState = "1";
      ctx.chosenDnsList = "8.8.8.8,8.8.4.4";
      dns.ApplyChosenDns("10.8.0.2");
    };

    // From here every write fails. eth0 and ppp0 each fail, so one connection gives two log lines.
    net.dns.refuseWrites("read-only file system");
    connect();
    EXPECT_EQ(status.text, c.status);
    EXPECT_EQ(status.color, colors::kRed);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"writing DNS servers 8.8.8.8,8.8.4.4 for eth0: read-only file system (sim)",
                                        "writing DNS servers 8.8.8.8,8.8.4.4 for ppp0: read-only file system (sim)"}));
    EXPECT_FALSE(dns.written());
    // Writes are allowed again for the restore, and the next connection refuses them once more.
    net.dns.refuseWrites("");
    dns.RestoreDnsAtDisconnect();
    net.dns.refuseWrites("read-only file system");
    status.text = "连接成功";
    connect();  // the next connection: shown and logged again, told once only
    EXPECT_EQ(status.text, c.status);
    // The second connection adds two more lines to the log, four in all, but the error stream
    // still holds only the first refusal.
    EXPECT_EQ(log.lines().size(), 4u);
    EXPECT_EQ(errors.str(), "writing DNS servers 8.8.8.8,8.8.4.4 for eth0: read-only file system (sim)\n");
    // Nothing was written, so nothing is journalled for a later start to undo.
    EXPECT_TRUE(journal.pending().empty());
    net.dns.refuseWrites("");
    dns.RestoreDnsAtDisconnect();

    // Writes work again: journalled once made, and a later refusal is told again.
    connect();
    // After a successful connection the journal holds two entries, and the first carries the
    // written list.
    EXPECT_EQ(journal.pending().size(), 2u);
    EXPECT_EQ(journal.pending()[0].written, "8.8.8.8,8.8.4.4");
    // The restore now fails, so the entries stay, the label shows the put-back text, and the error
    // stream tells this new failure because writes had succeeded in between.
    net.dns.refuseWrites("gone");
    dns.RestoreDnsAtDisconnect();
    EXPECT_EQ(journal.pending().size(), 2u) << "servers not put back stay journalled for the next start";
    EXPECT_EQ(status.text, c.uiLanguage == 2 ? "The DNS servers could not be put back" : "DNS服务器未能恢复");
    EXPECT_EQ(errors.str(),
              "writing DNS servers 8.8.8.8,8.8.4.4 for eth0: read-only file system (sim)\n"
              "putting back the DNS servers of eth0: gone (sim)\n");
  }
}

// The dialog table has six rows. ChosenDnsList maps "1" to the empty list and "2" to "5" to fixed
// pairs whatever the second argument is. For "6" the result comes from the given manual value.
TEST(DnsChoices, TheTableOfTheSettingsDialog) {
  ASSERT_EQ(DnsChoices().size(), 6u);
  EXPECT_EQ(DnsChoices()[3].chinese, "设置为OpenDNS(208.67.222.222,208.67.220.220)");
  EXPECT_EQ(ChosenDnsList("1", "x"), "");
  EXPECT_EQ(ChosenDnsList("2", "x"), "8.8.8.8,8.8.4.4");
  EXPECT_EQ(ChosenDnsList("3", "x"), "223.5.5.5,223.6.6.6");
  EXPECT_EQ(ChosenDnsList("4", "x"), "208.67.222.222,208.67.220.220");
  EXPECT_EQ(ChosenDnsList("5", "x"), "114.114.114.119,114.114.115.119");
  EXPECT_EQ(ChosenDnsList("6", kManualDnsDefault), "202.96.128.86,202.96.134.33");
}

}  // namespace
}  // namespace varonel
