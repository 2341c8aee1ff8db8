#include "netd/NetdJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/netd/NetdProtocol.h"

namespace varonel {

namespace {

using nlohmann::json;

const char* KindName(NetdJournal::Kind k) {
  switch (k) {
    case NetdJournal::Kind::RouteAdded:
      return "route-added";
    case NetdJournal::Kind::RouteRemoved:
      return "route-removed";
    case NetdJournal::Kind::DnsWritten:
      return "dns-written";
  }
  return "?";
}

void MakeParents(const std::string& path) {
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0755);
  }
}

bool Id(const json& j, const char* name, std::uint64_t& out) {
  if (!j.contains(name) || !j.at(name).is_number_unsigned()) return false;
  out = j.at(name).get<std::uint64_t>();
  return out != 0;
}

bool Texts(const json& j, NetdJournal::Entry& e) {
  for (const char* n : {"adapter", "previous", "written"}) {
    if (!j.contains(n) || !j.at(n).is_string()) return false;
  }
  e.adapter = j.at("adapter").get<std::string>();
  e.previous = j.at("previous").get<std::string>();
  e.written = j.at("written").get<std::string>();
  return true;
}

}  // namespace

NetdJournal::NetdJournal(std::string path) : m_path(std::move(path)) {
  load();
}

NetdJournal::~NetdJournal() {
  if (m_fd >= 0) ::close(m_fd);
}

std::string NetdJournal::Serialise(const Entry& e) {
  json j{{"id", e.id}, {"connection", e.connection}, {"kind", KindName(e.kind)}};
  if (e.kind == Kind::DnsWritten) {
    j["adapter"] = e.adapter;
    j["previous"] = e.previous;
    j["written"] = e.written;
  } else {
    j["row"] = netd::RowJson(e.row);
  }
  return j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string NetdJournal::SerialiseRoutes(std::uint64_t first, std::uint64_t connection, Kind kind,
                                         const std::vector<ForwardRow>& rows) {
  // Written as text: the list of a large request is one long line, and a JSON document of it would cost more than
  // the write.
  std::string line = R"({"connection":)" + std::to_string(connection) + R"(,"first":)" + std::to_string(first) +
                     R"(,"kind":")" + KindName(kind) + R"(","rows":[)";
  line.reserve(line.size() + rows.size() * 48 + 4);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) line += ',';
    netd::AppendCompactRow(line, rows[i]);
  }
  return line + "]}\n";
}

bool NetdJournal::ParseLine(const std::string& line, std::vector<Entry>& entries, std::vector<Struck>& struck) {
  entries.clear();
  struck.clear();
  const json j = json::parse(line, nullptr, false);
  if (!j.is_object()) return false;
  if (j.contains("struck")) {
    if (j.size() != 1) return false;
    std::uint64_t one = 0;
    if (Id(j, "struck", one)) {
      struck.push_back({one, one});
      return true;
    }
    const json& ranges = j.at("struck");
    if (!ranges.is_array()) return false;
    for (const json& r : ranges) {
      if (!r.is_array() || r.size() != 2 || !r[0].is_number_unsigned() || !r[1].is_number_unsigned()) return false;
      const Struck s{r[0].get<std::uint64_t>(), r[1].get<std::uint64_t>()};
      if (s.first == 0 || s.last < s.first) return false;
      struck.push_back(s);
    }
    return true;
  }
  Entry e;
  if (!Id(j, "connection", e.connection) || !j.contains("kind") || !j.at("kind").is_string()) return false;
  const std::string kind = j.at("kind").get<std::string>();
  std::string why;
  if (kind == "dns-written") {
    e.kind = Kind::DnsWritten;
  } else if (kind == "route-added") {
    e.kind = Kind::RouteAdded;
  } else if (kind == "route-removed") {
    e.kind = Kind::RouteRemoved;
  } else {
    return false;
  }
  if (j.contains("first")) {
    std::uint64_t first = 0;
    if (e.kind == Kind::DnsWritten || !Id(j, "first", first) || !j.contains("rows") || !j.at("rows").is_array())
      return false;
    const json& rows = j.at("rows");
    if (rows.empty() || first > std::numeric_limits<std::uint64_t>::max() - rows.size()) return false;
    entries.reserve(rows.size());
    for (const json& r : rows) {
      e.id = first + entries.size();
      if (!netd::ReadListedRow(r, e.row, why)) {
        entries.clear();
        return false;
      }
      entries.push_back(e);
    }
    return true;
  }
  if (!Id(j, "id", e.id)) return false;
  if (e.kind == Kind::DnsWritten ? !Texts(j, e) : !j.contains("row") || !netd::ReadRow(j.at("row"), e.row, why))
    return false;
  entries.push_back(std::move(e));
  return true;
}

