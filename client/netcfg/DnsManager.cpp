/*
 * Records the local adapter's DNS servers and how they were set, writes chosen servers to the
 * local and tunnel adapters, and puts the recorded ones back. RecordLocalDns must run first, since
 * local writes go only to the interface it found. m_written blocks re-recording while the client's
 * servers are in force, and it drives the restore. Successful non-empty writes are journalled with
 * the servers they replaced, and putLocalBack strikes them only after a successful restore.
 */
#include "client/netcfg/DnsManager.h"

#include <algorithm>

#include "client/core/Language.h"

namespace varonel {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

DnsManager::DnsManager(ClientContext& ctx, IpHelper& ip, InterfaceDns& dns, NetworkJournal* journal, Log& log,
                       std::ostream& errors)
    : m_ctx(ctx), m_ip(ip), m_dns(dns), m_journal(journal), m_log(log), m_errors(errors) {}

void DnsManager::RecordLocalDns() {
  // While the client's own servers are in force they are not the computer's: keep what was recorded.
  if (m_written) return;
  std::vector<ForwardRow> rows;
  if (const auto e = m_ip.getForwardTable(rows)) {
    m_log.failure("recording the local DNS servers: reading the route table", IpHelperErrorText(e));
    return;
  }
  if (rows.empty()) return;
  // The local interface is the adapter whose gateway equals the next hop of the first route-table
  // row.
  const std::string gateway = FormatIpv4(rows[0].nextHop);
  std::vector<AdapterInfo> adapters;
  m_ip.getAdapters(adapters);
  auto it = std::find_if(adapters.begin(), adapters.end(), [&](const AdapterInfo& a) { return a.gateway == gateway; });
  if (it == adapters.end()) return;
  m_localInterface = it->name;
  // A static list wins and is marked "2". Without one, the DHCP-supplied list is kept and marked
  // "3", so putLocalBack knows whether to rewrite or clear.
  const std::string nameServer = m_dns.readStatic(m_localInterface).value_or("");
  if (!nameServer.empty()) {
    m_localDnsList = nameServer;
    m_localDnsSource = "2";
  } else {
    m_localDnsList = m_dns.readDhcp(m_localInterface).value_or("");
    m_localDnsSource = "3";
  }
}

bool DnsManager::writeServers(const std::string& adapter, const std::string& servers) {
  // The servers in force are read before the write so the journal entry can say what to put back.
  // A clearing write (empty servers) is not journalled.
  const std::string previous = m_journal && !servers.empty() ? m_dns.readStatic(adapter).value_or("") : "";
  if (!m_dns.writeStatic(adapter, servers)) {
    reportRefused(adapter, servers, m_dns.lastError());
    return false;
  }
  if (!servers.empty()) m_refusalShown = false;
  if (m_journal && !servers.empty()) {
    NetworkJournal::Entry entry;
    entry.kind = NetworkJournal::Kind::DnsWritten;
    entry.adapter = adapter;
    entry.previous = previous;
    entry.written = servers;
    // record returns 0 when the journal could not be appended. The write itself still counts as
    // done.
    if (const auto id = m_journal->record(std::move(entry))) {
      m_journalIds.push_back(id);
    } else {
      m_log.failure("writing the network journal", m_journal->lastError());
    }
  }
  return true;
}

void DnsManager::reportRefused(const std::string& adapter, const std::string& servers, const std::string& reason) {
  const std::string what = servers.empty() ? "putting back the DNS servers of " + adapter
                                           : "writing DNS servers " + servers + " for " + adapter;
  const std::string why = (reason.empty() ? "refused" : reason) + " (" + m_dns.backendName() + ")";
  m_log.failure(what, why);
  if (statuslabel) {
    statuslabel->text = servers.empty() ? Localised(m_ctx, "DNS服务器未能恢复", "The DNS servers could not be put back")
                                        : Localised(m_ctx, "DNS服务器设置失败", "The DNS servers could not be set");
    statuslabel->color = colors::kRed;
  }
  if (m_refusalShown) return;
  m_refusalShown = true;
  m_errors << what << ": " << why << "\n";
  m_errors.flush();
}

bool DnsManager::SetLocalNameServer(const std::string& servers, bool clear) {
  if (servers.empty() && !clear) return true;
  bool ok = true;
  // Without a recorded local interface there is no adapter to write to.
  if (!m_localInterface.empty()) {
    ok = writeServers(m_localInterface, clear ? std::string() : servers);
    // A refused write leaves whatever was in force before.
    if (ok) m_written = !clear;
  }
  // Set even when no local interface was recorded or the write was refused, so a later restore
  // still runs.
  m_ctx.dnsState = "2";
  return ok;
}

void DnsManager::SetTunnelNameServer(const std::string& servers, const std::string& clientAddress) {
  m_ctx.dnsState = "2";
  if (clientAddress.empty()) return;  // an empty text would match every adapter
  std::vector<AdapterInfo> adapters;
  m_ip.getAdapters(adapters);
  const std::string needle = Lower(clientAddress);
  for (const auto& a : adapters) {
    if (Lower(a.ipAddress + "/" + a.ipMask).find(needle) != std::string::npos) {
      if (!servers.empty()) writeServers(a.name, servers);
      return;
    }
  }
}

void DnsManager::ApplyChosenDns(const std::string& clientAddress) {
  // Applies only while no chosen servers are in force (state "1") and a list was chosen.
  if (m_ctx.dnsState != "1" || m_ctx.chosenDnsList.empty()) return;
  SetLocalNameServer(m_ctx.chosenDnsList);
  SetTunnelNameServer(m_ctx.chosenDnsList, clientAddress);
}

void DnsManager::putLocalBack() {
  bool putBack = true;
  if (m_localDnsSource == "2") {
    putBack = SetLocalNameServer(m_localDnsList);
  } else if (m_localDnsSource == "3") {
    putBack = SetLocalNameServer("", true);
  }
  m_written = false;
  // Servers that could not be put back stay journalled: the next start tries again.
  if (m_journal && putBack) {
    for (const auto id : m_journalIds)
      m_journal->strike(id);
  }
  m_journalIds.clear();
}

void DnsManager::RestoreDnsAtDisconnect() {
  if (m_ctx.dnsState != "2" && !m_written) return;
  putLocalBack();
  m_ctx.dnsState = "1";
}

void DnsManager::RestoreDnsFromSettings() {
  if (m_ctx.dnsState == "2" || m_written) putLocalBack();
  m_ctx.chosenDnsList.clear();
}

}  // namespace varonel
