#pragma once

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "base/Log.h"
#include "client/core/ClientContext.h"
#include "client/core/View.h"
#include "client/netcfg/NetworkJournal.h"
#include "platform/InterfaceDns.h"
#include "platform/IpHelper.h"

namespace varonel {

// The DNS servers of the local and the tunnel interface: recorded when the main window shows, replaced by the
// chosen servers while a connection is up, and put back when it ends. A write is journalled once it was made. A
// write the system refused goes to the log and the status line each time, and to `errors` once, until servers
// could be written again.
class DnsManager {
 public:
  DnsManager(ClientContext& ctx, IpHelper& ip, InterfaceDns& dns, NetworkJournal* journal, Log& log = DefaultLog(),
             std::ostream& errors = std::cerr);

  void RecordLocalDns();
  // Writes the local interface's static servers (clear: an empty text). Nothing happens for an empty list
  // without clear. false when the system refused the write.
  bool SetLocalNameServer(const std::string& servers, bool clear = false);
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

  // The main window's status line, where a refused write is shown; none until the window's hooks set it.
  Label* statuslabel = nullptr;

 private:
  // false when the system refused the write.
  bool writeServers(const std::string& adapter, const std::string& servers);
  void putLocalBack();
  void reportRefused(const std::string& adapter, const std::string& servers, const std::string& reason);

  ClientContext& m_ctx;
  IpHelper& m_ip;
  InterfaceDns& m_dns;
  NetworkJournal* m_journal;
  Log& m_log;
  std::ostream& m_errors;
  bool m_refusalShown = false;  // told on `errors`; again only after servers could be written
  std::string m_localDnsList;
  std::string m_localDnsSource;
  std::string m_localInterface;
  bool m_written = false;
  std::vector<std::uint64_t> m_journalIds;
};

}  // namespace varonel
