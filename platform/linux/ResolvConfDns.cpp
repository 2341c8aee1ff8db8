#include "platform/linux/ResolvConfDns.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace varonel {

namespace {

constexpr const char* kSymlinkTag = "#dravik-symlink:";

std::optional<std::string> ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void MakeParents(const std::string& path) {
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0755);
  }
}

std::string Reason(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Rewrites the file itself: truncate, write, sync. What a file that cannot be replaced (a mount point of its own:
// containers and `ip netns exec` bind-mount resolv.conf) needs; a symbolic link is never followed.
bool WriteInPlace(const std::string& path, const std::string& text, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    error = Reason(path);
    return false;
  }
  bool ok = WriteAll(fd, text);
  if (!ok) error = Reason(path);
  if (ok && ::fsync(fd) != 0) {
    error = Reason(path);
    ok = false;
  }
  ::close(fd);
  return ok;
}

// Writes the text beside the target, syncs it and renames it over the target. When the target cannot be replaced
// (EBUSY, EXDEV: a mount point) or nothing can be created beside it (a read-only folder), the target is written in
// place.
bool WriteFile(const std::string& path, const std::string& text, mode_t mode, std::string& error) {
  MakeParents(path);
  const std::string tmp = path + ".dravik-tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    const int e = errno;
    struct stat st {};
    if ((e == EROFS || e == EACCES || e == EPERM) && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      return WriteInPlace(path, text, error);
    }
    errno = e;
    error = Reason(tmp);
    return false;
  }
  bool ok = WriteAll(fd, text);
  if (!ok) error = Reason(tmp);
  if (ok && ::fsync(fd) != 0) {
    error = Reason(tmp);
    ok = false;
  }
  ::close(fd);
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    if (e == EBUSY || e == EXDEV) return WriteInPlace(path, text, error);
    errno = e;
    error = Reason(path);
    return false;
  }
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

std::vector<std::string> Split(const std::string& list, char sep) {
  std::vector<std::string> out;
  std::stringstream ss(list);
  std::string part;
  while (std::getline(ss, part, sep)) {
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

bool IsNameserverLine(const std::string& line) {
  std::stringstream ls(line);
  std::string word;
  return (ls >> word) && word == "nameserver";
}

// The target of a backup that records a symbolic link, empty for a backup of a file.
std::string LinkTarget(const std::string& backup) {
  if (backup.rfind(kSymlinkTag, 0) != 0) return {};
  const std::string target = backup.substr(std::string(kSymlinkTag).size());
  return target.substr(0, target.find('\n'));
}

}  // namespace

ResolvConfDns::ResolvConfDns(std::string path, std::string backupPath)
    : m_path(std::move(path)), m_backup(std::move(backupPath)) {}

std::string ResolvConfDns::Servers(const std::string& text) {
  std::string out;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) {
    std::stringstream ls(line);
    std::string word, server;
    if (!(ls >> word) || word != "nameserver" || !(ls >> server)) continue;
    if (!out.empty()) out += ",";
    out += server;
  }
  return out;
}

std::string ResolvConfDns::Swapped(const std::string& original, const std::string& servers,
                                   const std::string& backupPath) {
  std::string text = std::string(kMarker) + "\n# The original is kept in " + backupPath + " and is put back later.\n";
  for (const auto& s : Split(servers, ','))
    text += "nameserver " + s + "\n";
  std::stringstream ss(original);
  std::string line;
  while (std::getline(ss, line)) {
    if (!IsNameserverLine(line)) text += line + "\n";
  }
  return text;
}

bool ResolvConfDns::ours(const std::string& text) const {
  return text.rfind(kMarker, 0) == 0;
}

std::optional<std::string> ResolvConfDns::originalText() const {
  const auto backup = ReadText(m_backup);
  if (!backup) return std::nullopt;
  if (backup->rfind(kSymlinkTag, 0) != 0) return backup;
  return ReadText(LinkTarget(*backup));
}

std::optional<std::string> ResolvConfDns::readStatic(const std::string&) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto text = ReadText(m_path);
  if (!text || !ours(*text)) return std::string();
  return Servers(*text);
}

std::optional<std::string> ResolvConfDns::readDhcp(const std::string&) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto text = ReadText(m_path);
  if (text && ours(*text)) return Servers(originalText().value_or(""));
  return text ? Servers(*text) : std::string();
}

std::string ResolvConfDns::lastError() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastError;
}

bool ResolvConfDns::restore() {
  const auto original = ReadText(m_backup);
  if (!original) {
    m_lastError = Reason(m_backup);
    return false;
  }
  bool ok = false;
  if (original->rfind(kSymlinkTag, 0) == 0) {
    const std::string tmp = m_path + ".dravik-tmp";
    ::unlink(tmp.c_str());
    ok = ::symlink(LinkTarget(*original).c_str(), tmp.c_str()) == 0 && ::rename(tmp.c_str(), m_path.c_str()) == 0;
    if (!ok) {
      m_lastError = Reason(m_path);
      ::unlink(tmp.c_str());
    }
  } else {
    ok = WriteFile(m_path, *original, 0644, m_lastError);
  }
  if (ok) ::unlink(m_backup.c_str());
  return ok;
}

bool ResolvConfDns::writeStatic(const std::string&, const std::string& servers) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lastError.clear();
  const auto current = ReadText(m_path);
  const bool isOurs = current && ours(*current);
  if (servers.empty()) return isOurs ? restore() : true;
  std::string original;  // the text whose other lines are kept
  if (isOurs) {
    original = originalText().value_or("");
  } else {
    std::string backup;
    struct stat st {};
    if (::lstat(m_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      char target[4096];
      const ssize_t n = ::readlink(m_path.c_str(), target, sizeof target - 1);
      if (n <= 0) {
        m_lastError = Reason(m_path);
        return false;
      }
      backup = std::string(kSymlinkTag) + std::string(target, static_cast<std::size_t>(n)) + "\n";
    } else {
      backup = current.value_or("");
    }
    original = current.value_or("");
    if (!WriteFile(m_backup, backup, 0644, m_lastError)) return false;
  }
  if (WriteFile(m_path, Swapped(original, servers, m_backup), 0644, m_lastError)) return true;
  // Nothing was switched: the backup of a first write is not needed.
  if (!isOurs) ::unlink(m_backup.c_str());
  return false;
}

}  // namespace varonel
