#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/Ras.h"

namespace varonel {

// What a backend knows of one of its connections.
struct RasConnectionRecord {
  RasHandle handle = 0;
  std::string entryName;
  RasEntry entry;  // as it was when the dial started
  std::string phoneNumber;
  std::uint32_t state = RASCS_OpenPort;
  std::uint32_t error = 0;
  std::string interfaceName;  // the network interface carrying the link, once known
  std::string clientAddress;  // projection, once known
  std::string serverAddress;
  std::int64_t connectedAtMs = -1;  // backend clock reading when the link came up
  RasNotifier notifier;

  // Dialling or up (not failed, not ended).
  bool active() const { return error == 0 && state != RASCS_Disconnected; }
  RasConnStatus status() const;
};

// The connections of a backend, by handle. Handles are never reused. Thread-safe; notifiers are called without
// the lock held.
class RasConnectionTable {
 public:
  RasHandle add(RasConnectionRecord record);
  std::optional<RasConnectionRecord> find(RasHandle handle) const;
  // Applies change to the record; false when the handle is unknown.
  bool update(RasHandle handle, const std::function<void(RasConnectionRecord&)>& change);
  // Records the state (or the error) and tells the dial's notifier. Nothing happens once the handle is gone or
  // the connection has ended (a hung-up dial reports no more).
  void report(RasHandle handle, std::uint32_t state, std::uint32_t error = 0);
  bool remove(RasHandle handle);
  std::vector<RasConnection> activeConnections() const;
  // An active connection dialled from this entry.
  bool isDialling(const std::string& entryName) const;
  std::vector<RasHandle> handles() const;
  // The answers every backend gives for a connection's status and its projection.
  std::uint32_t status(RasHandle handle, RasConnStatus& out) const;
  std::uint32_t projection(RasHandle handle, RasPppIp& out) const;

 private:
  mutable std::mutex m_mutex;
  std::map<RasHandle, RasConnectionRecord> m_records;
  RasHandle m_next = 0x1000;
};

}  // namespace varonel
