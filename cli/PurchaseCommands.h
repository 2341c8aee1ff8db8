#pragma once

#include <iostream>
#include <string>
#include <vector>

#include "client/app/FrontOptions.h"

namespace varonel {

// The purchase window of the console front:
//   buy --user NAME --password-stdin --package INDEX
// logs in, sets the payment library up as the main window's show does, opens the purchase window, chooses the
// package INDEX (from 0, in the service's order) and presses "现在支付". The QR code is printed with half blocks,
// then "payurl<TAB>text" with the text it encodes; the command waits for the payment report and prints
// "payment<TAB>支付成功". Messages are printed as "message<TAB>text".
// Returns 0 once paid, 1 after any failure message (or a signal while waiting), 2 for wrong arguments or a client
// that cannot run; -1 when the command is not "buy".
int RunPurchaseCommand(const FrontOptions& options, const std::vector<std::string>& args, std::ostream& out = std::cout,
                       std::ostream& err = std::cerr);

// The usage lines of the command.
const char* PurchaseCommandsUsage();

}  // namespace varonel
