#pragma once

#include <istream>
#include <string>

#include "cli/ClientSession.h"

namespace varonel {

// The commands of `dravik-cli run`, one a line on standard input after the password, each answered with
// "key<TAB>value" lines. Returns false for "quit" or the end of the input.
bool RunSessionCommand(ClientSession& s, const std::string& line);
void RunSessionCommands(ClientSession& s, std::istream& in);
// The help text of the commands.
const char* SessionCommandsHelp();
// "idle", "checking", "preparing", "dialling", "up", "stopping".
const char* ConnectionStateName(ConnectionState state);

}  // namespace varonel
