#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Pinger.h"

namespace varonel {

// "linux" (ICMP sockets: datagram where the group range allows them, raw otherwise) and "sim" (synthetic
// delays, in real time, 30 ms for every address until told otherwise).
std::vector<std::string> PingerBackendNames();

// The backend of that name, or null for an unknown name.
std::unique_ptr<Pinger> CreatePinger(const std::string& kind);

}  // namespace varonel
