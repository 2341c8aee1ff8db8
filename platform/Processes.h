#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varonel {

// One running process: its id, the file name of its executable ("svchost.exe", "pppd") and its command line
// (nullopt when it cannot be read).
struct ProcessInfo {
  std::uint32_t pid = 0;
  std::string exeName;
  std::optional<std::string> commandLine;
  friend bool operator==(const ProcessInfo&, const ProcessInfo&) = default;
};

// The processes of the machine.
class Processes {
 public:
  virtual ~Processes() = default;
  // A snapshot of the running processes, in ascending id order.
  virtual std::vector<ProcessInfo> list() const = 0;
  // Ends the process at once; false when it does not exist or may not be ended.
  virtual bool terminate(std::uint32_t pid) = 0;
};

}  // namespace varonel
