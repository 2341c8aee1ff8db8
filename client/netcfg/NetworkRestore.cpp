#include "client/netcfg/NetworkRestore.h"

#include <algorithm>

namespace varonel {

namespace {

std::string RouteText(const ForwardRow& r) {
  const auto prefix = MaskPrefixLength(r.mask);
  return FormatIpv4(r.destination) + "/" + (prefix ? std::to_string(*prefix) : FormatIpv4(r.mask)) + " via " +
         FormatIpv4(r.nextHop) + " interface " + std::to_string(r.ifIndex);
}

bool SameRoute(const ForwardRow& a, const ForwardRow& b) {
  return a.destination == b.destination && a.mask == b.mask && a.nextHop == b.nextHop && a.ifIndex == b.ifIndex;
}

bool UndoAdded(const NetworkJournal::Entry& e, IpHelper& ip, NetworkRestoreReport& report) {
  std::vector<ForwardRow> current;
  if (ip.getForwardTable(current) != 0) return false;
  bool ok = true;
  for (const auto& r : e.rows) {
    auto it = std::find_if(current.begin(), current.end(), [&](const ForwardRow& c) { return SameRoute(c, r); });
    if (it == current.end()) continue;
    if (ip.deleteForwardEntry(*it) == 0) {
      ++report.routesDeleted;
      report.lines.push_back("deleted route " + RouteText(r));
    } else {
      ok = false;
    }
  }
  return ok;
}

bool UndoRemoved(const NetworkJournal::Entry& e, IpHelper& ip, NetworkRestoreReport& report) {
  std::vector<ForwardRow> current;
  if (ip.getForwardTable(current) != 0) return false;
  bool ok = true;
  for (const auto& r : e.rows) {
    const bool present = std::any_of(current.begin(), current.end(), [&](const ForwardRow& c) {
      return c.destination == r.destination && c.mask == r.mask && c.nextHop == r.nextHop;
    });
    if (present) continue;
    const auto result = ip.createForwardEntry(r);
    if (result == 0 || result == IpHelperError::kAlreadyExists) {
      ++report.routesRestored;
      report.lines.push_back("restored route " + RouteText(r));
    } else {
      ok = false;
    }
  }
  return ok;
}

bool UndoDns(const NetworkJournal::Entry& e, InterfaceDns& dns, NetworkRestoreReport& report) {
  const auto current = dns.readStatic(e.adapter);
  if (!current) return true;               // the adapter is gone, and its settings with it
  if (*current != e.written) return true;  // somebody else changed it since: not ours to undo
  if (!dns.writeStatic(e.adapter, e.previous)) return false;
  ++report.dnsRestored;
  report.lines.push_back("restored DNS servers of " + e.adapter + " to \"" + e.previous + "\"");
  return true;
}

}  // namespace

NetworkRestoreReport RestoreNetworkLeftovers(NetworkJournal& journal, IpHelper& ip, InterfaceDns& dns) {
  NetworkRestoreReport report;
  auto entries = journal.pending();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    bool undone = false;
    switch (it->kind) {
      case NetworkJournal::Kind::RoutesAdded:
        undone = UndoAdded(*it, ip, report);
        break;
      case NetworkJournal::Kind::RoutesRemoved:
        undone = UndoRemoved(*it, ip, report);
        break;
      case NetworkJournal::Kind::DnsWritten:
        undone = UndoDns(*it, dns, report);
        break;
    }
    if (undone) journal.strike(it->id);
  }
  return report;
}

}  // namespace varonel
