#include "platform/linux/ResolvConfDns.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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

// Writes the text beside the target, syncs it and renames it over the target.
bool WriteAtomically(const std::string& path, const std::string& text, mode_t mode) {
  MakeParents(path);
  const std::string tmp = path + ".dravik-tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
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

bool ResolvConfDns::ours(const std::string& text) const {
  return text.rfind(kMarker, 0) == 0;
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
  if (text && ours(*text)) {
    const auto original = ReadText(m_backup);
    if (!original || original->rfind(kSymlinkTag, 0) == 0) {
      // The original was a link: read where it points.
      const auto target = original ? original->substr(std::string(kSymlinkTag).size()) : std::string();
      const auto linked = ReadText(target.empty() ? "" : target.substr(0, target.find('\n')));
      return linked ? Servers(*linked) : std::string();
    }
    return Servers(*original);
  }
  return text ? Servers(*text) : std::string();
}

bool ResolvConfDns::restore() {
  const auto original = ReadText(m_backup);
  if (!original) return false;
  bool ok = false;
  if (original->rfind(kSymlinkTag, 0) == 0) {
    std::string target = original->substr(std::string(kSymlinkTag).size());
    target = target.substr(0, target.find('\n'));
    const std::string tmp = m_path + ".dravik-tmp";
    ::unlink(tmp.c_str());
    ok = ::symlink(target.c_str(), tmp.c_str()) == 0 && ::rename(tmp.c_str(), m_path.c_str()) == 0;
  } else {
    ok = WriteAtomically(m_path, *original, 0644);
  }
  if (ok) ::unlink(m_backup.c_str());
  return ok;
}

bool ResolvConfDns::writeStatic(const std::string&, const std::string& servers) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto current = ReadText(m_path);
  const bool isOurs = current && ours(*current);
  if (servers.empty()) return isOurs ? restore() : true;
  std::string original;
  if (isOurs) {
    original = ReadText(m_backup).value_or("");
  } else {
    struct stat st {};
    if (::lstat(m_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      char target[4096];
      const ssize_t n = ::readlink(m_path.c_str(), target, sizeof target - 1);
      if (n <= 0) return false;
      original = std::string(kSymlinkTag) + std::string(target, static_cast<std::size_t>(n)) + "\n";
    } else {
      original = current.value_or("");
    }
    if (!WriteAtomically(m_backup, original, 0644)) return false;
  }
  std::string text = std::string(kMarker) + "\n# The original is kept in " + m_backup + " and is put back later.\n";
  for (const auto& s : Split(servers, ','))
    text += "nameserver " + s + "\n";
  // Keep the search domains and options of the original.
  std::stringstream ss(original.rfind(kSymlinkTag, 0) == 0 ? std::string() : original);
  std::string line;
  while (std::getline(ss, line)) {
    if (line.rfind("search", 0) == 0 || line.rfind("domain", 0) == 0 || line.rfind("options", 0) == 0)
      text += line + "\n";
  }
  return WriteAtomically(m_path, text, 0644);
}

}  // namespace varonel
