/*
 * Keeps an append-only file of system network changes so a later run can undo what a dead one
 * left. Each change is a "+id kind ..." line and each undo a "-id" line. load replays the file
 * into m_pending, dropping struck entries, and sets m_nextId past every id seen. record and strike
 * append under the mutex and sync the data before returning. A strike that empties the pending
 * list truncates the file instead.
 */
#include "client/netcfg/NetworkJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace varonel {

namespace {

const char* KindName(NetworkJournal::Kind k) {
  switch (k) {
    case NetworkJournal::Kind::RoutesAdded:
      return "routes-added";
    case NetworkJournal::Kind::RoutesRemoved:
      return "routes-removed";
    case NetworkJournal::Kind::DnsWritten:
      return "dns-written";
  }
  return "?";
}

std::string Escape(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "=";  // keeps an empty text a field of its own
  for (unsigned char c : s) {
    // Blanks, control bytes, '%', '=' and bytes from 0x7F up become %XX, so a field never holds
    // the space that separates words: "eth 0" becomes "=eth%200".
    if (c <= ' ' || c == '%' || c == '=' || c >= 0x7F) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool Unescape(const std::string& s, std::string& out) {
  // A field must start with the '=' Escape adds. A lone "=" decodes to an empty text.
  if (s.empty() || s[0] != '=') return false;
  out.clear();
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Two hex digits must follow '%'. A cut-off escape such as "=a%4" fails the whole field.
    if (i + 2 >= s.size()) return false;
    unsigned v = 0;
    const char* from = s.data() + i + 1;
    const auto [ptr, ec] = std::from_chars(from, from + 2, v, 16);
    if (ec != std::errc() || ptr != from + 2) return false;
    out += static_cast<char>(v);
    i += 2;
  }
  return true;
}

// A whole word of decimal digits; false for anything else (empty, signs, blanks, overflow).
template <typename T>
bool ParseNumber(const std::string& text, T& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

// A route row becomes one slash-separated word of seven fields: destination, mask, next hop,
// interface index, type, protocol and metric. ParseRow reads it back.
std::string RowText(const ForwardRow& r) {
  return FormatIpv4(r.destination) + "/" + FormatIpv4(r.mask) + "/" + FormatIpv4(r.nextHop) + "/" +
         std::to_string(r.ifIndex) + "/" + std::to_string(r.type) + "/" + std::to_string(r.protocol) + "/" +
         std::to_string(r.metric1);
}

bool ParseRow(const std::string& text, ForwardRow& r) {
  std::vector<std::string> parts;
  std::stringstream ss(text);
  std::string p;
  while (std::getline(ss, p, '/'))
    parts.push_back(p);
  // A missing or extra field rejects the row, and with it the whole line.
  if (parts.size() != 7) return false;
  auto d = ParseIpv4(parts[0]), m = ParseIpv4(parts[1]), n = ParseIpv4(parts[2]);
  if (!d || !m || !n) return false;
  r = ForwardRow{};
  r.destination = *d;
  r.mask = *m;
  r.nextHop = *n;
  return ParseNumber(parts[3], r.ifIndex) && ParseNumber(parts[4], r.type) && ParseNumber(parts[5], r.protocol) &&
         ParseNumber(parts[6], r.metric1);
}

// Creates each parent directory in turn and ignores failures such as one that already exists. The
// open that follows reports any real error.
void MakeParents(const std::string& path) {
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0755);
  }
}

}  // namespace

NetworkJournal::NetworkJournal(std::string path) : m_path(std::move(path)) {
  load();
}

std::string NetworkJournal::DefaultPath(const std::string& stateDir) {
  if (!stateDir.empty()) return stateDir + "/machine/network-journal";
  // An empty or unset variable falls through to the fixed system path.
  if (const char* dir = std::getenv("DRAVIK_STATE_DIR"); dir && *dir) {
    return std::string(dir) + "/machine/network-journal";
  }
  return "/var/lib/varonel/network-journal";
}

std::string NetworkJournal::Serialise(const Entry& e) {
  std::string line = "+" + std::to_string(e.id) + " " + KindName(e.kind);
  if (e.kind == Kind::DnsWritten) {
    line += " " + Escape(e.adapter) + " " + Escape(e.previous) + " " + Escape(e.written);
  } else {
    for (const auto& r : e.rows)
      line += " " + RowText(r);
  }
  return line + "\n";
}

