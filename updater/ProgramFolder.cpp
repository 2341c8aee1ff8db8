#include "updater/ProgramFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace varonel {
namespace {

std::string realPath(const std::string& path) {
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) return {};
  std::string out(r);
  std::free(r);
  return out;
}

bool inside(const std::string& path, const std::string& folder) {
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            (folder == "/" || path[folder.size()] == '/'));
}

std::string systemError(int err) {
  return std::strerror(err);
}

constexpr const char* kTmp = ".tmp";
constexpr const char* kOld = ".update-old";  // the replaced file kept until every rename succeeded

}  // namespace

ProgramFolder::ProgramFolder(const std::string& folder) : m_path(realPath(folder.empty() ? "." : folder)) {}

ProgramFolder::~ProgramFolder() {
  if (m_lockFd >= 0) ::close(m_lockFd);
}

ProgramFolder::Resolved ProgramFolder::resolve(const std::string& name) const {
  const std::string quoted = "\"" + name + "\"";
  if (m_path.empty()) return {{}, "程序目录不存在"};
  if (name.empty()) return {{}, "文件名为空"};
  if (name[0] == '/') return {{}, "文件名超出程序目录: " + quoted};
  std::string rel;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part == "..") return {{}, "文件名超出程序目录: " + quoted};
    if (!part.empty() && part != ".") rel += (rel.empty() ? "" : "/") + part;
    start = end + 1;
  }
  if (rel.empty()) return {{}, "不是文件名: " + quoted};
  const std::size_t slash = rel.rfind('/');
  const std::string parent = realPath(slash == std::string::npos ? m_path : m_path + "/" + rel.substr(0, slash));
  if (parent.empty()) return {{}, "目录不存在: " + quoted};
  if (!inside(parent, m_path)) return {{}, "文件名超出程序目录: " + quoted};
  std::string full = (parent == "/" ? "" : parent) + "/" + (slash == std::string::npos ? rel : rel.substr(slash + 1));
  struct stat st {};
  if (::lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    const std::string target = realPath(full);
    if (target.empty()) return {{}, "链接无效: " + quoted};
    if (!inside(target, m_path) || target == m_path) return {{}, "文件名超出程序目录: " + quoted};
    full = target;
  }
  return {full, {}};
}

bool ProgramFolder::isRegularFile(const std::string& name) const {
  const Resolved r = resolve(name);
  struct stat st {};
  return r.ok() && ::stat(r.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ProgramFolder::writable() const {
  return !m_path.empty() && ::access(m_path.c_str(), W_OK | X_OK) == 0;
}

int ProgramFolder::renameFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

ProgramFolder::LockResult ProgramFolder::lock(std::string& error) {
  if (m_lockFd >= 0) return LockResult::Taken;
  if (m_path.empty()) {
    error = "程序目录不存在";
    return LockResult::Failed;
  }
  const std::string path = m_path + "/.update.lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    error = "无法创建锁文件 " + path + ": " + systemError(errno);
    return LockResult::Failed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) {
      error = "另一个更新程序正在运行。";
      return LockResult::Busy;
    }
    error = "无法锁定 " + path + ": " + systemError(err);
    return LockResult::Failed;
  }
  m_lockFd = fd;
  return LockResult::Taken;
}

StagedFiles::~StagedFiles() {
  discard();
}

int StagedFiles::create(const std::string& target, std::string& error) {
  for (const File& f : m_files) {
    if (f.target == target) {
      error = "文件重复: " + target;
      return -1;
    }
  }
  const std::string tmp = target + kTmp;
  // Only an interrupted update of ours leaves one (the lock is held): unlink removes a link itself, never its target.
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) {
    error = "无法删除 " + tmp + ": " + systemError(errno);
    return -1;
  }
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = "无法创建 " + tmp + ": " + systemError(errno);
    return -1;
  }
  m_files.push_back(File{target, fd});
  return fd;
}

bool StagedFiles::close(std::string& error) {
  bool ok = true;
  for (File& f : m_files) {
    if (f.fd < 0) continue;
    if (::fsync(f.fd) != 0 && ok) {
      error = "无法写入 " + f.target + kTmp + ": " + systemError(errno);
      ok = false;
    }
    if (::close(f.fd) != 0 && ok) {
      error = "无法写入 " + f.target + kTmp + ": " + systemError(errno);
      ok = false;
    }
    f.fd = -1;
  }
  return ok;
}

bool StagedFiles::commit(const std::string& mainTarget, std::string& error) {
  if (!close(error)) {
    discard();
    return false;
  }
  struct Step {
    std::string target, tmp, old;
    bool existed = false, replaced = false;
  };
  std::vector<Step> steps;
  auto undo = [&] {
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
      if (it->replaced) {
        if (it->existed) {
          m_folder.renameFile(it->old, it->target);
        } else {
          ::unlink(it->target.c_str());
        }
      } else if (it->existed) {
        ::unlink(it->old.c_str());
      }
    }
    discard();
  };
  // Modes first, then a second name for every file about to be replaced, so that a refused rename can put it back.
  for (const File& f : m_files) {
    Step s{f.target, f.target + kTmp, f.target + kOld};
    mode_t mode = 0644;
    struct stat st {};
    if (::lstat(s.target.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) {
        error = "不是普通文件: " + s.target;
        undo();
        return false;
      }
      s.existed = true;
      mode = st.st_mode & 0777;
    }
    if (s.target == mainTarget) {
      mode |= S_IXUSR | ((mode & S_IRGRP) ? S_IXGRP : 0) | ((mode & S_IROTH) ? S_IXOTH : 0);
    }
    if (::chmod(s.tmp.c_str(), mode) != 0) {
      error = "无法设置 " + s.tmp + " 的权限: " + systemError(errno);
      undo();
      return false;
    }
    if (s.existed) {
      ::unlink(s.old.c_str());
      if (::link(s.target.c_str(), s.old.c_str()) != 0) {
        error = "无法保留 " + s.target + ": " + systemError(errno);
        undo();
        return false;
      }
    }
    steps.push_back(std::move(s));
  }
  for (Step& s : steps) {
    if (const int err = m_folder.renameFile(s.tmp, s.target); err != 0) {
      error = "无法替换 " + s.target + ": " + systemError(err);
      undo();
      return false;
    }
    s.replaced = true;
  }
  for (const Step& s : steps) {
    if (s.existed) ::unlink(s.old.c_str());
  }
  m_files.clear();
  if (const int dir = ::open(m_folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

void StagedFiles::discard() {
  for (File& f : m_files) {
    if (f.fd >= 0) ::close(f.fd);
    ::unlink((f.target + kTmp).c_str());
  }
  m_files.clear();
}

}  // namespace varonel
