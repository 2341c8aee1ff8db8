#include "cli/NetworkCommands.h"

#include <iomanip>

#include "client/netcfg/NetworkJournal.h"
#include "client/netcfg/NetworkRestore.h"
#include "client/wiring/Backends.h"

namespace varonel {

const char* NetworkCommandsUsage() {
  return "  show-routes                  print the IPv4 forward table as the client reads it (destination, mask,\n"
         "                               next hop, interface index, type, protocol, metric 1)\n"
         "  show-adapters                print the network adapters\n"
         "  restore-network              undo the route and DNS changes a client run that died left behind\n";
}

int RunNetworkCommand(const FrontOptions& options, const std::vector<std::string>& args, std::ostream& out,
                      std::ostream& err) {
  if (args.empty()) return -1;
  const std::string& cmd = args[0];
  if (cmd != "show-routes" && cmd != "show-adapters" && cmd != "restore-network") return -1;
  if (args.size() != 1) {
    err << "dravik-cli: " << cmd << " takes no arguments\n";
    return 2;
  }
  NetworkBackends backends = MakeNetworkBackends(options);
  if (!backends.problem.empty()) {
    err << "dravik-cli: " << backends.problem << "\n";
    return 1;
  }
  IpHelperBackends& b = backends.net;
  if (cmd == "show-routes") {
    std::vector<ForwardRow> rows;
    if (const auto e = b.ip->getForwardTable(rows)) {
      err << "dravik-cli: the forward table cannot be read (error " << e << ")\n";
      return 1;
    }
    out << std::left << std::setw(16) << "destination" << std::setw(16) << "mask" << std::setw(16) << "next hop"
        << std::setw(10) << "interface" << std::setw(6) << "type" << std::setw(7) << "proto"
        << "metric1\n";
    for (const auto& r : rows) {
      out << std::setw(16) << FormatIpv4(r.destination) << std::setw(16) << FormatIpv4(r.mask) << std::setw(16)
          << FormatIpv4(r.nextHop) << std::setw(10) << r.ifIndex << std::setw(6) << r.type << std::setw(7) << r.protocol
          << r.metric1 << "\n";
    }
    return 0;
  }
  if (cmd == "show-adapters") {
    std::vector<AdapterInfo> adapters;
    if (const auto e = b.ip->getAdapters(adapters)) {
      err << "dravik-cli: the adapters cannot be read (error " << e << ")\n";
      return 1;
    }
    for (const auto& a : adapters) {
      out << a.index << " " << a.name << " (" << a.description << ")\n"
          << "  hardware address " << (a.hardwareAddress.empty() ? "none" : a.hardwareAddress) << "\n"
          << "  address          " << a.ipAddress << " mask " << a.ipMask << "\n"
          << "  gateway          " << a.gateway << "\n"
          << "  dhcp             " << (a.dhcpEnabled ? "yes" : "no") << "\n";
    }
    return 0;
  }
  // The sim platform keeps no journal of its own; the command still reads the one on disk.
  if (!backends.journal)
    backends.journal = std::make_unique<NetworkJournal>(NetworkJournal::DefaultPath(options.stateDir));
  NetworkJournal& journal = *backends.journal;
  const auto report = RestoreNetworkLeftovers(journal, *b.ip, *b.dns);
  for (const auto& line : report.lines)
    out << line << "\n";
  const auto left = journal.pending().size();
  if (report.lines.empty() && left == 0) out << "nothing to restore\n";
  if (left) {
    err << "dravik-cli: " << left << " change(s) could not be undone yet; they stay in " << journal.path() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace varonel
