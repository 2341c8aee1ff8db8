#include "netd/NetdJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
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

bool NetdJournal::ParseLine(const std::string& line, Entry& e, std::uint64_t& struck) {
  struck = 0;
  const json j = json::parse(line, nullptr, false);
  if (!j.is_object()) return false;
  if (j.contains("struck")) return j.size() == 1 && Id(j, "struck", struck);
  e = Entry{};
  if (!Id(j, "id", e.id) || !Id(j, "connection", e.connection) || !j.contains("kind") || !j.at("kind").is_string()) {
    return false;
  }
  const std::string kind = j.at("kind").get<std::string>();
  std::string why;
  if (kind == "dns-written") {
    e.kind = Kind::DnsWritten;
    return Texts(j, e);
  }
  if (kind == "route-added") {
    e.kind = Kind::RouteAdded;
  } else if (kind == "route-removed") {
    e.kind = Kind::RouteRemoved;
  } else {
    return false;
  }
  return j.contains("row") && netd::ReadRow(j.at("row"), e.row, why);
}

void NetdJournal::load() {
  std::ifstream in(m_path, std::ios::binary);
  if (!in) return;
  std::string line;
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t pos = 0;
  while (pos < content.size()) {
    const std::size_t end = content.find('\n', pos);
    if (end == std::string::npos) {
      m_tornTail = true;  // a torn last line: the next line starts on a line of its own
      break;
    }
    line = content.substr(pos, end - pos);
    pos = end + 1;
    Entry e;
    std::uint64_t struck = 0;
    if (!ParseLine(line, e, struck)) continue;
    if (struck) {
      std::erase_if(m_pending, [&](const Entry& p) { return p.id == struck; });
      m_nextId = std::max(m_nextId, struck + 1);
    } else {
      m_pending.push_back(e);
      m_nextId = std::max(m_nextId, e.id + 1);
      m_lastConnection = std::max(m_lastConnection, e.connection);
    }
  }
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

void NetdJournal::strike(std::uint64_t id) {
  const auto before = m_pending.size();
  std::erase_if(m_pending, [&](const Entry& p) { return p.id == id; });
  if (id == 0 || m_pending.size() == before) return;
  if (m_pending.empty() && openFile() && ::ftruncate(m_fd, 0) == 0) {
    m_tornTail = false;
    ::fdatasync(m_fd);
    return;
  }
  append(json{{"struck", id}}.dump() + "\n");
}

std::vector<NetdJournal::Entry> NetdJournal::pending(std::uint64_t connection) const {
  if (connection == 0) return m_pending;
  std::vector<Entry> out;
  for (const auto& e : m_pending) {
    if (e.connection == connection) out.push_back(e);
  }
  return out;
}

}  // namespace varonel
