#include "client/netcfg/NetworkRestore.h"

#include <algorithm>

namespace varonel {

namespace {

bool SameRoute(const ForwardRow& a, const ForwardRow& b) {
  return a.destination == b.destination && a.mask == b.mask && a.nextHop == b.nextHop && a.ifIndex == b.ifIndex;
}

bool ReadTable(IpHelper& ip, std::vector<ForwardRow>& current, Log& log) {
  if (const auto e = ip.getForwardTable(current)) {
    log.failure("undoing the network changes of an earlier run: reading the route table", IpHelperErrorText(e));
    return false;
  }
  return true;
}

bool UndoAdded(const NetworkJournal::Entry& e, IpHelper& ip, NetworkRestoreReport& report, Log& log) {
  std::vector<ForwardRow> current;
  if (!ReadTable(ip, current, log)) return false;
  bool ok = true;
  for (const auto& r : e.rows) {
    auto it = std::find_if(current.begin(), current.end(), [&](const ForwardRow& c) { return SameRoute(c, r); });
    if (it == current.end()) continue;
    if (const auto code = ip.deleteForwardEntry(*it)) {
      log.failure("deleting route " + ForwardRowText(r) + " left by an earlier run", IpHelperErrorText(code));
      ok = false;
    } else {
      ++report.routesDeleted;
      report.lines.push_back("deleted route " + ForwardRowText(r));
    }
  }
  return ok;
}

bool UndoRemoved(const NetworkJournal::Entry& e, IpHelper& ip, NetworkRestoreReport& report, Log& log) {
  std::vector<ForwardRow> current;
  if (!ReadTable(ip, current, log)) return false;
  bool ok = true;
  for (const auto& r : e.rows) {
    const bool present = std::any_of(current.begin(), current.end(), [&](const ForwardRow& c) {
      return c.destination == r.destination && c.mask == r.mask && c.nextHop == r.nextHop;
    });
    if (present) continue;
    const auto result = ip.createForwardEntry(r);
    if (result == 0 || result == IpHelperError::kAlreadyExists) {
      ++report.routesRestored;
      report.lines.push_back("restored route " + ForwardRowText(r));
    } else {
      log.failure("restoring route " + ForwardRowText(r) + " removed by an earlier run", IpHelperErrorText(result));
      ok = false;
    }
  }
  return ok;
}

bool UndoDns(const NetworkJournal::Entry& e, InterfaceDns& dns, NetworkRestoreReport& report, Log& log) {
  const auto current = dns.readStatic(e.adapter);
  if (!current) return true;               // the adapter is gone, and its settings with it
  if (*current != e.written) return true;  // somebody else changed it since: not ours to undo
  if (!dns.writeStatic(e.adapter, e.previous)) {
    log.failure("restoring the DNS servers of " + e.adapter + " written by an earlier run",
                dns.lastError().empty() ? "refused (" + dns.backendName() + ")" : dns.lastError());
    return false;
  }
  ++report.dnsRestored;
  report.lines.push_back("restored DNS servers of " + e.adapter + " to \"" + e.previous + "\"");
  return true;
}

}  // namespace

NetworkRestoreReport RestoreNetworkLeftovers(NetworkJournal& journal, IpHelper& ip, InterfaceDns& dns, Log& log) {
  NetworkRestoreReport report;
  auto entries = journal.pending();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    bool undone = false;
    switch (it->kind) {
      case NetworkJournal::Kind::RoutesAdded:
        undone = UndoAdded(*it, ip, report, log);
        break;
      case NetworkJournal::Kind::RoutesRemoved:
        undone = UndoRemoved(*it, ip, report, log);
        break;
      case NetworkJournal::Kind::DnsWritten:
        undone = UndoDns(*it, dns, report, log);
        break;
    }
    if (undone) journal.strike(it->id);
  }
  return report;
}

}  // namespace varonel
