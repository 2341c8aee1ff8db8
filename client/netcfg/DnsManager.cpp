#include "client/netcfg/DnsManager.h"

#include <algorithm>

namespace varonel {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

DnsManager::DnsManager(ClientContext& ctx, IpHelper& ip, InterfaceDns& dns, NetworkJournal* journal)
    : m_ctx(ctx), m_ip(ip), m_dns(dns), m_journal(journal) {}

void DnsManager::RecordLocalDns() {
  // While the client's own servers are in force they are not the computer's: keep what was recorded.
  if (m_written) return;
  std::vector<ForwardRow> rows;
  if (m_ip.getForwardTable(rows) != 0 || rows.empty()) return;
  const std::string gateway = FormatIpv4(rows[0].nextHop);
  std::vector<AdapterInfo> adapters;
  m_ip.getAdapters(adapters);
  auto it = std::find_if(adapters.begin(), adapters.end(), [&](const AdapterInfo& a) { return a.gateway == gateway; });
  if (it == adapters.end()) return;
  m_localInterface = it->name;
  const std::string nameServer = m_dns.readStatic(m_localInterface).value_or("");
  if (!nameServer.empty()) {
    m_localDnsList = nameServer;
    m_localDnsSource = "2";
  } else {
    m_localDnsList = m_dns.readDhcp(m_localInterface).value_or("");
    m_localDnsSource = "3";
  }
}

void DnsManager::writeServers(const std::string& adapter, const std::string& servers) {
  if (m_journal && !servers.empty()) {
    NetworkJournal::Entry entry;
    entry.kind = NetworkJournal::Kind::DnsWritten;
    entry.adapter = adapter;
    entry.previous = m_dns.readStatic(adapter).value_or("");
    entry.written = servers;
    if (const auto id = m_journal->record(std::move(entry))) m_journalIds.push_back(id);
  }
  m_dns.writeStatic(adapter, servers);
}

void DnsManager::SetLocalNameServer(const std::string& servers, bool clear) {
  if (servers.empty() && !clear) return;
  // Without a recorded local interface there is no adapter to write to.
  if (!m_localInterface.empty()) {
    writeServers(m_localInterface, clear ? std::string() : servers);
    m_written = !clear;
  }
  m_ctx.dnsState = "2";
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
  if (m_ctx.dnsState != "1" || m_ctx.chosenDnsList.empty()) return;
  SetLocalNameServer(m_ctx.chosenDnsList);
  SetTunnelNameServer(m_ctx.chosenDnsList, clientAddress);
}

void DnsManager::putLocalBack() {
  if (m_localDnsSource == "2") {
    SetLocalNameServer(m_localDnsList);
  } else if (m_localDnsSource == "3") {
    SetLocalNameServer("", true);
  }
  m_written = false;
  if (m_journal) {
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