void NetdJournal::load() {
  std::ifstream in(m_path, std::ios::binary);
  if (!in) return;
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Entry> entries, all;
  std::vector<Struck> struck, strikes;
  std::size_t pos = 0;
  while (pos < content.size()) {
    const std::size_t end = content.find('\n', pos);
    if (end == std::string::npos) {
      m_tornTail = true;  // a torn last line: the next line starts on a line of its own
      break;
    }
    const std::string line = content.substr(pos, end - pos);
    pos = end + 1;
    if (!ParseLine(line, entries, struck)) continue;
    for (auto& e : entries) {
      m_nextId = std::max(m_nextId, e.id + 1);
      m_lastConnection = std::max(m_lastConnection, e.connection);
      all.push_back(std::move(e));
    }
    for (const auto& s : struck) {
      if (s.last < std::numeric_limits<std::uint64_t>::max()) m_nextId = std::max(m_nextId, s.last + 1);
      strikes.push_back(s);
    }
  }
  // A strike names entries written before it: the ids of one file are never used twice.
  std::sort(strikes.begin(), strikes.end(), [](const Struck& a, const Struck& b) { return a.first < b.first; });
  std::vector<Struck> merged;
  for (const auto& s : strikes) {
    if (!merged.empty() && s.first <= merged.back().last) {
      merged.back().last = std::max(merged.back().last, s.last);
    } else {
      merged.push_back(s);
    }
  }
  for (auto& e : all) {
    const auto it = std::upper_bound(merged.begin(), merged.end(), e.id,
                                     [](std::uint64_t id, const Struck& s) { return id < s.first; });
    if (it != merged.begin() && e.id <= std::prev(it)->last) continue;
    m_pending.push_back(std::move(e));
  }
  std::stable_sort(m_pending.begin(), m_pending.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
}

bool NetdJournal::openFile() {
  if (m_fd >= 0) return true;
  MakeParents(m_path);
  m_fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (m_fd < 0) m_lastError = m_path + ": " + std::strerror(errno);
  return m_fd >= 0;
}

bool NetdJournal::append(const std::string& line) {
  if (!openFile()) return false;
  const std::string text = m_tornTail ? "\n" + line : line;
  m_tornTail = false;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(m_fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_lastError = m_path + ": " + std::strerror(errno);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fdatasync(m_fd) != 0) {
    m_lastError = m_path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::uint64_t NetdJournal::record(Entry entry) {
  entry.id = m_nextId++;
  if (!append(Serialise(entry))) return 0;
  m_pending.push_back(std::move(entry));
  return m_pending.back().id;
}

std::uint64_t NetdJournal::recordRoutes(std::uint64_t connection, Kind kind, const std::vector<ForwardRow>& rows) {
  if (rows.empty() || kind == Kind::DnsWritten) return 0;
  const std::uint64_t first = m_nextId;
  m_nextId += rows.size();
  if (!append(SerialiseRoutes(first, connection, kind, rows))) return 0;
  m_pending.reserve(m_pending.size() + rows.size());
  Entry e;
  e.connection = connection;
  e.kind = kind;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    e.id = first + i;
    e.row = rows[i];
    m_pending.push_back(e);
  }
  return first;
}

void NetdJournal::strike(std::uint64_t id) {
  strike(std::vector<std::uint64_t>{id});
}

void NetdJournal::strike(const std::vector<std::uint64_t>& ids) {
  std::vector<std::uint64_t> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::uint64_t> gone;
  std::erase_if(m_pending, [&](const Entry& p) {
    if (!std::binary_search(sorted.begin(), sorted.end(), p.id)) return false;
    gone.push_back(p.id);
    return true;
  });
  if (gone.empty()) return;
  if (m_pending.empty() && openFile() && ::ftruncate(m_fd, 0) == 0) {
    m_tornTail = false;
    ::fdatasync(m_fd);
    return;
  }
  if (gone.size() == 1) {
    append(json{{"struck", gone[0]}}.dump() + "\n");
    return;
  }
  // The pending entries are in id order, so gone is too: runs of following ids become ranges.
  std::string line = R"({"struck":[)";
  for (std::size_t i = 0; i < gone.size();) {
    std::size_t j = i;
    while (j + 1 < gone.size() && gone[j + 1] == gone[j] + 1)
      ++j;
    if (i) line += ',';
    line += '[' + std::to_string(gone[i]) + ',' + std::to_string(gone[j]) + ']';
    i = j + 1;
  }
  append(line + "]}\n");
}

std::vector<NetdJournal::Entry> NetdJournal::pending(std::uint64_t connection) const {
  if (connection == 0) return m_pending;
  std::vector<Entry> out;
  out.reserve(m_pending.size());
  for (const auto& e : m_pending) {
    if (e.connection == connection) out.push_back(e);
  }
  return out;
}

}  // namespace varonel
