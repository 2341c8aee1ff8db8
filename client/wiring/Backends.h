#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/EventLoop.h"
#include "base/Log.h"
#include "client/api/HttpClient.h"
#include "client/app/FrontOptions.h"
#include "client/netcfg/NetworkJournal.h"
#include "platform/IpHelperBackends.h"
#include "platform/Pinger.h"
#include "platform/Processes.h"
#include "platform/Ras.h"
#include "platform/Registry.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "platform/SystemInfo.h"

namespace varonel {

class NetdConnection;
class SimIpHelper;
// Gives the sim network an interface carrying a tunnel's client address (once per address).
void AddSimTunnel(SimIpHelper& ip, const std::string& address);

// The network half of the backends: what the routing and DNS logic and the network commands work through.
struct NetworkBackends {
  IpHelperBackends net;
  std::unique_ptr<NetworkJournal> journal;  // null on the sim platform and through dravik-netd, which keeps its own
  // Through dravik-netd: why the helper cannot be reached, one sentence for the status line and standard error.
  std::string problem;
  // The connection to dravik-netd, shared by every backend that goes through it; null for the direct backends.
  std::shared_ptr<NetdConnection> netd;
  // The dialer brought a tunnel up with this client address. The sim network has no interfaces of its own, so it
  // gets one here; on the machine the dialer's interface is already there and this does nothing.
  std::function<void(const std::string& clientAddress)> tunnelUp;
};

// Every operating-system facility of one run of the client, chosen from the front's options. This is the only place
// that looks at --platform and --dial: the linux backends, or the sim ones that leave the machine alone.
struct Backends {
  std::unique_ptr<Registry> registry;
  std::vector<std::string> registryProblems;  // a damaged settings file set aside, one sentence each
  std::unique_ptr<SystemInfo> system;
  std::unique_ptr<HttpClient> http;
  std::unique_ptr<Shell> shell;  // null on the sim platform: the front says what would be opened
  NetworkBackends network;
  std::unique_ptr<Pinger> pinger;
  std::unique_ptr<Ras> ras;
  std::unique_ptr<Processes> processes;
  std::unique_ptr<ServiceControl> serviceControl;
  std::string error;  // a backend that cannot be made (an unreadable sim network); the rest may be missing
};

// loop must outlive the backends (the dialer posts its notifications to it).
// log receives what the backends carry on after.
Backends MakeBackends(const FrontOptions& options, EventLoop& loop, Log& log = DefaultLog());

// The network backends alone, for the commands that read or restore the machine's network. log receives, once each
// time, why the network helper cannot be reached.
NetworkBackends MakeNetworkBackends(const FrontOptions& options, Log& log = DefaultLog());

// Where the desktop front writes its log: beside the user's settings.
std::string DesktopLogPath(const FrontOptions& options);

// The settings store alone, for the command that prints it.
std::unique_ptr<Registry> MakeRegistry(const FrontOptions& options, std::vector<std::string>* problems = nullptr);

}  // namespace varonel
