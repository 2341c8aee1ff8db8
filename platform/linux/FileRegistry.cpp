#include "platform/linux/FileRegistry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>

namespace varonel {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {
constexpr const char* kFormat = "varonel-registry 1";

// A hive file whose text is longer than this (its overlong strings not counted) is not one of ours: the client
// keeps a few dozen short values.
constexpr std::size_t kMaxHiveText = std::size_t{8} << 20;

// While a file is read, a string whose written form is longer than this is replaced by a marker, so that a huge
// value never has to be held in memory. A text within kMaxRegistryText takes at most six bytes per byte when
// written ("\u0001"), so nothing that fits is replaced.
constexpr std::size_t kMaxWrittenString = 6 * kMaxRegistryText;
constexpr const char* kOversizeMarkerJson = "\"\\u0000varonel-oversize\"";
const std::string kOversizeMarker = std::string(1, '\0') + "varonel-oversize";

bool overlong(const std::string& text) {
  return text == kOversizeMarker || text.size() > kMaxRegistryText;
}

// A name for a message: the start of a long one.
std::string shown(const std::string& text) {
  if (overlong(text)) return "(overlong)";
  return text.size() <= 80 ? text : text.substr(0, 80) + "...";
}

// Copies JSON text piece by piece, replacing every overlong string by the marker.
class StringShortener {
 public:
  void feed(std::string_view piece) {
    for (const char c : piece) {
      if (!m_inString) {
        m_out.push_back(c);
        if (c == '"') {
          m_inString = true;
          m_literal.clear();
          m_length = 0;
        }
        continue;
      }
      ++m_length;
      const bool closes = !m_escaped && c == '"';
      m_escaped = !m_escaped && c == '\\';
      if (closes) {
        m_inString = false;
        if (m_length - 1 > kMaxWrittenString) {
          m_out.pop_back();  // the opening quote: the marker brings its own
          m_out += kOversizeMarkerJson;
        } else {
          m_out += m_literal;
          m_out.push_back('"');
        }
        continue;
      }
      if (m_length <= kMaxWrittenString) {
        m_literal.push_back(c);
      } else if (!m_literal.empty()) {
        m_literal = std::string();  // from here on only counted
      }
    }
  }
  // The text so far; a string still open at the end stays open, so the text does not parse.
  const std::string& text() const { return m_out; }
  std::string take() {
    if (m_inString && m_length <= kMaxWrittenString) m_out += m_literal;
    return std::move(m_out);
  }

 private:
  std::string m_out;
  std::string m_literal;
  std::size_t m_length = 0;
  bool m_inString = false;
  bool m_escaped = false;
};

bool writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Renames the file to the first free "<path>.corrupt-N"; an existing file of that name is never replaced.
bool setAside(const std::string& path, std::string& aside, std::string& error) {
  constexpr unsigned kMaxTries = 100000;
  for (unsigned n = 1; n <= kMaxTries; ++n) {
    aside = path + ".corrupt-" + std::to_string(n);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) continue;
    if (errno == EINVAL || errno == ENOSYS) {
      // a file system without renames that refuse to replace: look first
      struct stat st {};
      if (::lstat(aside.c_str(), &st) == 0) continue;
      if (::rename(path.c_str(), aside.c_str()) == 0) return true;
    }
    error = std::strerror(errno);
    return false;
  }
  error = "too many set-aside files";
  return false;
}

enum class ReadResult { Read, Unreadable, Damaged };

// Reads the file with its overlong strings already replaced. Unreadable: it cannot be opened or read (the reason
// says why); Damaged: it is no settings file of ours whatever it holds.
ReadResult readShortened(const std::string& path, std::string& text, std::string& reason) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    reason = std::strerror(errno);
    return ReadResult::Unreadable;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    reason = "not a regular file";
    return ReadResult::Damaged;
  }
  StringShortener shortener;
  char buf[65536];
  ReadResult result = ReadResult::Read;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      result = ReadResult::Unreadable;
      break;
    }
    if (n == 0) break;
    shortener.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    if (shortener.text().size() > kMaxHiveText) {
      reason = "longer than " + std::to_string(kMaxHiveText) + " bytes";
      result = ReadResult::Damaged;
      break;
    }
  }
  ::close(fd);
  if (result == ReadResult::Read) text = shortener.take();
  return result;
}

