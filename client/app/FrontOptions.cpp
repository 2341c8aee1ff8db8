#include "client/app/FrontOptions.h"

#include "client/api/CodePage.h"

namespace varonel {

namespace {

constexpr int kMaxTimeScale = 1000;

bool given(const std::vector<std::string>& args, const std::string& flag) {
  for (const auto& a : args) {
    if (a == flag || a.rfind(flag + "=", 0) == 0) return true;
  }
  return false;
}

// A whole number from 1 to kMaxTimeScale, digits only.
bool readTimeScale(const std::string& text, int& out) {
  if (text.empty() || text.size() > 4) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > kMaxTimeScale) return false;
  out = v;
  return true;
}

}  // namespace

FrontOptions ParseFrontOptions(const std::vector<std::string>& args) {
  FrontOptions o;
  std::string timeScale;
  auto hostResult = ApplyHostOverrides(o.hosts, args);
  o.error = hostResult.error;
  const auto& a = hostResult.rest;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto value = [&](const std::string& flag, std::string& out) {
      if (a[i] == flag) {
        if (i + 1 >= a.size()) {
          if (o.error.empty()) o.error = flag + " needs a value";
          return true;
        }
        out = a[++i];
        return true;
      }
      if (a[i].rfind(flag + "=", 0) == 0) {
        out = a[i].substr(flag.size() + 1);
        return true;
      }
      return false;
    };
    if (value("--platform", o.platform) || value("--state-dir", o.stateDir) || value("--code-page", o.codePage) ||
        value("--dial", o.dial) || value("--sim-network", o.simNetwork) || value("--time-scale", timeScale) ||
        value("--netd", o.netd)) {
      continue;
    }
    if (a[i] == "--verbose") {
      o.verbose = true;
      continue;
    }
    o.rest.push_back(a[i]);
  }
  if (o.error.empty() && o.platform != "linux" && o.platform != "sim") {
    o.error = "--platform takes linux or sim, not \"" + o.platform + "\"";
  }
  if (o.error.empty() && !o.dial.empty() && o.dial != "pppd" && o.dial != "tun" && o.dial != "sim") {
    o.error = "--dial takes pppd, tun or sim, not \"" + o.dial + "\"";
  }
  if (o.error.empty() && given(args, "--netd") && (o.platform != "linux" || o.netd.empty())) {
    o.error = o.netd.empty() ? "--netd needs the helper's socket" : "--netd goes with the linux platform only";
  }
  if (o.error.empty() && !CodePage::supported(o.codePage)) o.error = "unknown code page \"" + o.codePage + "\"";
  if (o.error.empty() && given(args, "--time-scale")) {
    int scale = 1;
    if (!readTimeScale(timeScale, scale)) {
      o.error = "--time-scale takes a whole number from 1 to " + std::to_string(kMaxTimeScale) + ", not \"" +
                timeScale + "\"";
    } else if (!given(args, "--seed-host")) {
      o.error = "--time-scale is for checks against a development service: it needs --seed-host";
    } else {
      o.timeScale = scale;
    }
  }
  return o;
}

}  // namespace varonel
