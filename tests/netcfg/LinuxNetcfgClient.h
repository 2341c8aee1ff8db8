#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "client/netcfg/Netcfg.h"
#include "platform/linux/LinuxIpHelper.h"
#include "platform/linux/LinuxResolver.h"
#include "platform/linux/ResolvConfDns.h"
#include "tests/netcfg/TempDir.h"
#include "tests/support/ClientHarness.h"

namespace varonel::test {

// The client's routing and DNS on the linux backends, inside the namespace of the calling child: a resolv.conf
// of its own in a temporary folder, the journal there (or at journalPath), the API server 203.0.113.5 and a game
// route list with two ranges.
struct LinuxNetcfgClient {
  TempDir dir;
  ClientHarness h;
  LinuxIpHelper ip;
  ResolvConfDns dns{dir.path + "/resolv.conf", dir.path + "/resolv.conf.orig"};
  LinuxResolver resolver;
  std::unique_ptr<NetworkJournal> journal;
  Label jiasulabel;
  std::unique_ptr<Netcfg> netcfg;

  explicit LinuxNetcfgClient(const std::string& journalPath = "") {
    journal = std::make_unique<NetworkJournal>(journalPath.empty() ? dir.path + "/journal" : journalPath);
    std::ofstream(dir.path + "/resolv.conf") << "search lan\nnameserver 198.18.0.53\nnameserver 198.18.0.54\n";
    netcfg = std::make_unique<Netcfg>(*h.services, NetcfgBackends{ip, dns, resolver, journal.get()}, jiasulabel);
    h.ctx.bootstrap.domainnameip = "203.0.113.5";
    routeListReply(R"({"id":"1","inistr":"[gameinfo]\\r\\nname=G\\r\\narea=A\\r\\n[routeinfo]\\r\\n)"
                   R"(1=10.1.0.0|255.255.0.0\\r\\n2=10.2.3.0|255.255.255.0|x"})");
  }
  // What the game route request answers from now on.
  void routeListReply(const std::string& body) { h.fakeHttp.reply("/api/pc/int/routelistztnet2112.php", body); }
  // The game route request, answered at once.
  void fetchGameRoutes() {
    netcfg->games.FetchGameRoutes();
    h.loop.processPending();
  }
  std::string resolvConf() {
    std::ifstream in(dir.path + "/resolv.conf");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string folder = dir.path + "/resolv.conf";
    for (auto at = text.find(folder); at != std::string::npos; at = text.find(folder))
      text.replace(at, folder.size(), "RESOLV");
    return text;
  }
};

}  // namespace varonel::test
