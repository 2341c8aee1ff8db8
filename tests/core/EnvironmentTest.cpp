/*
 * Checks the environment helpers against an in-memory registry and a simulated system description.
 * It covers the browser emulation value derived from the browser version, the key picked by system
 * bitness, where the browser version is read from, the product name with its bitness suffix, and
 * the language id taken from a locale.
 */
#include <gtest/gtest.h>

#include "client/core/Environment.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/sim/MemoryRegistry.h"
#include "platform/sim/SimSystemInfo.h"

namespace varonel {
namespace {

// Both keys live under the local machine hive; kEmu64 is the one written when the simulated system
// is 64-bit.
constexpr const char* kEmu = "SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION";
constexpr const char* kEmu64 =
    "SOFTWARE\\Wow6432Node\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION";

TEST(Environment, BrowserEmulationTable) {
  struct Case {
    std::string version;
    unsigned written;
  };
  // Majors 6 and 7 both give 7000, and 8 to 11 give their major times 1000. A major of 12 or more,
  // an empty string and a version with no leading number write nothing, and the call returns 0.
  for (const auto& c : {Case{"6.0.2900", 7000}, Case{"7.0", 7000}, Case{"8.0.7601", 8000}, Case{"9.0", 9000},
                        Case{"10.0.9200", 10000}, Case{"11.0.19041", 11000}, Case{"12.0", 0},
                        Case{"108.0.5359.220", 0}, Case{"", 0}, Case{"x.1", 0}}) {
    MemoryRegistry reg;
    SimSystemInfo sys;
    // os64 is cleared so the value goes to kEmu rather than kEmu64.
    sys.os64 = false;
    sys.browser = c.version;
    EXPECT_EQ(SetBrowserEmulation(reg, sys), c.written) << c.version;
    auto v = reg.readInteger(Hive::LocalMachine, kEmu, "dravik");
    EXPECT_EQ(v.value_or(0), c.written) << c.version;
    EXPECT_TRUE(reg.keyExists(Hive::LocalMachine, kEmu));  // the key is created whatever the version
  }
}

TEST(Environment, SixtyFourBitSystemsUseTheWow6432Key) {
  MemoryRegistry reg;
  // os64 is left as constructed here, and the value lands under kEmu64, so the simulated system
  // counts as 64-bit by default.
  SimSystemInfo sys;
  sys.browser = "9.0";
  ASSERT_EQ(SetBrowserEmulation(reg, sys), 9000u);
  EXPECT_EQ(reg.readInteger(Hive::LocalMachine, kEmu64, "dravik").value_or(0), 9000u);
  EXPECT_FALSE(reg.valueExists(Hive::LocalMachine, kEmu, "dravik"));
}

TEST(Environment, IeVersionPrefersTheRegistryValues) {
  MemoryRegistry reg;
  SimSystemInfo sys;
  sys.browser = "108.0.1";
  EXPECT_EQ(IeVersion(reg, sys), "108.0.1");
  // svcVersion wins over Version, which wins over the system's browser string. MajorVersion gives
  // 0 when the text has no leading number.
  reg.createKey(Hive::LocalMachine, "Software\\Microsoft\\Internet Explorer");
  reg.writeString(Hive::LocalMachine, "Software\\Microsoft\\Internet Explorer", "Version", "9.11.1");
  EXPECT_EQ(IeVersion(reg, sys), "9.11.1");
  reg.writeString(Hive::LocalMachine, "SOFTWARE\\MICROSOFT\\Internet Explorer", "svcVersion", "11.0.5");
  EXPECT_EQ(IeVersion(reg, sys), "11.0.5");
  EXPECT_EQ(MajorVersion("11.0.5"), 11);
  EXPECT_EQ(MajorVersion("abc"), 0);
}

TEST(Environment, OsProductName) {
  SimSystemInfo sys;
  sys.product = "Debian GNU/Linux 12 (bookworm)";
  // The suffix comes from os64 and follows a space even when the product name is empty.
  EXPECT_EQ(OsProductName(sys), "Debian GNU/Linux 12 (bookworm) (64)");
  sys.os64 = false;
  sys.product = "";
  EXPECT_EQ(OsProductName(sys), " (32)");
  // PRETTY_NAME is used when present; without it, NAME and VERSION are joined with a space.
  EXPECT_EQ(LinuxSystemInfo::productNameFromOsRelease("NAME=\"Debian GNU/Linux\"\nVERSION=\"12 (bookworm)\"\n"
                                                      "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(LinuxSystemInfo::productNameFromOsRelease("NAME=Arch\nVERSION=rolling\n"), "Arch rolling");
}

TEST(Environment, LanguageIdFromLocale) {
  EXPECT_EQ(LanguageIdFromLocale("zh_CN.UTF-8"), 0x0804);
  EXPECT_EQ(LanguageIdFromLocale("zh_TW.UTF-8"), 0x0404);
  EXPECT_EQ(LanguageIdFromLocale("en_US.UTF-8"), 0x0409);
  // C.UTF-8 falls back to the same id as en_US, while an unknown locale yields 0.
  EXPECT_EQ(LanguageIdFromLocale("C.UTF-8"), 0x0409);
  EXPECT_EQ(LanguageIdFromLocale("xx_YY"), 0);
}

}  // namespace
}  // namespace varonel
