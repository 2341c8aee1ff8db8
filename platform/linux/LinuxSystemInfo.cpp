#include "platform/linux/LinuxSystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace varonel {
namespace {
std::string localeName() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* v = std::getenv(var); v && *v) return v;
  }
  return "C";
}

std::string unquote(std::string v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) ++i;
    out.push_back(v[i]);
  }
  return out;
}
}  // namespace

LinuxSystemInfo::LinuxSystemInfo(std::string osReleasePath, std::string routeTablePath, std::string netClassPath)
    : m_osReleasePath(std::move(osReleasePath)),
      m_routeTablePath(std::move(routeTablePath)),
      m_netClassPath(std::move(netClassPath)) {}

bool LinuxSystemInfo::is64BitOs() const {
  utsname u{};
  if (::uname(&u) != 0) return sizeof(void*) == 8;
  const std::string m = u.machine;
  return m == "x86_64" || m == "aarch64" || m == "ppc64le" || m == "ppc64" || m == "s390x" || m == "riscv64" ||
         m == "loongarch64" || m == "mips64" || m == "sparc64";
}

std::string LinuxSystemInfo::productNameFromOsRelease(const std::string& text) {
  std::istringstream in(text);
  std::string line, pretty, name, version;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos || line[0] == '#') continue;
    const std::string key = line.substr(0, eq);
    const std::string value = unquote(line.substr(eq + 1));
    if (key == "PRETTY_NAME") pretty = value;
    if (key == "NAME") name = value;
    if (key == "VERSION") version = value;
  }
  if (!pretty.empty()) return pretty;
  if (!name.empty() && !version.empty()) return name + " " + version;
  return name;
}

std::string LinuxSystemInfo::productName() const {
  std::ifstream in(m_osReleasePath);
  if (!in) return {};
  std::stringstream ss;
  ss << in.rdbuf();
  return productNameFromOsRelease(ss.str());
}

std::string LinuxSystemInfo::computerName() const {
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

std::string LinuxSystemInfo::defaultRouteInterface(const std::string& routeTable) {
  constexpr unsigned long kRouteUp = 0x1;  // RTF_UP
  std::istringstream in(routeTable);
  std::string line, best;
  unsigned long bestMetric = 0;
  std::getline(in, line);  // the column names
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string iface, destination, gateway, flags, refCnt, use, metric, mask;
    if (!(row >> iface >> destination >> gateway >> flags >> refCnt >> use >> metric >> mask)) continue;
    char* end = nullptr;
    const unsigned long dest = std::strtoul(destination.c_str(), &end, 16);
    if (*end) continue;
    const unsigned long bits = std::strtoul(mask.c_str(), &end, 16);
    if (*end) continue;
    const unsigned long f = std::strtoul(flags.c_str(), &end, 16);
    if (*end) continue;
    const unsigned long m = std::strtoul(metric.c_str(), &end, 10);
    if (*end) continue;
    if (dest != 0 || bits != 0 || !(f & kRouteUp)) continue;
    if (best.empty() || m < bestMetric) {
      best = iface;
      bestMetric = m;
    }
  }
  return best;
}

std::string LinuxSystemInfo::macFromAddressFile(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string t = text;
  while (!t.empty() && (t.back() == '\n' || t.back() == ' ' || t.back() == '\r'))
    t.pop_back();
  // "xx:xx:xx:xx:xx:xx": 17 characters, a colon after each byte but the last.
  if (t.size() != 17) return {};
  std::string out;
  bool allZero = true;
  for (std::size_t i = 0; i < 17; i += 3) {
    if (i + 2 < 17 && t[i + 2] != ':') return {};
    int byte = 0;
    for (std::size_t k = i; k < i + 2; ++k) {
      const char c = t[k];
      int v = 0;
      if (c >= '0' && c <= '9') {
        v = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
      } else {
        return {};
      }
      byte = byte * 16 + v;
    }
    allZero = allZero && byte == 0;
    if (!out.empty()) out += '-';
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return allZero ? std::string() : out;
}

std::string LinuxSystemInfo::defaultRouteMac() const {
  std::ifstream routes(m_routeTablePath);
  if (!routes) return {};
  std::stringstream table;
  table << routes.rdbuf();
  const std::string iface = defaultRouteInterface(table.str());
  // An interface name never holds a "/"; a table that says otherwise is not followed out of the folder.
  if (iface.empty() || iface.find('/') != std::string::npos || iface == "." || iface == "..") return {};
  std::ifstream address(m_netClassPath + "/" + iface + "/address");
  if (!address) return {};
  std::stringstream text;
  text << address.rdbuf();
  return macFromAddressFile(text.str());
}

std::string LinuxSystemInfo::userSid() const {
  return "S-1-22-1-" + std::to_string(::getuid());
}

std::string LinuxSystemInfo::countryCode() const {
  const std::string l = localeName();
  const auto us = l.find('_');
  if (us == std::string::npos || us + 3 > l.size()) return {};
  return l.substr(us + 1, 2);
}

int LinuxSystemInfo::defaultLanguageId() const {
  return LanguageIdFromLocale(localeName());
}

std::string LinuxSystemInfo::browserVersion() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_browserVersion;
}

void LinuxSystemInfo::setBrowserVersion(std::string version) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_browserVersion = std::move(version);
}

std::string LinuxSystemInfo::executableName() const {
  char buf[PATH_MAX + 1] = {};
  const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return "dravik";
  std::string path(buf, static_cast<std::size_t>(n));
  return path.substr(path.rfind('/') + 1);
}

}  // namespace varonel
