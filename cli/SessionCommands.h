#pragma once

#include <string>

#include "cli/ClientSession.h"

namespace varonel {

// One command of `dravik-cli run` (they come one a line on standard input after the password), answered with
// "key<TAB>value" lines. Returns false for "quit".
bool RunSessionCommand(ClientSession& s, const std::string& line);
// The help text of the commands.
const char* SessionCommandsHelp();
// "idle", "checking", "preparing", "dialling", "up", "stopping".
const char* ConnectionStateName(ConnectionState state);

}  // namespace varonel
