#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Pinger.h"
#include "platform/sim/SimNetwork.h"

namespace varonel {

// "linux" (ICMP sockets: datagram where the group range allows them, raw otherwise) and "sim" (synthetic
// delays, in real time, 30 ms for every address until told otherwise).
std::vector<std::string> PingerBackendNames();

// The backend of that name, or null for an unknown name.
std::unique_ptr<Pinger> CreatePinger(const std::string& kind);

// The same; the sim backend answers as the sim network in simNetworkFile declares (when the file is given and can
// be read; a file that cannot be read is reported by the dialer that reads it too).
std::unique_ptr<Pinger> CreatePinger(const std::string& kind, const std::string& simNetworkFile);

// The sim backend, in real time, answering echoes to each server's address after its echo time (never for a
// silent one) and to every other address after 30 ms.
std::unique_ptr<Pinger> CreateSimPinger(const SimNetwork& network);

}  // namespace varonel
