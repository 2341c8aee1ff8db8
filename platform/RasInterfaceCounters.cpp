#include "platform/RasInterfaceCounters.h"

#include <fstream>

namespace varonel {

namespace {

bool readNumber(const std::string& path, std::uint64_t& out) {
  std::ifstream in(path);
  return static_cast<bool>(in >> out);
}

}  // namespace

bool RasInterfaceCounters::read(const std::string& sysClassNet, const std::string& interfaceName,
                                RasInterfaceCounters& out) {
  if (interfaceName.empty() || interfaceName.find('/') != std::string::npos) return false;
  const std::string base = sysClassNet + "/" + interfaceName + "/statistics/";
  return readNumber(base + "tx_bytes", out.txBytes) && readNumber(base + "rx_bytes", out.rxBytes);
}

}  // namespace varonel
