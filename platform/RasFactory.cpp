#include "platform/RasFactory.h"

#include "platform/linux/PppdRas.h"
#include "platform/linux/TunRas.h"
#include "platform/sim/SimNetwork.h"
#include "platform/sim/SimRas.h"

namespace varonel {

std::vector<std::string> RasBackendNames() {
  return {"pppd", "tun", "sim"};
}

std::string DefaultRasBackend(bool simPlatform) {
  return simPlatform ? "sim" : "pppd";
}

namespace {

bool loadNetwork(const RasOptions& options, SimNetwork& network, std::string& error) {
  if (options.simNetworkFile.empty()) {
    network = SimNetwork::builtIn();
    return true;
  }
  return SimNetwork::load(options.simNetworkFile, network, error);
}

}  // namespace

std::unique_ptr<Ras> CreateRas(const std::string& name, EventLoop& loop, const Registry* registry,
                               const RasOptions& options, std::string& error) {
  if (name == "sim") {
    SimNetwork network;
    if (!loadNetwork(options, network, error)) return nullptr;
    return std::make_unique<SimRas>(loop, std::move(network), registry);
  }
  if (name == "tun") {
    SimNetwork network;
    if (!loadNetwork(options, network, error)) return nullptr;
    return std::make_unique<TunRas>(std::move(network), registry, "/sys/class/net",
                                    options.log ? *options.log : DefaultLog());
  }
  if (name == "pppd") {
    PppdRasConfig config;
    if (!options.peersDir.empty()) config.peersDir = options.peersDir;
    if (!options.stateDir.empty()) config.stateDir = options.stateDir;
    return std::make_unique<PppdRas>(loop, std::move(config), options.log ? *options.log : DefaultLog());
  }
  error = "unknown dialer \"" + name + "\" (choose pppd, tun or sim)";
  return nullptr;
}

}  // namespace varonel
