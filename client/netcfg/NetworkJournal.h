#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/IpHelper.h"

namespace varonel {

// A durable record of the changes the client makes to the system's network settings. Each change is written
// (and synced) before it is made and struck once it was undone, so that the changes of a run that died (killed,
// crashed, power lost) can be undone at the next start. A line is "+ID KIND FIELDS..." or "-ID"; a torn last
// line is ignored. The file is emptied once nothing is left to undo.
class NetworkJournal {
 public:
  enum class Kind { RoutesAdded, RoutesRemoved, DnsWritten };
  struct Entry {
    std::uint64_t id = 0;
    Kind kind = Kind::RoutesAdded;
    std::vector<ForwardRow> rows;  // the routes added or removed
    std::string adapter;           // DnsWritten: the adapter,
    std::string previous;          // its static servers before the write,
    std::string written;           // and the servers written
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  // Reads what an earlier run left in the file.
  explicit NetworkJournal(std::string path);

  // $DRAVIK_STATE_DIR/machine/network-journal, or stateDir/machine/network-journal when stateDir is given, else
  // /var/lib/varonel/network-journal.
  static std::string DefaultPath(const std::string& stateDir);

  // Writes the entry durably and returns its id; 0 when it could not be written.
  std::uint64_t record(Entry entry);
  void strike(std::uint64_t id);
  // Entries not struck yet, oldest first.
  std::vector<Entry> pending() const;
  const std::string& path() const { return m_path; }
  // The last write problem, empty when none.
  std::string lastError() const;

  static std::string Serialise(const Entry& entry);
  static bool ParseLine(const std::string& line, Entry& entry, std::uint64_t& struck);

 private:
  bool append(const std::string& text);
  void load();

  std::string m_path;
  mutable std::mutex m_mutex;
  std::vector<Entry> m_pending;
  std::uint64_t m_nextId = 1;
  std::string m_lastError;
};

}  // namespace varonel
