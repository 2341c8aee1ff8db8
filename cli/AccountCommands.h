#pragma once

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "client/app/FrontOptions.h"

namespace varonel {

// The account windows of the console front, with the desktop's checks and messages:
//   register  the registration window as the login window opens it: the password is the first line of the input,
//             the captcha is printed as a text banner and its answer is the next line
//   passwd    the password window: the old password, the new one and its confirmation, one a line
// Messages are printed as "message<TAB>text". args[0] is the command; input is where the lines are read from.
// Returns 0 when the account was registered or its password changed, 1 when the window refused or the service
// did, 2 for wrong arguments or a client that cannot run; -1 when the command is none of these.
int RunAccountCommand(const FrontOptions& options, const std::vector<std::string>& args, int input = STDIN_FILENO,
                      std::ostream& out = std::cout, std::ostream& err = std::cerr);

// The usage lines of the commands above.
const char* AccountCommandsUsage();

}  // namespace varonel
