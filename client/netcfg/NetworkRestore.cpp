/*
 * Undoes at start the route and DNS changes that a dead run left pending in the network journal.
 * RestoreNetworkLeftovers walks the pending entries from newest to oldest and hands each to the
 * undo helper for its kind. Each helper reads the system's state as it is now, touches only what
 * still matches the entry, adds its counts and lines to the report, and returns whether the entry
 * is finished. Only a finished entry is struck, so a partly undone one is tried again in full at
 * the next start.
 */
#include "client/netcfg/NetworkRestore.h"

#include <unordered_map>
#include <unordered_set>

namespace varonel {

namespace {

RouteKey KeyOf(const ForwardRow& r, bool withInterface) {
  return RouteKey::of(r, withInterface);
}

// Logs a failed read itself, so callers only return false and leave their entry pending.
bool ReadTable(IpHelper& ip, std::vector<ForwardRow>& current, Log& log) {
  if (const auto e = ip.getForwardTable(current)) {
    log.failure("undoing the network changes of an earlier run: reading the route table", IpHelperErrorText(e));
    return false;
  }
  return true;
}

// A batch call that answered fewer codes than rows counts the rest as failed.
std::uint32_t CodeAt(const std::vector<std::uint32_t>& codes, std::size_t i) {
  return i < codes.size() ? codes[i] : IpHelperError::kGenFailure;
}

bool UndoAdded(const NetworkJournal::Entry& e, IpHelper& ip, NetworkRestoreReport& report, Log& log) {
  std::vector<ForwardRow> current;
  if (!ReadTable(ip, current, log)) return false;
  // The first row of the table for each route, as it is there now.
  std::unordered_map<RouteKey, std::size_t, RouteKeyHash> index;
  index.reserve(current.size());
  for (std::size_t i = 0; i < current.size(); ++i)
    index.emplace(KeyOf(current[i], true), i);
  std::vector<ForwardRow> journalled, doomed;
  for (const auto& r : e.rows) {
    const auto it = index.find(KeyOf(r, true));
    // A journalled route no longer in the table is already undone and is skipped.
    if (it == index.end()) continue;
    journalled.push_back(r);
    // The row as the table holds it now is deleted, not the journalled copy, since fields outside
    // the key can differ.
    doomed.push_back(current[it->second]);
  }
  // Nothing of the entry is left in the table, so it counts as undone and is struck.
  if (doomed.empty()) return true;
  const auto codes = ip.deleteForwardEntries(doomed);
  bool ok = true;
  for (std::size_t i = 0; i < doomed.size(); ++i) {
    const ForwardRow& r = journalled[i];
    if (const auto code = CodeAt(codes, i)) {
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
  std::unordered_set<RouteKey, RouteKeyHash> present;
  present.reserve(current.size());
  for (const auto& c : current)
    present.insert(KeyOf(c, false));
  std::vector<ForwardRow> missing;
  for (const auto& r : e.rows) {
    if (!present.count(KeyOf(r, false))) missing.push_back(r);
  }
  if (missing.empty()) return true;
  const auto codes = ip.createForwardEntries(missing);
  bool ok = true;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    const ForwardRow& r = missing[i];
    const auto result = CodeAt(codes, i);
    // A route the system says already exists is there again, so it counts as restored.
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
  // Newest first, so each change is undone before the earlier ones it was made on top of.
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
