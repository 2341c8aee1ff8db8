#include "client/core/HostConfig.h"

#include <charconv>

#include "client/core/BuildHosts.h"

namespace varonel {

HostConfig HostConfig::builtIn() {
  HostConfig h;
  h.seedHost = VARONEL_BUILD_SEED_HOST;
  h.backupSeedHost = VARONEL_BUILD_BACKUP_SEED_HOST;
  h.passwordHost = VARONEL_BUILD_PASSWORD_HOST;
  h.updateHost = VARONEL_BUILD_UPDATE_HOST;
  h.accountHost = VARONEL_BUILD_ACCOUNT_HOST;
  h.gameHost = VARONEL_BUILD_GAME_HOST;
  h.payHost = VARONEL_BUILD_PAY_HOST;
  return h;
}

std::optional<std::string> NormaliseHostPort(const std::string& value, int defaultPort) {
  if (value.empty()) return std::nullopt;
  for (char c : value) {
    if (c <= ' ' || c == '/' || c == '?' || c == '#' || c == '@' || c == '\\') return std::nullopt;
  }
  const auto colon = value.rfind(':');
  if (colon == std::string::npos) return value + ":" + std::to_string(defaultPort);
  const std::string host = value.substr(0, colon);
  const std::string port = value.substr(colon + 1);
  int p = 0;
  auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
  if (host.empty() || host.find(':') != std::string::npos || ec != std::errc() || ptr != port.data() + port.size() ||
      p < 1 || p > 65535) {
    return std::nullopt;
  }
  return host + ":" + std::to_string(p);
}

HostOverrideResult ApplyHostOverrides(HostConfig& hosts, const std::vector<std::string>& args) {
  struct Flag {
    const char* name;
    std::string HostConfig::*field;
    int defaultPort;
  };
  static const Flag kFlags[] = {
      {"--seed-host", &HostConfig::seedHost, 8000},         {"--backup-seed-host", &HostConfig::backupSeedHost, 7000},
      {"--password-host", &HostConfig::passwordHost, 8000}, {"--update-host", &HostConfig::updateHost, 8000},
      {"--account-host", &HostConfig::accountHost, 8000},   {"--game-host", &HostConfig::gameHost, 8000},
      {"--pay-host", &HostConfig::payHost, 8000},
  };
  HostOverrideResult result;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const Flag* matched = nullptr;
    std::string value;
    bool haveValue = false;
    for (const auto& f : kFlags) {
      const std::string name = f.name;
      if (a == name) {
        matched = &f;
        if (i + 1 < args.size()) {
          value = args[++i];
          haveValue = true;
        }
      } else if (a.rfind(name + "=", 0) == 0) {
        matched = &f;
        value = a.substr(name.size() + 1);
        haveValue = true;
      }
      if (matched) break;
    }
    if (!matched) {
      result.rest.push_back(a);
      continue;
    }
    auto norm = haveValue ? NormaliseHostPort(value, matched->defaultPort) : std::nullopt;
    if (!norm) {
      if (result.error.empty()) {
        result.error = std::string(matched->name) + " needs HOST or HOST:PORT, got \"" + value + "\"";
      }
      continue;
    }
    hosts.*(matched->field) = *norm;
  }
  return result;
}

}  // namespace varonel
