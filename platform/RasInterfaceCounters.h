#pragma once

#include <cstdint>
#include <string>

namespace varonel {

// Byte counters of a network interface as the kernel keeps them (<sysClassNet>/<name>/statistics).
struct RasInterfaceCounters {
  std::uint64_t txBytes = 0;
  std::uint64_t rxBytes = 0;
  // false when the interface (or its counters) does not exist.
  static bool read(const std::string& sysClassNet, const std::string& interfaceName, RasInterfaceCounters& out);
};

}  // namespace varonel
