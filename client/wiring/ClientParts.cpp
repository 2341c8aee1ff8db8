#include "client/wiring/ClientParts.h"

#include "client/netcfg/NetcfgHooks.h"
#include "platform/PingerFactory.h"
#include "platform/RasFactory.h"
#include "platform/linux/LinuxProcesses.h"
#include "platform/linux/LinuxServices.h"
#include "platform/sim/SimIpHelper.h"
#include "platform/sim/SimProcesses.h"
#include "platform/sim/SimServices.h"

namespace varonel {

namespace {
// The remote-access service's parameters key exists wherever the dial layer does; mode two looks for it.
constexpr const char* kRasManParameters = "SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters";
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

ClientParts::ClientParts(Services& services, MainFrame& main, const FrontOptions& options, std::string& error) {
  const bool sim = options.platform == "sim";
  lines = std::make_unique<LinesWindow>(services, main);
  InstallLinesHooks(main, *lines);
  pinger = CreatePinger(sim ? "sim" : "linux");
  latency = std::make_unique<LatencyTester>(services, main, *lines, *pinger);
  lines->onSingleLineTest = [this] { latency->PingSelectedLine(); };

  net = MakeIpHelperBackends(sim, options.stateDir);
  if (!sim) journal = std::make_unique<NetworkJournal>(NetworkJournal::DefaultPath(options.stateDir));
  netcfg = std::make_unique<Netcfg>(services, NetcfgBackends{*net.ip, *net.dns, *net.resolver, journal.get()},
                                    main.view.jiasulabel);
  InstallNetcfgHooks(main, *netcfg);

  RasOptions rasOptions;
  rasOptions.simNetworkFile = options.simNetwork;
  if (!options.stateDir.empty()) rasOptions.stateDir = options.stateDir + "/machine/ras";
  const std::string dial = options.dial.empty() ? DefaultRasBackend(sim) : options.dial;
  ras = CreateRas(dial, services.loop, &services.registry, rasOptions, error);
  if (!ras) return;
  services.registry.createKey(Hive::LocalMachine, kRasManParameters);
  if (sim) {
    processes = std::make_unique<SimProcesses>();
    serviceControl = std::make_unique<SimServices>();
  } else {
    processes = std::make_unique<LinuxProcesses>();
    serviceControl = std::make_unique<LinuxServices>();
  }
  vpn = std::make_unique<VpnWindow>(
      services, main,
      VpnWindow::Parts{*lines, latency.get(), *netcfg, *ras, *processes, *serviceControl, L2tpProfile::linuxDaemon()});
  InstallVpnHooks(main, *vpn);
  if (auto* simIp = dynamic_cast<SimIpHelper*>(net.ip.get())) {
    // The sim dialer has no interface of its own: the sim network gets one for each tunnel address.
    vpn->hooks.linkUp = [simIp](const std::string& address) { AddSimTunnel(*simIp, address); };
  }
}

ClientParts::~ClientParts() = default;

}  // namespace varonel