// Reads a hive from text whose overlong strings were replaced. Every member is read under the one guard: whatever
// its shape, the text is a hive or it gives a reason.
bool parseShortened(const std::string& text, RegistryStore& out, std::string& reason,
                    std::vector<std::string>* leftOut) {
  if (text.size() > kMaxHiveText) {
    reason = "longer than " + std::to_string(kMaxHiveText) + " bytes";
    return false;
  }
  try {
    json doc;
    try {
      doc = json::parse(text);
    } catch (const json::exception& e) {
      reason = std::string("not valid JSON (") + e.what() + ")";
      return false;
    }
    const auto format = doc.is_object() ? doc.find("format") : doc.end();
    const auto keys = doc.is_object() ? doc.find("keys") : doc.end();
    if (!doc.is_object() || format == doc.end() || !format->is_string() || *format != kFormat || keys == doc.end() ||
        !keys->is_object()) {
      reason = "not a registry file";
      return false;
    }
    RegistryStore s;
    std::vector<std::string> dropped;
    const std::string limit = " longer than " + std::to_string(kMaxRegistryText) + " bytes";
    for (const auto& [path, values] : keys->items()) {
      if (!values.is_object()) {
        reason = "key \"" + shown(path) + "\" is not an object";
        return false;
      }
      if (overlong(path)) {
        dropped.push_back("a key path" + limit + " was left out");
        continue;
      }
      s.createKey(path);
      for (const auto& [name, v] : values.items()) {
        const auto type = v.is_object() ? v.find("type") : v.end();
        const auto data = v.is_object() ? v.find("data") : v.end();
        if (!v.is_object() || type == v.end() || data == v.end() || !type->is_string()) {
          reason = "value \"" + shown(name) + "\" is malformed";
          return false;
        }
        if (overlong(name)) {
          dropped.push_back("a value name" + limit + " in key \"" + shown(path) + "\" was left out");
          continue;
        }
        if (*type == "string" && data->is_string()) {
          const auto& textValue = data->get_ref<const std::string&>();
          if (overlong(textValue)) {
            dropped.push_back("the value \"" + name + "\" of key \"" + shown(path) + "\" is" + limit +
                              " and was left out");
            continue;
          }
          s.write(path, name, RegValue::ofString(textValue));
        } else if (*type == "integer" && data->is_number_unsigned() && data->get<std::uint64_t>() <= 0xFFFFFFFFu) {
          s.write(path, name, RegValue::ofInteger(static_cast<std::uint32_t>(data->get<std::uint64_t>())));
        } else {
          reason = "value \"" + shown(name) + "\" is malformed";
          return false;
        }
      }
    }
    out = std::move(s);
    if (leftOut) *leftOut = std::move(dropped);
    return true;
  } catch (const std::exception& e) {
    reason = std::string("malformed content (") + e.what() + ")";
    return false;
  }
}

}  // namespace

FileRegistry::Paths FileRegistry::defaultPaths() {
  Paths p;
  if (const char* dir = std::getenv("DRAVIK_STATE_DIR"); dir && *dir) {
    p.userFile = std::string(dir) + "/user/registry.json";
    p.machineFile = std::string(dir) + "/machine/registry.json";
    return p;
  }
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    config = std::string(home) + "/.config";
  } else {
    config = "/tmp";
  }
  p.userFile = config + "/varonel/registry.json";
  p.machineFile = "/var/lib/varonel/registry.json";
  return p;
}

FileRegistry::FileRegistry(Paths paths) {
  m_user.path = std::move(paths.userFile);
  m_user.privateFile = true;
  m_machine.path = std::move(paths.machineFile);
  load(m_user);
  load(m_machine);
}

