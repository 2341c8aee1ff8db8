#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/IpHelper.h"

namespace varonel {

// The helper's durable record of the changes it made for its clients, one JSON object per line: a change is
// written (and synced) before it is made and struck once it was undone or handed back, so that what a helper that
// died left behind can be undone when it starts again. The routes of one list request are one line, and so are the
// strikes made together: one synced write each. A torn last line is ignored; the file is emptied once nothing is
// left to undo.
//
//   {"id":N,"connection":C,"kind":"route-added","row":{...}}       one change ("route-removed", "dns-written" alike)
//   {"first":N,"connection":C,"kind":"route-added","rows":[[...]]} the changes N, N+1, ... one row each (as a list)
//   {"struck":N}  {"struck":[[N,M],...]}                            change N; the changes N to M, both included
class NetdJournal {
 public:
  enum class Kind { RouteAdded, RouteRemoved, DnsWritten };
  struct Entry {
    std::uint64_t id = 0;
    std::uint64_t connection = 0;  // the client connection that asked for the change
    Kind kind = Kind::RouteAdded;
    ForwardRow row;        // the route added or removed
    std::string adapter;   // DnsWritten: the adapter,
    std::string previous;  // its static servers before the connection's first write,
    std::string written;   // and the servers in force now
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  // Reads what an earlier run left in the file.
  explicit NetdJournal(std::string path);
  ~NetdJournal();
  NetdJournal(const NetdJournal&) = delete;
  NetdJournal& operator=(const NetdJournal&) = delete;

  // Writes the entry durably and returns its id; 0 when it could not be written (lastError says why).
  std::uint64_t record(Entry entry);
  // Writes one entry per row (a route added or removed) in one durable write; their ids follow each other from the
  // one returned, in row order. 0 when nothing could be written; rows is not empty.
  std::uint64_t recordRoutes(std::uint64_t connection, Kind kind, const std::vector<ForwardRow>& rows);
  void strike(std::uint64_t id);
  // Strikes the entries in one write; ids that are not pending are left out.
  void strike(const std::vector<std::uint64_t>& ids);
  // Entries not struck yet, oldest first; of one connection only when connection is not 0.
  std::vector<Entry> pending(std::uint64_t connection = 0) const;
  // The highest connection number the file mentions, so that new connections never share one with old entries.
  std::uint64_t lastConnection() const { return m_lastConnection; }
  const std::string& path() const { return m_path; }
  std::string lastError() const { return m_lastError; }

  // A range of entry ids, both ends included.
  struct Struck {
    std::uint64_t first = 0, last = 0;
  };
  static std::string Serialise(const Entry& entry);
  static std::string SerialiseRoutes(std::uint64_t first, std::uint64_t connection, Kind kind,
                                     const std::vector<ForwardRow>& rows);
  // One line of the file: entries, or strikes; false for anything else.
  static bool ParseLine(const std::string& line, std::vector<Entry>& entries, std::vector<Struck>& struck);

 private:
  bool openFile();
  bool append(const std::string& line);
  void load();

  std::string m_path;
  int m_fd = -1;
  std::vector<Entry> m_pending;
  std::uint64_t m_nextId = 1;
  std::uint64_t m_lastConnection = 0;
  std::string m_lastError;
  bool m_tornTail = false;
};

}  // namespace varonel
