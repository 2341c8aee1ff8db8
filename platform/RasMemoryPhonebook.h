#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/Ras.h"

namespace varonel {

// Entries and their credentials in memory, for the backends that keep no files. Thread-safe.
class RasMemoryPhonebook {
 public:
  std::uint32_t setEntry(const std::string& name, const RasEntry& entry);
  std::uint32_t getEntry(const std::string& name, RasEntry& out) const;
  std::uint32_t validateName(const std::string& name) const;
  std::uint32_t deleteEntry(const std::string& name);
  std::uint32_t setCredentials(const std::string& name, const RasCredentials& credentials);
  std::uint32_t getCredentials(const std::string& name, RasCredentials& out) const;
  std::size_t size() const;

 private:
  struct Item {
    RasEntry entry;
    RasCredentials credentials;
  };
  mutable std::mutex m_mutex;
  std::map<std::string, Item> m_items;
};

// Merges the members of update named by its dwMask into stored.
void MergeRasCredentials(RasCredentials& stored, const RasCredentials& update);

}  // namespace varonel
