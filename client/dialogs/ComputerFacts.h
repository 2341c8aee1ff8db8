#pragma once

#include <string>

#include "base/Log.h"
#include "platform/SystemInfo.h"

namespace varonel {

// The four facts about the computer that a registration carries.
struct ComputerFacts {
  std::string usersid;     // "S-1-22-1-<uid>"
  std::string usermac;     // the default route's interface, "00-1A-2B-3C-4D-5E"
  std::string userpcname;  // the host name's first label, upper case, at most 15 characters
  std::string userosname;  // the product name with " (64)" or " (32)"
};

// Reads the facts; one that cannot be read is left empty (and written to the log), the others still count.
ComputerFacts ReadComputerFacts(const SystemInfo& system, Log& log);

}  // namespace varonel
