#include "client/wiring/Backends.h"

#include <unistd.h>

#include "client/api/CurlHttpClient.h"
#include "platform/PingerFactory.h"
#include "platform/RasFactory.h"
#include "platform/WindowValuesRegistry.h"
#include "platform/linux/FileRegistry.h"
#include "platform/linux/LinuxProcesses.h"
#include "platform/linux/LinuxResolver.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/netd/NetdBackends.h"
#include "platform/netd/NetdConnection.h"
#include "platform/netd/NetdRas.h"
#include "platform/sim/MemoryRegistry.h"
#include "platform/sim/SimIpHelper.h"
#include "platform/sim/SimProcesses.h"
#include "platform/sim/SimServices.h"
#include "platform/sim/SimSystemInfo.h"

namespace varonel {

namespace {

// The remote-access service's parameters key exists wherever the dial layer does; mode two looks for it.
constexpr const char* kRasManParameters = "SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters";

bool isSim(const FrontOptions& options) {
  return options.platform == "sim";
}

}  // namespace

void AddSimTunnel(SimIpHelper& ip, const std::string& address) {
  const auto parsed = ParseIpv4(address);
  if (!parsed) return;
  std::vector<AddressRow> rows;
  ip.getAddressTable(rows);
  for (const auto& a : rows) {
    if (a.address == *parsed) return;
  }
  const std::uint32_t index = 100 + static_cast<std::uint32_t>(rows.size());
  ip.addAdapter(AdapterInfo{"ppp" + std::to_string(index - 100), "sim tunnel", index, "", address, "255.255.255.255",
                            "0.0.0.0", false});
  ip.addAddress(AddressRow{*parsed, index, 0xFFFFFFFFu});
}

std::unique_ptr<Registry> MakeRegistry(const FrontOptions& options, std::vector<std::string>* problems) {
  if (options.stateDir.empty() && isSim(options)) return std::make_unique<MemoryRegistry>();
  auto file = std::make_unique<FileRegistry>(
      options.stateDir.empty()
          ? FileRegistry::defaultPaths()
          : FileRegistry::Paths{options.stateDir + "/user/registry.json", options.stateDir + "/machine/registry.json"});
  if (problems) *problems = file->problems();
  // A desktop user cannot write the machine hive: the values of the client's own windows go to the user's hive.
  if (!isSim(options) && ::geteuid() != 0) return std::make_unique<WindowValuesRegistry>(std::move(file));
  return file;
}

std::string DesktopLogPath(const FrontOptions& options) {
  const std::string userFile =
      options.stateDir.empty() ? FileRegistry::defaultPaths().userFile : options.stateDir + "/user/registry.json";
  const auto slash = userFile.rfind('/');
  return (slash == std::string::npos ? std::string(".") : userFile.substr(0, slash)) + "/dravik.log";
}

NetworkBackends MakeNetworkBackends(const FrontOptions& options, Log& log) {
  NetworkBackends n;
  const bool sim = isSim(options);
  // Not root: the privileged calls go to the network helper, which journals and undoes them itself.
  if (const std::string socket = ChooseNetdSocket(options.netd, sim); !socket.empty()) {
    n.netd = std::make_shared<NetdConnection>(socket, log);
    n.net.ip = std::make_unique<NetdIpHelper>(n.netd);
    n.net.dns = std::make_unique<NetdInterfaceDns>(n.netd);
    n.net.resolver = std::make_unique<LinuxResolver>();
    n.netd->call(nlohmann::json{{"op", "hello"}});
    n.problem = n.netd->problem();
    return n;
  }
  n.net = MakeIpHelperBackends(sim, options.stateDir);
  if (sim) {
    // Only the sim backends are made here for the sim platform, so the cast cannot fail.
    auto* simIp = static_cast<SimIpHelper*>(n.net.ip.get());
    n.tunnelUp = [simIp](const std::string& address) { AddSimTunnel(*simIp, address); };
  } else {
    n.journal = std::make_unique<NetworkJournal>(NetworkJournal::DefaultPath(options.stateDir));
  }
  return n;
}

Backends MakeBackends(const FrontOptions& options, EventLoop& loop, Log& log) {
  Backends b;
  const bool sim = isSim(options);
  b.registry = MakeRegistry(options, &b.registryProblems);
  if (sim) {
    b.system = std::make_unique<SimSystemInfo>();
  } else {
    b.system = std::make_unique<LinuxSystemInfo>();
    b.shell = std::make_unique<LinuxShell>();
  }
  b.http = std::make_unique<CurlHttpClient>(CodePage(options.codePage));
  b.network = MakeNetworkBackends(options, log);
  b.pinger = CreatePinger(sim ? "sim" : "linux", options.simNetwork);

  RasOptions rasOptions;
  rasOptions.simNetworkFile = options.simNetwork;
  rasOptions.log = &log;
  if (!options.stateDir.empty()) rasOptions.stateDir = options.stateDir + "/machine/ras";
  const std::string dial = options.dial.empty() ? DefaultRasBackend(sim) : options.dial;
  const auto& netd = b.network.netd;
  // Through dravik-netd the helper dials, keeps the mode-two setting and takes the mode-two steps that need root,
  // unless a dialer of this process was named.
  const bool helperDials = netd && options.dial.empty();
  if (helperDials) {
    b.ras = std::make_unique<NetdRas>(netd);
    b.registry = std::make_unique<NetdRasManRegistry>(std::move(b.registry), netd);
  } else {
    b.ras = CreateRas(dial, loop, b.registry.get(), rasOptions, b.error);
  }
  if (b.ras) b.registry->createKey(Hive::LocalMachine, kRasManParameters);
  if (sim) {
    b.processes = std::make_unique<SimProcesses>();
    b.serviceControl = std::make_unique<SimServices>();
  } else if (helperDials) {
    b.processes = std::make_unique<NetdProcesses>(std::make_unique<LinuxProcesses>(), netd);
    b.serviceControl = std::make_unique<NetdServiceControl>(netd);
  } else {
    b.processes = std::make_unique<LinuxProcesses>();
    b.serviceControl = std::make_unique<LinuxServices>();
  }
  return b;
}

}  // namespace varonel
