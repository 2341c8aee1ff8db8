#pragma once

#include <string>
#include <vector>

#include "base/Log.h"
#include "client/netcfg/NetworkJournal.h"
#include "platform/InterfaceDns.h"
#include "platform/IpHelper.h"

namespace varonel {

// What undoing a dead run's changes did, one line per change.
struct NetworkRestoreReport {
  int routesDeleted = 0;
  int routesRestored = 0;
  int dnsRestored = 0;
  std::vector<std::string> lines;
};

// Undoes, newest first, every change the journal still holds: added routes that are still there are deleted,
// removed routes that are still missing are added again, and DNS servers the client wrote that are still in
// force are replaced by the ones before. What the journal did not record is never touched. An entry is struck
// once it is undone (or nothing is left to undo); an entry that could not be undone stays for the next start, and
// what the system refused goes to the log.
NetworkRestoreReport RestoreNetworkLeftovers(NetworkJournal& journal, IpHelper& ip, InterfaceDns& dns,
                                             Log& log = DefaultLog());

}  // namespace varonel
