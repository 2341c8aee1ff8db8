#include "platform/PingerFactory.h"

#include "platform/linux/LinuxPinger.h"
#include "platform/sim/SimPinger.h"

namespace varonel {

std::vector<std::string> PingerBackendNames() {
  return {"linux", "sim"};
}

std::unique_ptr<Pinger> CreatePinger(const std::string& kind) {
  if (kind == "linux") return std::make_unique<LinuxPinger>();
  if (kind == "sim") return std::make_unique<SimPinger>(SimPinger::Mode::RealTime, 30);
  return nullptr;
}

}  // namespace varonel
