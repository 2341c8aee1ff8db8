#pragma once

#include <optional>
#include <string>
#include <vector>

namespace varonel {

// The hosts built into the client (host:port). A release build sets them with CMake options; the fronts take
// overrides from --seed-host style flags.
struct HostConfig {
  std::string seedHost;
  std::string backupSeedHost;
  std::string passwordHost;
  std::string updateHost;
  std::string accountHost;
  std::string gameHost;
  std::string payHost;  // the payment provider the payment library reaches

  static HostConfig builtIn();
};

struct HostOverrideResult {
  std::vector<std::string> rest;  // arguments that are not host flags, in order
  std::string error;              // empty when every host flag was well formed
};

// Normalises "host" or "host:port" (port 1-65535) to "host:port", using defaultPort when none is given.
std::optional<std::string> NormaliseHostPort(const std::string& value, int defaultPort);

// Applies --seed-host, --backup-seed-host, --password-host, --update-host, --account-host, --game-host and --pay-host
// (as "--flag VALUE" or "--flag=VALUE") to hosts; returns the other arguments.
HostOverrideResult ApplyHostOverrides(HostConfig& hosts, const std::vector<std::string>& args);

}  // namespace varonel
