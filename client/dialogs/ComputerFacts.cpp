#include "client/dialogs/ComputerFacts.h"

#include "client/core/Environment.h"

namespace varonel {

ComputerFacts ReadComputerFacts(const SystemInfo& system, Log& log) {
  ComputerFacts f;
  f.usersid = system.userSid();
  f.usermac = system.defaultRouteMac();
  f.userpcname = NetbiosName(system.computerName());
  // Without a product name the fact is unknown: the architecture alone is not sent.
  if (!system.productName().empty()) f.userosname = OsProductName(system);
  const std::pair<const char*, const std::string*> facts[] = {
      {"usersid", &f.usersid}, {"usermac", &f.usermac}, {"userpcname", &f.userpcname}, {"userosname", &f.userosname}};
  for (const auto& [name, value] : facts) {
    if (value->empty()) log.failure(std::string("registration: ") + name, "could not be read; sent empty");
  }
  return f;
}

}  // namespace varonel
