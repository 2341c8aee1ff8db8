#pragma once

#include "base/EventLoop.h"
#include "base/Log.h"
#include "base/TaskRunner.h"
#include "client/api/HttpClient.h"
#include "client/core/ClientContext.h"
#include "client/core/HostConfig.h"
#include "client/core/Prompts.h"
#include "client/core/Random.h"
#include "client/core/Windows.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/SystemInfo.h"

namespace varonel {

// Everything the client's logic reaches the world through, handed to every window's logic.
struct Services {
  ClientContext& ctx;
  EventLoop& loop;
  Registry& registry;
  HttpClient& http;
  Shell& shell;
  Prompts& prompts;
  Windows& windows;
  SystemInfo& system;
  TaskRunner& workers;
  Random& random;
  HostConfig hosts;
  Log& log = DefaultLog();
};

}  // namespace varonel
