#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/RasConstants.h"
#include "platform/RasEntry.h"
#include "platform/RasError.h"

namespace varonel {

// A connection handle; 0 is "no connection".
using RasHandle = std::uint64_t;

// User name, password and domain stored for an entry. dwMask says which members are meant (RASCM_ bits).
struct RasCredentials {
  std::uint32_t dwMask = 0;
  std::string szUserName;
  std::string szPassword;
  std::string szDomain;
  friend bool operator==(const RasCredentials&, const RasCredentials&) = default;
};

// What a dial is asked to do. An empty szPhoneNumber dials the entry's own number.
struct RasDialParams {
  std::string szEntryName;
  std::string szPhoneNumber;
  std::string szUserName;
  std::string szPassword;
  std::string szDomain;
};

// One progress notification of a dial: the state reached, or dwError non-zero when the dial failed there.
struct RasDialEvent {
  RasHandle handle = 0;
  std::uint32_t rasconnstate = RASCS_OpenPort;
  std::uint32_t dwError = 0;
  friend bool operator==(const RasDialEvent&, const RasDialEvent&) = default;
};
// Called on a thread of the backend, never inside dial() itself; wrap it with PostRasNotifier to handle the
// notifications on the loop's thread.
using RasNotifier = std::function<void(const RasDialEvent&)>;

// State of a connection: rasconnstate, or dwError non-zero when its dial failed.
struct RasConnStatus {
  std::uint32_t rasconnstate = RASCS_Disconnected;
  std::uint32_t dwError = 0;
  std::string szDeviceType;
  std::string szDeviceName;
  std::string szPhoneNumber;
};

// One active connection of the machine.
struct RasConnection {
  RasHandle hrasconn = 0;
  std::string szEntryName;
  std::string szDeviceType;
  std::string szDeviceName;
};

// Bytes carried by a connection since its link came up (32-bit counts that wrap).
struct RasStatistics {
  std::uint32_t dwBytesXmited = 0;
  std::uint32_t dwBytesRcved = 0;
  std::uint32_t dwConnectDuration = 0;  // milliseconds since the link came up
};

// The IP projection of a connected link: the client's address inside the tunnel and the server's.
struct RasPppIp {
  std::uint32_t dwError = 0;
  std::string szIpAddress;
  std::string szServerIpAddress;
};

// The remote-access layer: a phonebook of entries with their credentials, and the connections dialled from them.
// Every call returns 0 or an error code (RasError); backends are safe to call from any thread.
class Ras {
 public:
  virtual ~Ras() = default;

  // Writes (creates or replaces) the entry of that name in the all-users phonebook.
  virtual std::uint32_t setEntryProperties(const std::string& name, const RasEntry& entry) = 0;
  virtual std::uint32_t getEntryProperties(const std::string& name, RasEntry& out) const = 0;
  // 0: the name is valid and no entry has it; AlreadyExists: an entry has it; InvalidName: not a valid name.
  virtual std::uint32_t validateEntryName(const std::string& name) const = 0;
  // Removes the entry and its credentials; a connection dialled from it stays up.
  virtual std::uint32_t deleteEntry(const std::string& name) = 0;

  // Stores the members of credentials that dwMask names, for an existing entry.
  virtual std::uint32_t setCredentials(const std::string& entryName, const RasCredentials& credentials) = 0;
  // Reads them back; dwMask tells which members were stored.
  virtual std::uint32_t getCredentials(const std::string& entryName, RasCredentials& out) const = 0;

  // Starts dialling the entry. On success the handle is set at once and the dial goes on in the background,
  // reporting its progress through notifier; a failure found before that is returned and no handle is given.
  virtual std::uint32_t dial(const RasDialParams& params, RasNotifier notifier, RasHandle& handle) = 0;
  virtual std::uint32_t getConnectStatus(RasHandle handle, RasConnStatus& out) const = 0;
  // Ends the connection (or the dial in progress) and forgets the handle: later queries answer InvalidHandle.
  virtual std::uint32_t hangUp(RasHandle handle) = 0;
  // Connections dialling or up, oldest first.
  virtual std::vector<RasConnection> enumConnections() const = 0;
  virtual std::uint32_t getConnectionStatistics(RasHandle handle, RasStatistics& out) const = 0;
  // Fails (InvalidHandle, or Pending until the link is up) when there is no projection yet.
  virtual std::uint32_t getProjection(RasHandle handle, RasPppIp& out) const = 0;

  // Our own wording for a code (RasErrorText).
  virtual std::string getErrorString(std::uint32_t code) const { return RasErrorText(code); }
};

}  // namespace varonel
