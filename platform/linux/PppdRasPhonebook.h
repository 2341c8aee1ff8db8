#pragma once

#include <mutex>
#include <string>

#include "platform/Ras.h"
#include "platform/linux/PppdRasConfig.h"

namespace varonel {

// The all-users phonebook as files: an entry is a peers file in the peers folder (0644, no secret in it) with
// its full record beside our other files in the state folder (<name>.entry.json); the credentials are
// <name>.credentials.json and the pppd options file <name>.secrets, both 0600 in the 0700 state folder. Peers
// files that are not ours count as taken names but are never changed or deleted. Every file is written to a
// temporary file and renamed into place.
class PppdRasPhonebook {
 public:
  explicit PppdRasPhonebook(PppdRasConfig config);

  std::uint32_t setEntry(const std::string& name, const RasEntry& entry);
  std::uint32_t getEntry(const std::string& name, RasEntry& out) const;
  std::uint32_t validateName(const std::string& name) const;
  std::uint32_t deleteEntry(const std::string& name);
  std::uint32_t setCredentials(const std::string& name, const RasCredentials& credentials);
  std::uint32_t getCredentials(const std::string& name, RasCredentials& out) const;
  // Rewrites the entry's peers file for a dial to this server address (mode one: pptp gets the address).
  std::uint32_t writePeersFile(const std::string& name, const RasEntry& entry, const std::string& serverAddress);
  // Writes the pppd options file with these credentials (what a dial uses).
  std::uint32_t writeSecrets(const std::string& name, const std::string& user, const std::string& password);

  // Writes text to path through a temporary file with the given mode; false on failure.
  static bool writeFile(const std::string& path, const std::string& text, unsigned mode);

 private:
  std::string recordPath(const std::string& name) const;
  std::string credentialsPath(const std::string& name) const;
  bool ensureStateDir() const;

  PppdRasConfig m_config;
  mutable std::mutex m_mutex;
};

}  // namespace varonel
