#pragma once

#include <iostream>
#include <string>
#include <vector>

#include "client/app/FrontOptions.h"

namespace varonel {

// The settings window from the console (no login needed: the settings are the current user's):
//   settings                      every setting of the window as name<TAB>value, by registry value name
//   settings set NAME=VALUE...    changes them as the window's OK does: the same checks in the same order, their
//                                 warnings printed as message<TAB>text; exit 1 when one refused (what OK stores
//                                 before the refusal, the DNS choice, stays stored)
// Switches read and take 1 (on) and 0 (off). args[0] is the command. Returns the exit code, or -1 when the command
// is not one of these.
int RunSettingsCommand(const FrontOptions& options, const std::vector<std::string>& args, std::ostream& out = std::cout,
                       std::ostream& err = std::cerr);

// The usage lines of the commands above.
const char* SettingsCommandsUsage();

}  // namespace varonel
