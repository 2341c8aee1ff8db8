#pragma once

#include <string>
#include <vector>

#include "client/core/HostConfig.h"

namespace varonel {

// The options both fronts take.
struct FrontOptions {
  std::string platform = "linux";  // "linux" or "sim"
  HostConfig hosts = HostConfig::builtIn();
  std::string stateDir;          // where the settings live; empty: the default places
  std::string codePage = "GBK";  // code page of the service's bodies
  std::string dial;              // RAS backend: "pppd", "tun" or "sim"; empty: the platform's default
  std::string simNetwork;        // the declared network of the sim and tun dial backends
  std::string netd;              // --netd SOCKET: routes and DNS through the network helper listening there
  bool verbose = false;          // --verbose: the console front prints the failures it carried on after
  // --time-scale N, for checks against a development service: every timer, every wait and the clock the client
  // reads run N times faster. Refused without --seed-host, so it never multiplies traffic to the operator.
  int timeScale = 1;
  std::vector<std::string> rest;  // everything else, in order
  std::string error;              // empty when the options were understood
};

FrontOptions ParseFrontOptions(const std::vector<std::string>& args);

}  // namespace varonel
