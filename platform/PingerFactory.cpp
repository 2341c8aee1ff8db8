/*
 * Maps backend names to Pinger instances. Every sim pinger runs in real time, answers after 30 ms
 * by default, and can be tuned per address from a loaded sim network.
 */
#include "platform/PingerFactory.h"

#include "platform/linux/LinuxPinger.h"
#include "platform/sim/SimPinger.h"

namespace varonel {

namespace {
constexpr int kSimDefaultReplyMs = 30;
}

std::vector<std::string> PingerBackendNames() {
  return {"linux", "sim"};
}

std::unique_ptr<Pinger> CreatePinger(const std::string& kind) {
  if (kind == "linux") return std::make_unique<LinuxPinger>();
  if (kind == "sim") return std::make_unique<SimPinger>(SimPinger::Mode::RealTime, kSimDefaultReplyMs);
  return nullptr;
}

std::unique_ptr<Pinger> CreatePinger(const std::string& kind, const std::string& simNetworkFile) {
  // A kind other than sim, or no file, goes to the plain factory. When the file cannot be loaded,
  // the reason is discarded and the default sim pinger is returned.
  if (kind != "sim" || simNetworkFile.empty()) return CreatePinger(kind);
  SimNetwork network;
  std::string reason;
  if (!SimNetwork::load(simNetworkFile, network, reason)) return CreatePinger(kind);
  return CreateSimPinger(network);
}

// A silent server never answers; every other server answers after its own echoMs, and undeclared
// addresses keep the 30 ms default.
std::unique_ptr<Pinger> CreateSimPinger(const SimNetwork& network) {
  auto pinger = std::make_unique<SimPinger>(SimPinger::Mode::RealTime, kSimDefaultReplyMs);
  for (const auto& server : network.servers) {
    if (server.echoSilent) {
      pinger->setSilent(server.address);
    } else {
      pinger->setReply(server.address, server.echoMs);
    }
  }
  return pinger;
}

}  // namespace varonel
