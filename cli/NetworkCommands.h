#pragma once

#include <iostream>
#include <string>
#include <vector>

#include "client/app/FrontOptions.h"

namespace varonel {

// The network diagnostics of the console front:
//   show-routes      the IPv4 forward table as the client reads it
//   show-adapters    the network adapters
//   restore-network  undo what a client run that died left in the routes and DNS settings
// args[0] is the command. Returns the exit code, or -1 when the command is none of these.
int RunNetworkCommand(const FrontOptions& options, const std::vector<std::string>& args, std::ostream& out = std::cout,
                      std::ostream& err = std::cerr);

// The usage lines of the commands above.
const char* NetworkCommandsUsage();

}  // namespace varonel
