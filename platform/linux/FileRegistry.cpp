#include "platform/linux/FileRegistry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace varonel {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {
constexpr const char* kFormat = "varonel-registry 1";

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

bool FileRegistry::parse(const std::string& text, RegistryStore& out, std::string& reason) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const std::exception& e) {
    reason = std::string("not valid JSON (") + e.what() + ")";
    return false;
  }
  if (!doc.is_object() || doc.value("format", std::string()) != kFormat || !doc.contains("keys") ||
      !doc["keys"].is_object()) {
    reason = "not a registry file";
    return false;
  }
  RegistryStore s;
  try {
  for (const auto& [path, values] : doc["keys"].items()) {
    if (!values.is_object()) {
      reason = "key \"" + path + "\" is not an object";
      return false;
    }
    s.createKey(path);
    for (const auto& [name, v] : values.items()) {
      if (!v.is_object() || !v.contains("type") || !v.contains("data")) {
        reason = "value \"" + name + "\" is malformed";
        return false;
      }
      const auto type = v["type"].get<std::string>();
      if (type == "string" && v["data"].is_string()) {
        s.write(path, name, RegValue::ofString(v["data"].get<std::string>()));
      } else if (type == "integer" && v["data"].is_number_unsigned() && v["data"].get<std::uint64_t>() <= 0xFFFFFFFFu) {
        s.write(path, name, RegValue::ofInteger(v["data"].get<std::uint32_t>()));
      } else {
        reason = "value \"" + name + "\" is malformed";
        return false;
      }
    }
  }
  } catch (const std::exception& e) {
    reason = std::string("malformed content (") + e.what() + ")";
    return false;
  }
  out = std::move(s);
  return true;
}

void FileRegistry::load(HiveFile& f) {
  std::error_code ec;
  if (!fs::exists(f.path, ec)) return;
  std::ifstream in(f.path, std::ios::binary);
  if (!in) {
    m_problems.push_back("cannot read " + f.path + ": " + std::strerror(errno));
    return;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string reason;
  if (parse(ss.str(), f.store, reason)) return;
  // Keep the damaged file for the user to look at; never silently drop what it held.
  std::string aside;
  for (int n = 1; n < 1000; ++n) {
    aside = f.path + ".corrupt-" + std::to_string(n);
    if (!fs::exists(aside, ec)) break;
  }
  fs::rename(f.path, aside, ec);
  m_problems.push_back("the settings file " + f.path + " is damaged (" + reason + ")" +
                       (ec ? "; it could not be set aside: " + ec.message() : "; it was set aside as " + aside) +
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
    s.createKey(key);
    return true;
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
      m_lastError = "key not found";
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