std::string FileRegistry::serialise(const RegistryStore& s) {
  json keys = json::object();
  for (const auto& [canon, key] : s.keys()) {
    json values = json::object();
    for (const auto& [lowerName, v] : key.values) {
      if (v.value.type == RegValue::Type::String) {
        values[v.name] = json{{"type", "string"}, {"data", v.value.text}};
      } else {
        values[v.name] = json{{"type", "integer"}, {"data", v.value.number}};
      }
    }
    keys[key.path] = std::move(values);
  }
  json doc = {{"format", kFormat}, {"keys", std::move(keys)}};
  // Invalid UTF-8 in a value is replaced rather than refused: the file must always be written.
  return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

bool FileRegistry::parse(const std::string& text, RegistryStore& out, std::string& reason,
                         std::vector<std::string>* leftOut) {
  StringShortener shortener;
  shortener.feed(text);
  return parseShortened(shortener.take(), out, reason, leftOut);
}

void FileRegistry::load(HiveFile& f) {
  struct stat st {};
  if (::lstat(f.path.c_str(), &st) != 0) {
    if (errno != ENOENT) m_problems.push_back("cannot read " + f.path + ": " + std::strerror(errno));
    return;
  }
  std::string text, reason;
  std::vector<std::string> leftOut;
  const ReadResult read = readShortened(f.path, text, reason);
  if (read == ReadResult::Unreadable) {
    m_problems.push_back("cannot read " + f.path + ": " + reason);
    return;
  }
  if (read == ReadResult::Read && parseShortened(text, f.store, reason, &leftOut)) {
    for (const auto& sentence : leftOut)
      m_problems.push_back("in the settings file " + f.path + ", " + sentence);
    return;
  }
  // Keep the damaged file for the user to look at; never silently drop what it held.
  std::string aside, error;
  const bool moved = setAside(f.path, aside, error);
  m_problems.push_back("the settings file " + f.path + " is damaged (" + reason + ")" +
                       (moved ? "; it was set aside as " + aside : "; it could not be set aside: " + error) +
                       " and the settings start empty");
}

bool FileRegistry::store(const HiveFile& f, const RegistryStore& content) {
  const fs::path path(f.path);
  std::error_code ec;
  const fs::path dir = path.parent_path();
  if (!dir.empty() && !fs::exists(dir, ec)) {
    fs::create_directories(dir, ec);
    if (ec) {
      m_lastError = "cannot create " + dir.string() + ": " + ec.message();
      return false;
    }
    if (f.privateFile) ::chmod(dir.c_str(), 0700);
  }
  const std::string tmp = f.path + ".tmp." + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, f.privateFile ? 0600 : 0644);
  if (fd < 0) {
    m_lastError = "cannot write " + tmp + ": " + std::strerror(errno);
    return false;
  }
  const std::string data = serialise(content);
  const bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
  const int savedErrno = errno;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), f.path.c_str()) != 0) {
    m_lastError = "cannot write " + f.path + ": " + std::strerror(ok ? errno : savedErrno);
    ::unlink(tmp.c_str());
    return false;
  }
  if (const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

template <typename Change>
bool FileRegistry::commit(Hive hive, Change change) {
  HiveFile& f = hiveFile(hive);
  RegistryStore copy = f.store;
  if (!change(copy)) return false;
  if (!store(f, copy)) return false;
  f.store = std::move(copy);
  return true;
}

bool FileRegistry::keyExists(Hive hive, const std::string& key) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return hiveFile(hive).store.keyExists(key);
}

bool FileRegistry::createKey(Hive hive, const std::string& key) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (hiveFile(hive).store.keyExists(key)) return true;
  return commit(hive, [&](RegistryStore& s) {
    if (s.createKey(key)) return true;
    m_lastError = RegistryStore::lengthRefusal(key);
    return false;
  });
}

bool FileRegistry::deleteKey(Hive hive, const std::string& key) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return commit(hive, [&](RegistryStore& s) { return s.deleteKey(key); });
}

std::optional<RegValue> FileRegistry::readValue(Hive hive, const std::string& key, const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return hiveFile(hive).store.read(key, name);
}

bool FileRegistry::writeValue(Hive hive, const std::string& key, const std::string& name, const RegValue& value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (hiveFile(hive).store.read(key, name) == value) return true;
  return commit(hive, [&](RegistryStore& s) {
    if (!s.write(key, name, value)) {
      m_lastError = RegistryStore::lengthRefusal(key, name, value);
      if (m_lastError.empty()) m_lastError = "key not found";
      return false;
    }
    return true;
  });
}

bool FileRegistry::deleteValue(Hive hive, const std::string& key, const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return commit(hive, [&](RegistryStore& s) { return s.remove(key, name); });
}

std::vector<std::string> FileRegistry::valueNames(Hive hive, const std::string& key) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return hiveFile(hive).store.valueNames(key);
}

std::string FileRegistry::lastError() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastError;
}

std::vector<std::string> FileRegistry::problems() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_problems;
}

}  // namespace varonel
