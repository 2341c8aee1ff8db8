#include "client/app/FrontOptions.h"

#include "client/api/CodePage.h"

namespace varonel {

FrontOptions ParseFrontOptions(const std::vector<std::string>& args) {
  FrontOptions o;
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
        value("--dial", o.dial) || value("--sim-network", o.simNetwork)) {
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
  if (o.error.empty() && !CodePage::supported(o.codePage)) o.error = "unknown code page \"" + o.codePage + "\"";
  return o;
}

}  // namespace varonel
