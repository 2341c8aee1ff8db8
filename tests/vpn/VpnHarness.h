#pragma once

#include <nlohmann/json.hpp>

#include "client/api/DialCredentials.h"
#include "client/lines/AddressCodec.h"
#include "client/vpn/VpnWindow.h"
#include "client/wiring/ClientParts.h"
#include "platform/sim/SimInterfaceDns.h"
#include "platform/sim/SimIpHelper.h"
#include "platform/sim/SimProcesses.h"
#include "platform/sim/SimRas.h"
#include "platform/sim/SimResolver.h"
#include "platform/sim/SimServices.h"
#include "tests/support/ClientHarness.h"

namespace varonel::test {

inline constexpr const char* kRouteListPath = "/api/pc/int/routelistztnet2112.php";
inline constexpr const char* kLineQueryPath = "/api/pc/int/ipcheckztnet2112.php";
inline constexpr const char* kRasManKey = "SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters";

// A logged-in client with the connection logic on sim backends, in virtual time. The catalogue has one area
// "华东" with lines of marks 1, 3 and 2 (line query) on 127.0.0.2-4, and a second area "华南".
struct VpnHarness {
  ClientHarness h;
  LinesWindow lines{*h.services, *h.main};
  SimIpHelper ip;
  SimInterfaceDns dns;
  SimResolver resolver;
  Netcfg netcfg{*h.services, NetcfgBackends{ip, dns, resolver, nullptr}, h.main->view.jiasulabel};
  SimRas ras;
  SimProcesses processes;
  SimServices serviceControl;
  VpnWindow vpn;
  MainView& v = h.main->view;

  static SimNetwork network() {
    SimNetwork n;
    n.servers.clear();
    for (int i = 2; i <= 4; ++i) {
      SimServer s;
      s.address = "127.0.0." + std::to_string(i);
      s.dialDelayMs = 1500;
      s.clientAddress = "10.8.0." + std::to_string(10 + i);
      n.servers.push_back(s);
    }
    n.servers[0].accounts = {{"alice", "pw1"}};
    n.servers[1].accounts = {{"radiusyun03\\alice", "pw1"}};
    return n;
  }

  VpnHarness()
      : ras(h.loop, network(), &h.registry),
        vpn(*h.services, *h.main,
            VpnWindow::Parts{lines, nullptr, netcfg, ras, processes, serviceControl, L2tpProfile::serviceHost()}) {
    SimIpHelper::DeclareHomeNetwork(ip);
    InstallLinesHooks(*h.main, lines);
    InstallVpnHooks(*h.main, vpn);
    vpn.hooks.linkUp = [this](const std::string& address) { AddSimTunnel(ip, address); };
    ClientContext& c = h.ctx;
    c.loggedIn = true;
    c.userName = "alice";
    c.userPassword = "pw1";
    c.codes.connectCheckCode = "cc32";
    c.codes.accountCheckCode = "862ea";
    c.user = UserCheckValues{"1", "0", "0", "2", "30天", "1", "1", "0"};
    c.bootstrap.localiprange = "1";
    c.bootstrap.domainnameip = "127.0.0.9";
    c.domains.sysdomainname = "sys.test";
    c.domains.sys2domainname = "sys2.test";
    h.registry.createKey(Hive::LocalMachine, kRasManKey);
    h.registry.writeInteger(Hive::LocalMachine, kRasManKey, "ProhibitIpSec", 1);
    lines.load(catalogue());
    lines.RebuildAreaBar();
    lines.ShowArea(0);
    gameReply(
        R"({"id":"1","inistr":"[gameinfo]\r\nname=游戏\r\narea=电信一区\r\n[routeinfo]\r\n1=198.51.100.0|255.255.255.0"})");
  }

  static std::string catalogue() {
    auto line = [](const std::string& name, const std::string& address, const std::string& mark) {
      return name + "=" + ScrambleAddress(address) + ",10,x," + mark + ",华东,sh\n";
    };
    return "[华东]\n" + line("一线", "127.0.0.2", "1") + line("三线", "127.0.0.3", "3") +
           line("查询线", "127.0.0.4", "2") + "[华南]\n" + line("南线", "127.0.0.2", "1");
  }

  void gameReply(const std::string& body) { h.fakeHttp.reply(kRouteListPath, body); }
  void selectRow(int row) { lines.rowClick(row, false); }
  // The route list worker runs inline: the reply is on the loop's queue right after the connect starts.
  void connect() { vpn.btn_connClick(); }
  std::vector<std::string> prompts() const { return h.prompts.texts(); }
};

}  // namespace varonel::test
