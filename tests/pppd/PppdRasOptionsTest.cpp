#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/linux/PppdRasOptions.h"
#include "platform/linux/PppdRasProgress.h"
#include "platform/linux/PppdRasXl2tpd.h"
#include "tests/ras/RasTestEntries.h"

namespace varonel {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (!l.empty() && l[0] != '#') out.push_back(l);
  return out;
}

bool Has(const std::vector<std::string>& lines, const std::string& l) {
  return std::find(lines.begin(), lines.end(), l) != lines.end();
}

PppdRasConfig Config() {
  PppdRasConfig c;
  c.stateDir = "/state";
  return c;
}

// pppd has no optional MPPE: mode one requires 128-bit MPPE whether the entry says "optional" (what the client
// writes), "required" or "strongest", and then refuses every authentication that yields no MPPE keys.
TEST(PppdRasOptions, PeersFileOfTheModeOneEntryRequires128BitMppe) {
  const std::vector<std::string> expected = {
      "pty \"pptp 127.0.0.5 --nolaunchpppd\"",
      "nodetach",
      "file \"/state/0105930123.secrets\"",
      "linkname \"0105930123\"",
      "ipparam \"0105930123\"",
      "noauth",
      "refuse-eap",
      "refuse-pap",
      "refuse-chap",
      "require-mppe-128",
      "nobsdcomp",
      "nodeflate",
      "mtu 1400",
      "mru 1400",
      "nodefaultroute",
      "noipdefault",
      "maxfail 1",
      "lcp-echo-interval 10",
      "lcp-echo-failure 6",
  };
  for (std::uint32_t encryption : {ET_Optional, ET_Require, ET_RequireMax}) {
    RasEntry e = test::ClientEntry("127.0.0.5", false);
    e.dwEncryptionType = encryption;
    EXPECT_EQ(Lines(PppdRasOptions::peersFile(Config(), "0105930123", e)), expected) << "encryption " << encryption;
  }
}

TEST(PppdRasOptions, ModeOneWithoutEncryptionRefusesMppeAndKeepsTheEntrysAuthentication) {
  RasEntry e = test::ClientEntry("127.0.0.5", false);
  e.dwEncryptionType = ET_None;
  const std::vector<std::string> expected = {
      "pty \"pptp 127.0.0.5 --nolaunchpppd\"",
      "nodetach",
      "file \"/state/e.secrets\"",
      "linkname \"e\"",
      "ipparam \"e\"",
      "noauth",
      "refuse-eap",  // the entry allows PAP, CHAP, MS-CHAP and MS-CHAP v2 only
      "nomppe",
      "nobsdcomp",
      "nodeflate",
      "mtu 1400",
      "mru 1400",
      "nodefaultroute",
      "noipdefault",
      "maxfail 1",
      "lcp-echo-interval 10",
      "lcp-echo-failure 6",
  };
  EXPECT_EQ(Lines(PppdRasOptions::peersFile(Config(), "e", e)), expected);
}

// L2TP without IPsec: MPPE only when the entry requires encryption; "optional" (the client's entry) runs without.
TEST(PppdRasOptions, ModeTwoAsksForMppeOnlyWhenTheEntryRequiresIt) {
  struct Case {
    std::uint32_t encryption;
    const char* mppe;
    bool onlyMsChap;
  } cases[] = {
      {ET_Optional, "nomppe", false},
      {ET_None, "nomppe", false},
      {ET_Require, "require-mppe", true},
      {ET_RequireMax, "require-mppe-128", true},
  };
  for (const auto& c : cases) {
    RasEntry e = test::ClientEntry("127.0.0.5", true);
    e.dwEncryptionType = c.encryption;
    const auto lines = Lines(PppdRasOptions::peersFile(Config(), "e", e));
    EXPECT_EQ(PppdRasOptions::mppeOption(e), c.mppe);
    EXPECT_TRUE(Has(lines, c.mppe)) << c.encryption;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("mppe") != l.npos; }),
              1)
        << c.encryption;
    EXPECT_EQ(Has(lines, "refuse-pap"), c.onlyMsChap) << c.encryption;
    EXPECT_EQ(Has(lines, "refuse-chap"), c.onlyMsChap) << c.encryption;
    EXPECT_TRUE(Has(lines, "refuse-eap"));
    EXPECT_FALSE(Has(lines, "refuse-mschap-v2"));
    for (const char* always : {"nobsdcomp", "nodeflate", "mtu 1400", "mru 1400"})
      EXPECT_TRUE(Has(lines, always)) << always;
  }
}

