#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/EventLoop.h"
#include "base/Log.h"
#include "platform/Ras.h"
#include "platform/Registry.h"

namespace varonel {

// What the backends may be told besides their name. Empty texts keep each backend's defaults.
struct RasOptions {
  std::string simNetworkFile;  // sim and tun: the declared network (SimNetwork JSON); empty: the built-in one
  std::string peersDir;        // pppd: the phonebook folder (default /etc/ppp/peers)
  std::string stateDir;        // pppd: entry records and credential files (default /var/lib/varonel/ras)
  Log* log = nullptr;          // where a backend reports what it carried on after; null: nowhere
};

// "pppd", "tun", "sim".
std::vector<std::string> RasBackendNames();
// The backend a front uses without --dial: pppd on the linux platform, sim on the sim platform.
std::string DefaultRasBackend(bool simPlatform);

// Creates the backend of that name. registry is read for the mode-two setting (ProhibitIpSec) by sim and tun
// and may be null. loop must outlive the backend. Returns null, with a reason in error, for an unknown name or
// a sim network file that cannot be read.
std::unique_ptr<Ras> CreateRas(const std::string& name, EventLoop& loop, const Registry* registry,
                               const RasOptions& options, std::string& error);

}  // namespace varonel
