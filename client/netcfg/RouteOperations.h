#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "client/netcfg/IniDocument.h"
#include "client/netcfg/NetworkJournal.h"
#include "client/netcfg/RouteTables.h"
#include "platform/IpHelper.h"
#include "platform/Resolver.h"

namespace varonel {

// The interface index the neighbour rule gives when the neighbour table has no row for the next hop.
inline constexpr std::uint32_t kNoNeighbourIfIndex = 65540;
// The interface index the local-address rule gives when no address of the computer is the next hop.
inline constexpr std::uint32_t kNoLocalAddressIfIndex = 65540000;

// The route operations on the six tables, and the routes of a link that carries all traffic. Each carries on
// after its own failures: a failed system call or an address that is not a dotted quad leaves that route out, is
// written to the log, and the rest goes on. Every change is written to the journal (when there is one) before it
// is made; once the system has answered, the journal keeps only the routes that were really made.
class RouteOperations {
 public:
  RouteOperations(IpHelper& ip, Resolver& resolver, RouteTables& tables, NetworkJournal* journal,
                  Log& log = DefaultLog());

  // routergwdef := next hop of the first row of the sorted forward table; ifindexdef := the interface of the
  // neighbour row of that address, or, when the neighbour table has none, the interface of that first row.
  void CaptureDefaultGateway();
  // false when the forward table could not be read or the address is not a dotted quad.
  bool AddApiServerRoute(const std::string& apiServerAddress);
  void RemoveApiServerRoute();
  void RemoveDefaultRoute();
  void RestoreDefaultRoute();
  void AddDnsServerRoutes(const std::string& localDnsList);
  void RemoveDnsServerRoutes();
  void AddLineServerRoute(const std::string& lineAddress);
  void RemoveLineServerRoute();
  // false (nothing added) when no game route list is loaded or the forward table could not be read.
  bool InstallGameRoutes(const IniDocument* gameRouteList, const std::string& clientAddress);
  void RemoveGameRoutes();

  // Remembers the gateway in use before a dial: the default route with the lowest metric, or, while the
  // blocking setting keeps the default route removed, the saved gateway. false when there is neither.
  bool CapturePreviousGateway();
  // A link that carries all traffic: 0.0.0.0/1 and 128.0.0.0/1 on the interface of the client address (they
  // outrank the default route, vanish with the interface and leave the default route alone), after a host
  // route to the server through the previous gateway so that the link's own packets keep their way. false when
  // no interface carries the client address; a server that cannot be resolved or a missing previous gateway
  // leaves the host route out (logged).
  bool AddAllTrafficRoutes(const std::string& serverAddress, const std::string& clientAddress);
  // Deletes those of the routes above that are still there.
  void RemoveAllTrafficRoutes();
  bool allTrafficSet() const { return !m_allTrafficRows.empty(); }

 private:
  enum class InterfaceRule { Neighbour, LocalAddress, SavedGateway };
  struct AddOptions {
    InterfaceRule rule;
    std::optional<std::uint32_t> type;
    std::optional<std::uint32_t> protocol;
    bool journal = true;
  };
  // Adds every filled slot, in slot order, copied from the template row. Nothing when slot 0 is empty (true);
  // false when the forward table could not be read.
  bool addTable(const Tmyrouters& table, const AddOptions& options, std::vector<std::uint64_t>& journalIds);
  // One pass over the forward table: every row whose destination is a slot's destination is deleted.
  void deleteByDestinations(const Tmyrouters& table, std::vector<std::uint64_t>& journalIds, bool journalRemoval);
  std::uint32_t interfaceFor(InterfaceRule rule, const std::string& nextHop);
  void strike(std::vector<std::uint64_t>& ids);
  // Creates the rows in order, journalled first (unless journalIds is null); rows already there are neither
  // journalled nor reported. Returns the rows that were made.
  std::vector<ForwardRow> createRows(const std::vector<ForwardRow>& rows, const std::vector<ForwardRow>& current,
                                     std::vector<std::uint64_t>* journalIds);
  // Deletes the rows; false when the system refused one.
  bool deleteRows(const std::vector<ForwardRow>& rows);

  IpHelper& m_ip;
  Resolver& m_resolver;
  RouteTables& m_t;
  NetworkJournal* m_journal;
  Log& m_log;
  std::uint32_t m_gatewayRouteIfIndex = 0;      // interface of the row routergwdef was read from
  std::optional<ForwardRow> m_previousGateway;  // the default route before the dial
  std::vector<ForwardRow> m_allTrafficRows;     // what AddAllTrafficRoutes made
  std::vector<std::uint64_t> m_apiIds, m_dnsIds, m_lineIds, m_gameIds, m_defaultIds, m_allTrafficIds;
};

}  // namespace varonel
