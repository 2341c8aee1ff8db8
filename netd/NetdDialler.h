#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "platform/Processes.h"
#include "platform/Ras.h"
#include "platform/Registry.h"
#include "platform/Services.h"

namespace varonel {

// The helper's dialler: phonebook entries, credentials and dials for its clients, the mode-two value of the
// remote-access service, and the two mode-two steps that need root (ending the L2TP daemon, starting its service).
// A connection sees and ends only the links it dialled and changes only entries no other connection holds; the
// stored password is answered only to the connection that stored it, and never logged. When a connection goes, its
// links are hung up and the entries it wrote deleted with their credentials. Requests come on one thread; the
// dial's progress, from the backend's threads, waits in a queue whose descriptor becomes readable.
class NetdDialler {
 public:
  // linksFile lists the entries whose links are up, so that a helper that died has its successor end them
  // (endLeftover, which the dialler's backend provides); empty: not kept.
  using EndLeftover = std::function<bool(const std::string& entry)>;
  NetdDialler(Ras& ras, Registry& registry, Processes& processes, ServiceControl& services, Log& log,
              std::string linksFile = {}, EndLeftover endLeftover = nullptr);
  ~NetdDialler();
  NetdDialler(const NetdDialler&) = delete;
  NetdDialler& operator=(const NetdDialler&) = delete;

  // The reply line to a request whose op is the dialler's ("ras.*", "rasman.*", "process.terminate",
  // "service.start"); nullopt for any other op. who names the connection in the log.
  std::optional<std::string> handle(std::uint64_t connection, const std::string& who, const std::string& op,
                                    const nlohmann::json& request);
  // The connection went: its links are hung up and its entries deleted.
  void close(std::uint64_t connection, const std::string& who);
  // Ends the links the links file names (an earlier helper died with them up) and empties it. How many were ended.
  int endLeftovers();

  // Readable while notifications wait; takeEvents empties it.
  int eventFd() const;
  // The notification lines waiting, each with the connection it goes to, oldest first.
  std::vector<std::pair<std::uint64_t, std::string>> takeEvents();

 private:
  std::string ras(std::uint64_t connection, const std::string& who, const std::string& op, const nlohmann::json& j);
  // Why the connection may not touch the entry ("" when it may).
  std::string heldElsewhere(std::uint64_t connection, const std::string& name) const;
  bool ownsHandle(std::uint64_t connection, RasHandle handle) const;
  // Rewrites the links file with the entries of the links up now.
  void saveLinks();

  Ras& m_ras;
  Registry& m_registry;
  Processes& m_processes;
  ServiceControl& m_services;
  Log& m_log;
  std::string m_linksFile;
  EndLeftover m_endLeftover;
  struct Link {
    std::uint64_t connection;  // the connection that dialled it
    std::string entry;
  };
  std::map<RasHandle, Link> m_handles;
  std::map<std::string, std::uint64_t> m_entries;         // entry -> the connection that wrote it
  std::map<std::string, std::uint64_t> m_passwordOwners;  // entry -> the connection that stored its password

  // Shared with the notifiers, which the backend may still call while it winds down after the dialler.
  struct Events;
  std::shared_ptr<Events> m_events;
};

}  // namespace varonel
