#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/linux/PppdRasOptions.h"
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

TEST(PppdRasOptions, PeersFileOfTheModeOneEntry) {
  auto lines = Lines(PppdRasOptions::peersFile(Config(), "0105930123", test::ClientEntry("127.0.0.5", false)));
  const std::vector<std::string> expected = {
      "pty \"pptp 127.0.0.5 --nolaunchpppd\"",
      "nodetach",
      "file \"/state/0105930123.secrets\"",
      "linkname \"0105930123\"",
      "ipparam \"0105930123\"",
      "noauth",
      "refuse-eap",  // the entry allows PAP, CHAP, MS-CHAP and MS-CHAP v2 only
      "nodefaultroute",
      "noipdefault",
      "maxfail 1",
      "lcp-echo-interval 10",
      "lcp-echo-failure 6",
  };
  EXPECT_EQ(lines, expected);  // MPPE optional and both compressions on: nothing refused for them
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
      {"encryption required", 0, ET_Require, {"require-mppe"}},
      {"strongest encryption", 0, ET_RequireMax, {"require-mppe-128"}},
      {"no PAP", RASEO_RequirePAP, ET_Optional, {"refuse-pap"}},
      {"no CHAP", RASEO_RequireCHAP, ET_Optional, {"refuse-chap"}},
      {"no MS-CHAP", RASEO_RequireMsCHAP, ET_Optional, {"refuse-mschap"}},
      {"no MS-CHAP v2", RASEO_RequireMsCHAP2, ET_Optional, {"refuse-mschap-v2"}},
      {"no header compression", RASEO_IpHeaderCompression, ET_Optional, {"novj"}},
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
}

TEST(PppdRasOptions, SecretsAreQuotedForPppd) {
  EXPECT_EQ(PppdRasOptions::secretsFile("vuzuvured03\\alice", "p\"w d"),
            "user \"vuzuvured03\\\\alice\"\npassword \"p\\\"w d\"\n");
  std::string out;
  EXPECT_FALSE(PppdRasOptions::quote("line\nbreak", out));
  for (const char* bad : {"", "-oProxyCommand", "a b", "a;reboot", "$(id)", "a\"b"})
    EXPECT_FALSE(PppdRasOptions::isSafeServer(bad)) << bad;
  for (const char* good : {"127.0.0.5", "vpn-1.example.test", "::1"})
    EXPECT_TRUE(PppdRasOptions::isSafeServer(good));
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

}  // namespace
}  // namespace varonel
