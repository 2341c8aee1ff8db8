#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/core/ClientContext.h"
#include "client/netcfg/NetworkJournal.h"
#include "platform/InterfaceDns.h"
#include "platform/IpHelper.h"

namespace varonel {

// The DNS servers of the local and the tunnel interface: recorded when the main window shows, replaced by the
// chosen servers while a connection is up, and put back when it ends.
class DnsManager {
 public:
  DnsManager(ClientContext& ctx, IpHelper& ip, InterfaceDns& dns, NetworkJournal* journal);

  void RecordLocalDns();
  // Writes the local interface's static servers (clear: an empty text). Nothing happens for an empty list
  // without clear.
  void SetLocalNameServer(const std::string& servers, bool clear = false);
  // The tunnel interface is the first adapter whose "address/mask" text contains the client address.
  void SetTunnelNameServer(const std::string& servers, const std::string& clientAddress);
  void ApplyChosenDns(const std::string& clientAddress);
  void RestoreDnsAtDisconnect();
  void RestoreDnsFromSettings();

  const std::string& localDnsList() const { return m_localDnsList; }
  const std::string& localDnsSource() const { return m_localDnsSource; }  // "2" static, "3" supplied
  const std::string& localInterfaceName() const { return m_localInterface; }
  // True while servers written by the client are in force on the local interface.
  bool written() const { return m_written; }

 private:
  void writeServers(const std::string& adapter, const std::string& servers);
  void putLocalBack();

  ClientContext& m_ctx;
  IpHelper& m_ip;
  InterfaceDns& m_dns;
  NetworkJournal* m_journal;
  std::string m_localDnsList;
  std::string m_localDnsSource;
  std::string m_localInterface;
  bool m_written = false;
  std::vector<std::uint64_t> m_journalIds;
};

}  // namespace varonel
