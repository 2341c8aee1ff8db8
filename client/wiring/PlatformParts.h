#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/api/HttpClient.h"
#include "client/app/FrontOptions.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/SystemInfo.h"

namespace varonel {

// The operating-system facilities a front runs the client with, chosen in one place from the options: the
// linux backends, or the sim ones that leave the machine alone.
struct PlatformParts {
  std::unique_ptr<Registry> registry;
  std::vector<std::string> registryProblems;  // a damaged settings file set aside, one sentence each
  std::unique_ptr<SystemInfo> system;
  std::unique_ptr<HttpClient> http;
  std::unique_ptr<Shell> shell;  // nullptr on the sim platform: nothing is opened
};

PlatformParts MakePlatformParts(const FrontOptions& options);

}  // namespace varonel
