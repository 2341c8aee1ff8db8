#include <gtest/gtest.h>

#include <set>

#include "platform/RasEntryJson.h"
#include "platform/RasError.h"
#include "tests/ras/RasTestEntries.h"

namespace varonel {
namespace {

TEST(RasEntry, DefaultsAreTheDocumentedStartingValues) {
  RasEntry e;
  EXPECT_EQ(e.dwfOptions, 0u);
  EXPECT_EQ(e.dwfOptions2, 0u);
  EXPECT_EQ(e.dwDialMode, RASEDM_DialAll);
  EXPECT_EQ(e.dwIdleDisconnectSeconds, 0xFFFFFFFFu);
  EXPECT_EQ(e.dwCustomAuthKey, 0u);
  EXPECT_EQ(e.dwFrameSize, 0u);
  EXPECT_EQ(e.dwRedialCount, 0u);
  EXPECT_EQ(e.dwSubEntries, 0u);
  EXPECT_TRUE(e.ipaddr.isZero() && e.ipaddrDns.isZero() && e.ipaddrDnsAlt.isZero() && e.ipaddrWins.isZero() &&
              e.ipaddrWinsAlt.isZero());
  EXPECT_TRUE(e.szAreaCode.empty() && e.szScript.empty() && e.szAutodialDll.empty() && e.szAutodialFunc.empty() &&
              e.szX25Address.empty() && e.szDnsSuffix.empty() && e.szPrerequisiteEntry.empty() &&
              e.szCustomDialDll.empty());
}

TEST(RasEntry, ConstantsKeepTheirValues) {
  EXPECT_EQ(RASET_Vpn, 2u);
  EXPECT_EQ(VS_PptpFirst, 2u);
  EXPECT_EQ(VS_L2tpOnly, 3u);
  EXPECT_EQ(ET_Optional, 3u);
  EXPECT_EQ(RASCS_Connected, 0x2000u);
  EXPECT_EQ(RASCS_Disconnected, 0x2001u);
  // The option bits are distinct single bits.
  const std::uint32_t bits[] = {
      RASEO_IpHeaderCompression,   RASEO_RemoteDefaultGateway, RASEO_SwCompression, RASEO_RequireEncryptedPw,
      RASEO_RequireDataEncryption, RASEO_PromoteAlternates,    RASEO_RequirePAP,    RASEO_Custom,
      RASEO_PreviewPhoneNumber,    RASEO_PreviewUserPw,        RASEO_RequireCHAP,   RASEO_RequireMsCHAP,
      RASEO_RequireMsCHAP2};
  std::uint32_t all = 0;
  for (auto b : bits) {
    EXPECT_EQ(b & (b - 1), 0u) << b;
    EXPECT_EQ(all & b, 0u) << b;
    all |= b;
  }
}

TEST(RasEntry, JsonKeepsEveryFieldOfBothModes) {
  for (bool modeTwo : {false, true}) {
    RasEntry e = test::ClientEntry("vpn.example.test", modeTwo, modeTwo);
    RasIpAddr::parse("10.1.2.3", e.ipaddrDns);
    e.szScript = "s";
    e.dwRedialPause = 7;
    nlohmann::json j = RasEntryToJson(e);
    EXPECT_EQ(j["szDeviceName"], modeTwo ? "WAN Miniport (L2TP)" : "WAN Miniport (PPTP)");
    EXPECT_EQ(j["dwVpnStrategy"], modeTwo ? VS_L2tpOnly : VS_PptpFirst);
    EXPECT_EQ(j["ipaddrDns"], "10.1.2.3");
    EXPECT_EQ(j["dwIdleDisconnectSeconds"], 0xFFFFFFFFu);
    RasEntry back;
    ASSERT_TRUE(RasEntryFromJson(j, back));
    EXPECT_EQ(back, e);
  }
}

TEST(RasEntry, JsonRejectsWrongTypesAndKeepsDefaultsForMissingMembers) {
  RasEntry out;
  EXPECT_FALSE(RasEntryFromJson(nlohmann::json::array(), out));
  EXPECT_FALSE(RasEntryFromJson({{"dwType", "2"}}, out));
  EXPECT_FALSE(RasEntryFromJson({{"ipaddr", "1.2.3"}}, out));
  EXPECT_FALSE(RasEntryFromJson({{"szDeviceType", 5}}, out));
  ASSERT_TRUE(RasEntryFromJson({{"dwType", 2}}, out));
  EXPECT_EQ(out.dwType, 2u);
  EXPECT_EQ(out.dwDialMode, RASEDM_DialAll);
}

TEST(RasEntry, IpAddressParsing) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"0.0.0.0", true},    {"255.255.255.255", true}, {"10.8.0.2", true},  {"256.1.1.1", false}, {"1.2.3", false},
      {"1.2.3.4.5", false}, {"1.2.3.4x", false},       {" 1.2.3.4", false}, {"-1.2.3.4", false},  {"", false}};
  for (const auto& c : cases) {
    RasIpAddr a;
    EXPECT_EQ(RasIpAddr::parse(c.text, a), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(a.toString(), c.text);
    }
  }
}

TEST(RasEntry, EntryNames) {
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {{"0105930123", true},
               {"my entry", true},
               {"", false},
               {".hidden", false},
               {" lead", false},
               {"a/b", false},
               {"a\\b", false},
               {"tab\there", false},
               {std::string(256, 'x'), true},
               {std::string(257, 'x'), false}};
  for (const auto& c : cases)
    EXPECT_EQ(IsValidRasEntryName(c.name), c.valid) << c.name;
}

TEST(RasError, EveryCodeTheClientShowsHasItsOwnText) {
  const std::uint32_t shown[] = {601, 619, 623, 629, 631, 633, 651, 678, 691, 718, 720,
                                 721, 734, 736, 741, 742, 756, 769, 789, 800, 868, 930};
  std::set<std::string> texts;
  for (auto code : shown) {
    std::string t = RasErrorText(code);
    EXPECT_EQ(t.find(std::to_string(code)), std::string::npos) << code << " falls back to the generic text";
    EXPECT_TRUE(texts.insert(t).second) << code << " shares its text";
  }
  EXPECT_NE(RasErrorText(12345).find("12345"), std::string::npos);
}

}  // namespace
}  // namespace varonel
