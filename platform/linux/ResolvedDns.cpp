#include "platform/linux/ResolvedDns.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

extern char** environ;

namespace varonel {

bool ResolvedDns::Running() {
  struct stat st {};
  return ::stat("/run/systemd/resolve/io.systemd.Resolve", &st) == 0;
}

std::string ResolvedDns::ParseLinkServers(const std::string& output) {
  const auto colon = output.find("):");
  std::stringstream ss(colon == std::string::npos ? std::string() : output.substr(colon + 2));
  std::string word, out;
  while (ss >> word) {
    if (!out.empty()) out += ",";
    out += word;
  }
  return out;
}

std::optional<std::string> ResolvedDns::Run(const std::vector<std::string>& args) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<std::string> all{"resolvectl"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "resolvectl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  std::string out;
  if (spawned == 0) {
    char buf[512];
    ssize_t n = 0;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0)
      out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

std::optional<std::string> ResolvedDns::readStatic(const std::string& adapter) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_written.find(adapter);
  return it == m_written.end() ? std::string() : it->second;
}

std::optional<std::string> ResolvedDns::readDhcp(const std::string& adapter) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (auto it = m_original.find(adapter); it != m_original.end()) return it->second;
  const auto out = Run({"dns", adapter});
  if (!out) return std::nullopt;
  return ParseLinkServers(*out);
}

std::string ResolvedDns::lastError() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastError;
}

bool ResolvedDns::writeStatic(const std::string& adapter, const std::string& servers) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lastError.clear();
  if (servers.empty()) {
    m_written.erase(adapter);
    m_original.erase(adapter);
    if (Run({"revert", adapter})) return true;
    m_lastError = "resolvectl revert " + adapter + " failed";
    return false;
  }
  if (!m_original.count(adapter)) {
    if (const auto out = Run({"dns", adapter})) m_original[adapter] = ParseLinkServers(*out);
  }
  std::vector<std::string> args{"dns", adapter};
  std::stringstream ss(servers);
  std::string s;
  while (std::getline(ss, s, ',')) {
    if (!s.empty()) args.push_back(s);
  }
  if (!Run(args)) {
    m_lastError = "resolvectl dns " + adapter + " failed";
    return false;
  }
  m_written[adapter] = servers;
  return true;
}

}  // namespace varonel
