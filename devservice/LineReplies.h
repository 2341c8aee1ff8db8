#pragma once

#include <string>

#include "devservice/Reply.h"
#include "devservice/ServiceCall.h"
#include "devservice/ServiceState.h"

namespace varonel {

// Line and connection endpoints.
Reply LineListReply(const ServiceCall& call, ServiceState& state);  // line list and line list refresh
Reply LineQueryReply(const ServiceCall& call, ServiceState& state);
Reply RouteListReply(const ServiceCall& call, ServiceState& state);
Reply ExitAddressReply(const ServiceCall& call, ServiceState& state);

// The line catalogue: one "[area]" section per area, one "name=value" entry per line, CR LF line ends. A value is
// scrambled address, load, 0, mark, area name, zone (the area name when empty), 0, 0, 0, 0.
std::string LineCatalogText(const DemoData& data);

// The route list's game description: the INI text of the game with its lines joined by the two-character escapes
// backslash-r and backslash-n (not by real line breaks).
std::string GameIniText(const DemoGame& game);

}  // namespace varonel
