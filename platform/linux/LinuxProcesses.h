#pragma once

#include <string>

#include "platform/Processes.h"

namespace varonel {

// Processes from /proc: the executable's file name (the target of exe, or comm when that cannot be read) and
// the command line with its arguments joined by blanks. terminate() sends SIGKILL.
class LinuxProcesses : public Processes {
 public:
  explicit LinuxProcesses(std::string procRoot = "/proc");

  std::vector<ProcessInfo> list() const override;
  bool terminate(std::uint32_t pid) override;

 private:
  std::string m_procRoot;
};

}  // namespace varonel
