#include "platform/linux/LinuxProcesses.h"

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace varonel {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> readWhole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

}  // namespace

LinuxProcesses::LinuxProcesses(std::string procRoot) : m_procRoot(std::move(procRoot)) {}

std::vector<ProcessInfo> LinuxProcesses::list() const {
  std::vector<ProcessInfo> out;
  std::error_code ec;
  for (const auto& dirent : fs::directory_iterator(m_procRoot, ec)) {
    const std::string name = dirent.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    ProcessInfo p;
    p.pid = static_cast<std::uint32_t>(std::stoul(name));
    std::error_code linkError;
    fs::path exe = fs::read_symlink(dirent.path() / "exe", linkError);
    if (!linkError) {
      p.exeName = exe.filename().string();
      const std::string deleted = " (deleted)";
      if (p.exeName.size() > deleted.size() && p.exeName.ends_with(deleted))
        p.exeName.resize(p.exeName.size() - deleted.size());
    } else if (auto comm = readWhole(dirent.path() / "comm")) {
      p.exeName = *comm;
      while (!p.exeName.empty() && p.exeName.back() == '\n')
        p.exeName.pop_back();
    } else {
      continue;  // gone meanwhile
    }
    if (auto cmdline = readWhole(dirent.path() / "cmdline"); cmdline && !cmdline->empty()) {
      std::string text = *cmdline;
      while (!text.empty() && text.back() == '\0')
        text.pop_back();
      std::replace(text.begin(), text.end(), '\0', ' ');
      p.commandLine = text;
    }
    out.push_back(std::move(p));
  }
  std::sort(out.begin(), out.end(), [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
  return out;
}

bool LinuxProcesses::terminate(std::uint32_t pid) {
  if (pid == 0 || pid > 0x7fffffffu) return false;
  return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

}  // namespace varonel
