#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/Log.h"
#include "netd/NetdJournal.h"
#include "platform/InterfaceDns.h"
#include "platform/IpHelper.h"

namespace varonel {

// What the helper does for its clients, without the socket: each request line checked and answered, each change
// journalled under the connection that asked, and a connection's changes undone when it goes without handing them
// back. One thread calls it.
class NetdService {
 public:
  NetdService(IpHelper& ip, InterfaceDns& dns, NetdJournal& journal, Log& log);

  // Undoes, newest first, what the journal still holds from an earlier run. Returns how many changes were undone.
  int undoLeftovers();
  // The line a client that is let in is greeted with: the DNS backend in use.
  std::string greeting() const;
  // A new client connection; peer names it in the log ("uid 1000 pid 4242").
  std::uint64_t open(const std::string& peer);
  // The reply line (without its newline) to one request line.
  std::string handle(std::uint64_t connection, const std::string& line);
  // The reply to a request line longer than the limit, which was dropped unread.
  std::string oversized(std::uint64_t connection);
  // The connection went: whatever it did not hand back is undone now, and its links are hung up.
  void close(std::uint64_t connection);
  // The dialler that answers the dialler's requests; none: they are unknown requests.
  void setDialler(class NetdDialler* dialler) { m_dialler = dialler; }
  class NetdDialler* dialler() const {
    return m_dialler;
  }

 private:
  std::string routeChange(std::uint64_t connection, const ForwardRow& row, bool add);
  std::string routeChanges(std::uint64_t connection, const std::vector<ForwardRow>& rows, bool add);
  std::string dnsWrite(std::uint64_t connection, const std::string& adapter, const std::string& servers);
  std::string release(std::uint64_t connection);
  // What one undo pass knows of the forward table, read once and kept up to date with what the pass changes.
  struct UndoTable;
  // Undoes one entry; true when nothing of it is left to undo.
  bool undo(const NetdJournal::Entry& e, UndoTable& table);
  int undoAll(std::uint64_t connection);
  std::string who(std::uint64_t connection) const;

  IpHelper& m_ip;
  InterfaceDns& m_dns;
  NetdJournal& m_journal;
  Log& m_log;
  std::uint64_t m_nextConnection;
  std::map<std::uint64_t, std::string> m_peers;
  class NetdDialler* m_dialler = nullptr;
};

}  // namespace varonel
