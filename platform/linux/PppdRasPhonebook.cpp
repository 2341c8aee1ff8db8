#include "platform/linux/PppdRasPhonebook.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/RasEntryJson.h"
#include "platform/RasMemoryPhonebook.h"
#include "platform/linux/PppdRasOptions.h"

namespace varonel {

namespace fs = std::filesystem;

namespace {

std::optional<nlohmann::json> readJson(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  auto j = nlohmann::json::parse(ss.str(), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

}  // namespace

PppdRasPhonebook::PppdRasPhonebook(PppdRasConfig config) : m_config(std::move(config)) {}

std::string PppdRasPhonebook::recordPath(const std::string& name) const {
  return m_config.stateDir + "/" + name + ".entry.json";
}
std::string PppdRasPhonebook::credentialsPath(const std::string& name) const {
  return m_config.stateDir + "/" + name + ".credentials.json";
}

bool PppdRasPhonebook::ensureStateDir() const {
  std::error_code ec;
  fs::create_directories(m_config.stateDir, ec);
  return ::chmod(m_config.stateDir.c_str(), 0700) == 0;
}

bool PppdRasPhonebook::writeFile(const std::string& path, const std::string& text, unsigned mode) {
  std::string tmp = path + ".tmp-" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0;
  std::size_t done = 0;
  while (ok && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) ok = false;
    done += n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) return true;
  ::unlink(tmp.c_str());
  return false;
}

std::uint32_t PppdRasPhonebook::setEntry(const std::string& name, const RasEntry& entry) {
  if (!IsValidRasEntryName(name)) return RasError::InvalidName;
  if (!entry.szLocalPhoneNumber.empty() && !PppdRasOptions::isSafeServer(entry.szLocalPhoneNumber))
    return RasError::InvalidParameter;
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::string peers = PppdRasOptions::peersFilePath(m_config, name);
  if (fs::exists(peers) && !fs::exists(recordPath(name))) return RasError::AlreadyExists;  // not ours
  std::error_code ec;
  fs::create_directories(m_config.peersDir, ec);
  if (!ensureStateDir()) return RasError::CannotWritePhonebook;
  if (!writeFile(recordPath(name), RasEntryToJson(entry).dump(2) + "\n", 0600) ||
      !writeFile(peers, PppdRasOptions::peersFile(m_config, name, entry), 0644))
    return RasError::CannotWritePhonebook;
  return 0;
}

std::uint32_t PppdRasPhonebook::getEntry(const std::string& name, RasEntry& out) const {
  if (!IsValidRasEntryName(name)) return RasError::CannotFindPhonebookEntry;
  std::lock_guard<std::mutex> lock(m_mutex);
  auto j = readJson(recordPath(name));
  if (!j) return RasError::CannotFindPhonebookEntry;
  return RasEntryFromJson(*j, out) ? 0 : RasError::CannotFindPhonebookEntry;
}

std::uint32_t PppdRasPhonebook::validateName(const std::string& name) const {
  if (!IsValidRasEntryName(name)) return RasError::InvalidName;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (fs::exists(recordPath(name)) || fs::exists(PppdRasOptions::peersFilePath(m_config, name)))
    return RasError::AlreadyExists;
  return 0;
}

std::uint32_t PppdRasPhonebook::deleteEntry(const std::string& name) {
  if (!IsValidRasEntryName(name)) return RasError::CannotFindPhonebookEntry;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!fs::exists(recordPath(name))) return RasError::CannotFindPhonebookEntry;
  std::error_code ec;
  fs::remove(PppdRasOptions::peersFilePath(m_config, name), ec);
  fs::remove(PppdRasOptions::secretsFilePath(m_config, name), ec);
  fs::remove(credentialsPath(name), ec);
  fs::remove(recordPath(name), ec);
  return 0;
}

std::uint32_t PppdRasPhonebook::setCredentials(const std::string& name, const RasCredentials& credentials) {
  RasCredentials stored;
  std::uint32_t rc = getCredentials(name, stored);
  if (rc == RasError::CannotFindPhonebookEntry) return rc;
  MergeRasCredentials(stored, credentials);
  std::string probe;
  if (!PppdRasOptions::quote(stored.szUserName, probe) || !PppdRasOptions::quote(stored.szPassword, probe))
    return RasError::InvalidParameter;
  nlohmann::json j = {{"dwMask", stored.dwMask},
                      {"szUserName", stored.szUserName},
                      {"szPassword", stored.szPassword},
                      {"szDomain", stored.szDomain}};
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!writeFile(credentialsPath(name), j.dump() + "\n", 0600)) return RasError::CannotWritePhonebook;
  if (!writeFile(PppdRasOptions::secretsFilePath(m_config, name),
                 PppdRasOptions::secretsFile(stored.szUserName, stored.szPassword), 0600))
    return RasError::CannotWritePhonebook;
  return 0;
}

std::uint32_t PppdRasPhonebook::getCredentials(const std::string& name, RasCredentials& out) const {
  if (!IsValidRasEntryName(name)) return RasError::CannotFindPhonebookEntry;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!fs::exists(recordPath(name))) return RasError::CannotFindPhonebookEntry;
  out = RasCredentials{};
  auto j = readJson(credentialsPath(name));
  if (!j) return 0;  // an entry without stored credentials
  try {
    out.dwMask = j->value("dwMask", 0u);
    out.szUserName = j->value("szUserName", "");
    out.szPassword = j->value("szPassword", "");
    out.szDomain = j->value("szDomain", "");
  } catch (const nlohmann::json::exception&) {
    // A damaged credentials file reads as an entry without stored credentials.
    out = RasCredentials{};
  }
  return 0;
}

std::uint32_t PppdRasPhonebook::writePeersFile(const std::string& name, const RasEntry& entry,
                                               const std::string& serverAddress) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!fs::exists(recordPath(name))) return RasError::CannotFindPhonebookEntry;
  return writeFile(PppdRasOptions::peersFilePath(m_config, name),
                   PppdRasOptions::peersFile(m_config, name, entry, serverAddress), 0644)
             ? 0
             : RasError::CannotWritePhonebook;
}

std::uint32_t PppdRasPhonebook::writeSecrets(const std::string& name, const std::string& user,
                                             const std::string& password) {
  std::string probe;
  if (!PppdRasOptions::quote(user, probe) || !PppdRasOptions::quote(password, probe)) return RasError::InvalidParameter;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!ensureStateDir()) return RasError::CannotWritePhonebook;
  return writeFile(PppdRasOptions::secretsFilePath(m_config, name), PppdRasOptions::secretsFile(user, password), 0600)
             ? 0
             : RasError::CannotWritePhonebook;
}

}  // namespace varonel