TEST(PppdRasOptions, PeersFileOfTheModeTwoEntryWithTheDefaultGateway) {
  auto lines = Lines(PppdRasOptions::peersFile(Config(), "e2", test::ClientEntry("vpn.test", true, true)));
  EXPECT_TRUE(Has(lines, "logfile \"/state/e2.log\""));
  for (const auto& l : lines) {
    EXPECT_NE(l.rfind("pty", 0), 0u) << "xl2tpd is the transport of mode two";
    EXPECT_NE(l, "nodetach");
    EXPECT_EQ(l.find("usepeerdns"), std::string::npos);
  }
}

// pppd ignores `defaultroute` while another default route exists, and `replacedefaultroute` would take the user's
// route away: with the remote default gateway pppd is asked for no route at all, and the client routes the link.
TEST(PppdRasOptions, TheRemoteDefaultGatewayAsksPppdForNoRoute) {
  for (const bool modeTwo : {false, true}) {
    for (const bool gateway : {false, true}) {
      const auto lines =
          Lines(PppdRasOptions::peersFile(Config(), "e", test::ClientEntry("vpn.test", modeTwo, gateway)));
      EXPECT_EQ(std::count(lines.begin(), lines.end(), "nodefaultroute"), 1) << modeTwo << gateway;
      for (const auto& l : lines) {
        EXPECT_EQ(l.find("defaultroute"), l == "nodefaultroute" ? 2u : std::string::npos) << l;
      }
    }
  }
}

TEST(PppdRasOptions, OptionsFollowTheEntry) {
  struct Case {
    const char* what;
    std::uint32_t clearBits;
    std::uint32_t encryption;
    std::vector<std::string> present;
  } cases[] = {
      {"no encryption", 0, ET_None, {"nomppe"}},
      {"encryption required", 0, ET_Require, {"require-mppe-128"}},
      {"strongest encryption", 0, ET_RequireMax, {"require-mppe-128"}},
      {"no PAP", RASEO_RequirePAP, ET_None, {"refuse-pap"}},
      {"no CHAP", RASEO_RequireCHAP, ET_None, {"refuse-chap"}},
      {"no MS-CHAP", RASEO_RequireMsCHAP, ET_Optional, {"refuse-mschap"}},
      {"no MS-CHAP v2", RASEO_RequireMsCHAP2, ET_Optional, {"refuse-mschap-v2"}},
      {"no header compression", RASEO_IpHeaderCompression, ET_Optional, {"novj"}},
      {"software compression", 0, ET_Optional, {"nobsdcomp", "nodeflate"}},  // the peer's is MPPC: never offered
      {"no software compression", RASEO_SwCompression, ET_Optional, {"nobsdcomp", "nodeflate"}},
  };
  for (const auto& c : cases) {
    RasEntry e = test::ClientEntry("127.0.0.5", false);
    e.dwfOptions &= ~c.clearBits;
    e.dwEncryptionType = c.encryption;
    auto lines = Lines(PppdRasOptions::peersFile(Config(), "e", e));
    for (const auto& p : c.present)
      EXPECT_TRUE(Has(lines, p)) << c.what << ": " << p;
  }
  RasEntry e = test::ClientEntry("127.0.0.5", false);
  e.dwIdleDisconnectSeconds = 300;
  e.dwfOptions |= RASEO_SpecificIpAddr;
  RasIpAddr::parse("10.0.0.9", e.ipaddr);
  auto lines = Lines(PppdRasOptions::peersFile(Config(), "e", e));
  EXPECT_TRUE(Has(lines, "idle 300"));
  EXPECT_TRUE(Has(lines, "10.0.0.9:"));
  EXPECT_FALSE(Has(lines, "noipdefault"));
}

TEST(PppdRasOptions, CommandLinesNameOnlyThePeersFile) {
  PppdRasConfig standard;
  EXPECT_EQ(PppdRasOptions::pppdArguments(standard, "0105930123"),
            (std::vector<std::string>{"pppd", "call", "0105930123"}));
  PppdRasConfig custom;
  custom.peersDir = "/tmp/peers";
  EXPECT_EQ(PppdRasOptions::pppdArguments(custom, "e"), (std::vector<std::string>{"pppd", "file", "/tmp/peers/e"}));
  EXPECT_EQ(PppdRasOptions::xl2tpdConnectCommands(custom, "e", "1.2.3.4"),
            (std::vector<std::string>{"a e lns=1.2.3.4;pppoptfile=/tmp/peers/e;autodial=no;redial=no", "c e"}));
  EXPECT_EQ(PppdRasOptions::xl2tpdHangUpCommands("e"), (std::vector<std::string>{"d e", "r e"}));
  EXPECT_EQ(PppdRasOptions::xl2tpdStatusCommand("e"), "s e");
}

