#include "devservice/SimNetworkExport.h"

namespace varonel {

SimNetwork SimNetworkFor(const DemoData& data) {
  SimNetwork network;
  network.servers.clear();
  int tunnel = 2;
  for (const auto& area : data.areas) {
    for (const auto& line : area.lines) {
      if (line.address.empty()) continue;
      SimServer server;
      server.address = line.address;
      server.dialDelayMs = 1200;
      server.echoMs = line.echoMs;
      server.echoSilent = line.echoSilent;
      server.clientAddress = "10.8." + std::to_string(tunnel / 250) + "." + std::to_string(2 + tunnel % 250);
      server.serverAddress = "10.8." + std::to_string(tunnel / 250) + ".1";
      ++tunnel;
      const std::string& m = line.mark;
      for (const auto& account : data.accounts) {
        if (m == "1") {
          server.accounts.push_back({account.user, account.password});
        } else if (m == "3" || m == "4" || m == "5" || m == "6" || m == "7") {
          server.accounts.push_back({"radiusyun0" + m + "\\" + account.user, account.password});
        } else if (line.query.form == "k1") {
          server.accounts.push_back({account.user, account.password});
        } else if (line.query.form == "s2") {
          server.accounts.push_back({line.query.user, account.password});
        }
      }
      if (m != "1" && !(m >= "3" && m <= "7" && m.size() == 1) && line.query.form == "s1") {
        server.accounts = {{line.query.user, line.query.password}};
      }
      // A literal reply gives whatever credentials it holds: the server takes any.
      if (line.query.form == "raw" && m != "1" && !(m >= "3" && m <= "7" && m.size() == 1)) server.accounts.clear();
      network.servers.push_back(std::move(server));
    }
  }
  return network;
}

}  // namespace varonel
