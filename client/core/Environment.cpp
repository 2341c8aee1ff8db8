#include "client/core/Environment.h"

#include "platform/Registry.h"
#include "platform/SystemInfo.h"

namespace varonel {

namespace {
constexpr const char* kBrowserKey = "Software\\Microsoft\\Internet Explorer";
constexpr const char* kEmulationKey =
    "SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION";
constexpr const char* kEmulationKey64 =
    "SOFTWARE\\Wow6432Node\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION";
}  // namespace

bool IsWow64(const SystemInfo& sys) { return sys.is64BitOs(); }

std::string IeVersion(const Registry& reg, const SystemInfo& sys) {
  if (auto v = reg.readString(Hive::LocalMachine, kBrowserKey, "svcVersion")) return *v;
  if (auto v = reg.readString(Hive::LocalMachine, kBrowserKey, "Version")) return *v;
  return sys.browserVersion();
}

int MajorVersion(const std::string& version) {
  const std::string head = version.substr(0, version.find('.'));
  if (head.empty() || head.size() > 6) return 0;
  int n = 0;
  for (char c : head) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

unsigned SetBrowserEmulation(Registry& reg, const SystemInfo& sys) {
  const std::string key = IsWow64(sys) ? kEmulationKey64 : kEmulationKey;
  if (!reg.openKey(Hive::LocalMachine, key, true)) return 0;
  const int major = MajorVersion(IeVersion(reg, sys));
  // An unreadable version (0) changes nothing.
  unsigned value = 0;
  if (major >= 1 && major <= 7) value = 7000;
  if (major >= 8 && major <= 11) value = static_cast<unsigned>(major) * 1000;
  if (value == 0) return 0;
  return reg.writeInteger(Hive::LocalMachine, key, sys.executableName(), value) ? value : 0;
}

std::string OsProductName(const SystemInfo& sys) { return sys.productName() + (IsWow64(sys) ? " (64)" : " (32)"); }

}  // namespace varonel