bool NetworkJournal::ParseLine(const std::string& line, Entry& e, std::uint64_t& struck) {
  struck = 0;
  // The first character is the sign and the rest are words. Ids must be positive decimal numbers,
  // so 0 stays free to mean failure.
  if (line.size() < 2) return false;
  std::stringstream ss(line.substr(1));
  std::vector<std::string> words;
  std::string w;
  while (ss >> w)
    words.push_back(w);
  if (words.empty()) return false;
  std::uint64_t id = 0;
  if (!ParseNumber(words[0], id) || id == 0) return false;
  if (line[0] == '-') {
    struck = id;
    return words.size() == 1;
  }
  if (line[0] != '+' || words.size() < 2) return false;
  e = Entry{};
  e.id = id;
  if (words[1] == "dns-written") {
    e.kind = Kind::DnsWritten;
    // The three escaped fields adapter, previous and written must all be present. A route kind may
    // carry any number of rows, including none.
    return words.size() == 5 && Unescape(words[2], e.adapter) && Unescape(words[3], e.previous) &&
           Unescape(words[4], e.written);
  }
  if (words[1] == "routes-added") {
    e.kind = Kind::RoutesAdded;
  } else if (words[1] == "routes-removed") {
    e.kind = Kind::RoutesRemoved;
  } else {
    return false;
  }
  for (std::size_t i = 2; i < words.size(); ++i) {
    ForwardRow r;
    if (!ParseRow(words[i], r)) return false;
    e.rows.push_back(r);
  }
  return true;
}

void NetworkJournal::load() {
  std::ifstream in(m_path, std::ios::binary);
  if (!in) return;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t pos = 0;
  while (pos < content.size()) {
    const std::size_t end = content.find('\n', pos);
    // A last line without a newline is ignored, since a crash can cut a write short.
    if (end == std::string::npos) break;  // a torn last line
    const std::string line = content.substr(pos, end - pos);
    pos = end + 1;
    Entry e;
    std::uint64_t struck = 0;
    if (!ParseLine(line, e, struck)) continue;
    if (struck) {
      // A strike removes the entry recorded earlier in the file. A strike of an unknown id only
      // advances m_nextId.
      std::erase_if(m_pending, [&](const Entry& p) { return p.id == struck; });
      m_nextId = std::max(m_nextId, struck + 1);
    } else {
      m_pending.push_back(e);
      m_nextId = std::max(m_nextId, e.id + 1);
    }
  }
}

bool NetworkJournal::append(const std::string& text) {
  struct stat st {};
  // A new file gets its parent directories created first. After the write, its directory is synced
  // so the new name persists.
  const bool existed = ::stat(m_path.c_str(), &st) == 0;
  if (!existed) MakeParents(m_path);
  const int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    m_lastError = m_path + ": " + std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_lastError = m_path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  const bool synced = ::fdatasync(fd) == 0;
  ::close(fd);
  if (!existed) {
    const auto slash = m_path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : m_path.substr(0, slash));
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }
  // A failed sync reports failure even though the bytes were written.
  if (!synced) m_lastError = m_path + ": " + std::strerror(errno);
  return synced;
}

std::uint64_t NetworkJournal::record(Entry entry) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The id is used up even when the append fails, so ids never repeat within a run. On failure 0
  // is returned and nothing is pending.
  entry.id = m_nextId++;
  if (!append(Serialise(entry))) return 0;
  m_pending.push_back(std::move(entry));
  return m_pending.back().id;
}

void NetworkJournal::strike(std::uint64_t id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Id 0, which record returns on failure, is ignored, as is an id no longer pending, so a second
  // strike writes nothing.
  if (id == 0) return;
  const auto before = m_pending.size();
  std::erase_if(m_pending, [&](const Entry& p) { return p.id == id; });
  if (m_pending.size() == before) return;
  if (m_pending.empty()) {
    // Nothing left to undo: start the file afresh (ids keep growing within this run).
    if (::truncate(m_path.c_str(), 0) == 0) {
      const int fd = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd >= 0) {
        ::fdatasync(fd);
        ::close(fd);
      }
      return;
    }
  }
  append("-" + std::to_string(id) + "\n");
}

std::vector<NetworkJournal::Entry> NetworkJournal::pending() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Returns a copy, so callers can read it while other threads record.
  return m_pending;
}

std::string NetworkJournal::lastError() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastError;
}

}  // namespace varonel
