#include "platform/linux/LinuxShell.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <thread>

extern char** environ;

namespace varonel {
namespace {

// Starts argv[0] (searched on PATH when it has no "/") without a shell; workFolder, when not empty, is the child's
// working folder.
bool spawnDetached(const std::vector<std::string>& argv, const std::string& workFolder = {}) {
  std::vector<char*> args;
  for (const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workFolder.c_str());
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
  // Reap the child in the background so it never lingers as a zombie.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

bool LinuxShell::open(const std::string& target) {
  if (target.empty()) return false;
  const bool looksLikeUrl = target.find("://") != std::string::npos || target.rfind("about:", 0) == 0;
  if (!looksLikeUrl && isExecutableFile(target)) {
    // A program starts in its own folder, where games look for their data.
    const std::string path = target.find('/') == std::string::npos ? "./" + target : target;
    const std::size_t slash = path.rfind('/');
    return spawnDetached({path}, slash == 0 ? "/" : path.substr(0, slash));
  }
  // A desktop entry is started as the desktop would start it; xdg-open would only show its text.
  if (!looksLikeUrl && target.size() > 8 && target.compare(target.size() - 8, 8, ".desktop") == 0 &&
      fileExists(target)) {
    if (spawnDetached({"gio", "launch", target})) return true;
  }
  return spawnDetached({"xdg-open", target});
}

bool LinuxShell::fileExists(const std::string& path) const {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool LinuxShell::removeFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

bool LinuxShell::folderWritable(const std::string& folder) const {
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string LinuxShell::programFolder() const {
  char buf[PATH_MAX + 1] = {};
  const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/'));
}

}  // namespace varonel
