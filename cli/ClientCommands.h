#pragma once

#include <iostream>
#include <string>
#include <vector>

#include "client/app/FrontOptions.h"

namespace varonel {

// The commands of the console front that log in; the password is the first line of standard input.
//   login    log in, print the account state, shut down
//   run      log in, then read session commands from standard input until "quit", its end or a signal
//   lines    log in, print every line of the catalogue (with --ping after one batch latency pass), shut down
//   connect  log in, connect to one line, print what happens, stay up, then stop and shut down
// SIGTERM, SIGINT and SIGHUP run the client's shutdown at once, whatever the command is waiting for. args[0] is
// the command. Returns the exit code, or -1 when the command is none of these.
int RunClientCommand(const FrontOptions& options, const std::vector<std::string>& args, std::ostream& out = std::cout,
                     std::ostream& err = std::cerr);

// The usage lines of the commands above.
const char* ClientCommandsUsage();

}  // namespace varonel