TEST(PppdRasOptions, SecretsAreQuotedForPppd) {
  EXPECT_EQ(PppdRasOptions::secretsFile("vuzuvured03\\alice", "p\"w d"),
            "user \"vuzuvured03\\\\alice\"\npassword \"p\\\"w d\"\n");
  std::string out;
  EXPECT_FALSE(PppdRasOptions::quote("line\nbreak", out));
  // pptp and xl2tpd resolve IPv4 only: an IPv4 address or a host name, nothing else.
  for (const char* bad : {"", "-oProxyCommand", "a b", "a;reboot", "$(id)", "a\"b", "::1", "fe80::1", "a..b", ".a",
                          "a-.b", "1.2.3", "300.1.2.3"})
    EXPECT_FALSE(PppdRasOptions::isSafeServer(bad)) << bad;
  for (const char* good : {"127.0.0.5", "vpn-1.example.test", "localhost", "sh01_ct.example.test", "8vpn.test"})
    EXPECT_TRUE(PppdRasOptions::isSafeServer(good)) << good;
}

TEST(PppdRasOptions, EveryExitStatusHasItsCode) {
  const std::uint32_t expected[] = {
      619,  // 0 ended without a link
      651,  // 1 fatal error
      651,  // 2 options error
      633,  // 3 not run as root
      633,  // 4 no PPP support in the kernel
      631,  // 5 ended by a signal
      633,  // 6 device cannot be locked
      633,  // 7 device cannot be opened
      800,  // 8 connect script failed
      800,  // 9 pty command failed
      720,  // 10 negotiation failed
      930,  // 11 the peer would not authenticate itself
      631,  // 12 idle
      631,  // 13 connect time limit
      651,  // 14 callback
      619,  // 15 peer not answering echo requests
      619,  // 16 hang-up
      651,  // 17 loopback
      800,  // 18 init script failed
      691,  // 19 authentication failed
      619,  // 20 unknown
  };
  for (int code = 0; code <= 20; ++code)
    EXPECT_EQ(PppdRasOptions::exitCodeToRasError(code), expected[code]) << "exit status " << code;
  EXPECT_EQ(PppdRasOptions::exitCodeToRasError(137), 619u);
}

// What pppd's log names decides the error; the coarse exit status (10 for all of these) only when it names nothing.
TEST(PppdRasProgress, TheFailureTheLogNames) {
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"MS-CHAP authentication failed: E=691 Authentication failure", 691},
      {"CHAP authentication failed", 691},
      {"PAP authentication failed", 691},
      {"MPPE required but not available", 742},
      {"MPPE required, but kernel has no support.", 741},
      {"LCP: timeout sending Config-Requests", 619},
      {"Modem hangup", 619},
      {"Connection terminated.", 0},
  };
  for (auto [line, code] : cases) {
    PppdRasProgress p;
    p.feed("Using interface ppp0");
    p.feed("Connect: ppp0 <--> /dev/pts/3");
    p.feed(line);
    p.feed("LCP: timeout sending Config-Requests");  // a later message does not replace the first
    EXPECT_EQ(p.failure(), code == 0 ? 619u : code) << line;
  }
  PppdRasProgress up;
  for (const char* l : {"Using interface ppp0", "local  IP address 10.0.0.2", "remote IP address 10.0.0.1"})
    up.feed(l);
  up.feed("Modem hangup");
  EXPECT_TRUE(up.connected());
  EXPECT_EQ(up.failure(), 0u) << "a drop after the link came up is no dial failure";
}

TEST(PppdRasXl2tpd, RepliesAreReadByTheirNumber) {
  const struct {
    const char* text;
    bool ok;
    int code;
    const char* kept;
  } cases[] = {
      {"00 OK\n", true, 0, "00 OK"},
      {"01 No such tunnel 'e'\n", false, 1, "01 No such tunnel 'e'"},
      {"00 OK\ntunnel e state=established\n", true, 0, "00 OK\ntunnel e state=established"},
      {"garbage", false, -1, "garbage"},
  };
  for (const auto& c : cases) {
    auto r = PppdRasXl2tpd::parseReply(c.text);
    EXPECT_EQ(r.ok(), c.ok) << c.text;
    EXPECT_EQ(r.code, c.code) << c.text;
    EXPECT_EQ(r.text, c.kept);
  }
}

}  // namespace
}  // namespace varonel
