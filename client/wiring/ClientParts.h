#pragma once

#include <memory>
#include <string>

#include "client/app/FrontOptions.h"
#include "client/core/MainFrame.h"
#include "client/core/Services.h"
#include "client/lines/window/LatencyTester.h"
#include "client/lines/window/LinesWindow.h"
#include "client/netcfg/Netcfg.h"
#include "client/vpn/VpnWindow.h"
#include "platform/IpHelperBackends.h"
#include "platform/Pinger.h"
#include "platform/Processes.h"
#include "platform/Ras.h"
#include "platform/Services.h"

namespace varonel {

class SimIpHelper;
// Gives the sim network an interface carrying a tunnel's client address (once per address).
void AddSimTunnel(SimIpHelper& ip, const std::string& address);

// The subsystems of the main window and the platform facilities they work through, built for one front from its
// options and put into the main window's steps. Both fronts use it, so they run the same client.
class ClientParts {
 public:
  // error is set (and the parts left incomplete) when a backend cannot be made, e.g. an unreadable sim network.
  ClientParts(Services& services, MainFrame& main, const FrontOptions& options, std::string& error);
  ~ClientParts();

  std::unique_ptr<LinesWindow> lines;
  std::unique_ptr<Pinger> pinger;
  std::unique_ptr<LatencyTester> latency;
  IpHelperBackends net;
  std::unique_ptr<NetworkJournal> journal;
  std::unique_ptr<Netcfg> netcfg;
  std::unique_ptr<Ras> ras;
  std::unique_ptr<Processes> processes;
  std::unique_ptr<ServiceControl> serviceControl;
  std::unique_ptr<VpnWindow> vpn;
};

}  // namespace varonel
