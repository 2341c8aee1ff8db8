#pragma once

#include <memory>

#include "base/ManualEventLoop.h"
#include "client/app/MainWindow.h"
#include "client/core/Services.h"
#include "platform/sim/MemoryRegistry.h"
#include "platform/sim/RecordingShell.h"
#include "platform/sim/SimSystemInfo.h"
#include "tests/support/FakeHttpClient.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/ScriptedWindows.h"

namespace varonel::test {

// The client's world in virtual time, with fakes for everything outside.
struct ClientHarness {
  ClientContext ctx;
  ManualEventLoop loop;
  MemoryRegistry registry;
  FakeHttpClient fakeHttp;
  HttpClient* http = &fakeHttp;  // point it at a real transport for end-to-end tests
  RecordingShell shell;
  RecordingPrompts prompts;
  ScriptedWindows windows;
  SimSystemInfo system;
  InlineTaskRunner workers;
  ScriptedRandom random;
  HostConfig hosts = HostConfig::builtIn();
  std::vector<int> exitCodes;

  std::unique_ptr<Services> services;
  std::unique_ptr<MainWindow> main;

  ClientHarness() { rebuild(); }

  // Makes the services again, after the test changed the hosts or the transport.
  void rebuild() {
    ctx.applicationTitle = "Varonel加速器专版";
    services = std::make_unique<Services>(
        Services{ctx, loop, registry, *http, shell, prompts, windows, system, workers, random, hosts});
    main = std::make_unique<MainWindow>(*services, [this](int code) { exitCodes.push_back(code); });
  }
};

}  // namespace varonel::test
