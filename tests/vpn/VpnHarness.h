#pragma once

#include <nlohmann/json.hpp>

#include "base/ManualEventLoop.h"
#include "client/api/DialCredentials.h"
#include "client/lines/AddressCodec.h"
#include "client/vpn/ConnectionController.h"
#include "client/wiring/ClientRuntime.h"
#include "platform/sim/MemoryRegistry.h"
#include "platform/sim/RecordingShell.h"
#include "platform/sim/SimInterfaceDns.h"
#include "platform/sim/SimIpHelper.h"
#include "platform/sim/SimPinger.h"
#include "platform/sim/SimProcesses.h"
#include "platform/sim/SimRas.h"
#include "platform/sim/SimResolver.h"
#include "platform/sim/SimServices.h"
#include "platform/sim/SimSystemInfo.h"
#include "tests/support/FakeHttpClient.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/ScriptedWindows.h"

namespace varonel::test {

inline constexpr const char* kRouteListPath = "/api/pc/int/routelistztnet2112.php";
inline constexpr const char* kLineQueryPath = "/api/pc/int/ipcheckztnet2112.php";
inline constexpr const char* kRasManKey = "SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters";

// The sim dialer as the connection sees it, recording the dials it started and the hang-ups.
class RecordingRas : public Ras {
 public:
  explicit RecordingRas(std::unique_ptr<SimRas> inner) : m_owned(std::move(inner)), m_inner(*m_owned) {}
  SimRas& sim() { return *m_owned; }
  std::vector<std::string> dialled;  // entry names
  std::vector<RasHandle> hungUp;

  std::uint32_t setEntryProperties(const std::string& name, const RasEntry& entry) override {
    return m_inner.setEntryProperties(name, entry);
  }
  std::uint32_t getEntryProperties(const std::string& name, RasEntry& out) const override {
    return m_inner.getEntryProperties(name, out);
  }
  std::uint32_t validateEntryName(const std::string& name) const override { return m_inner.validateEntryName(name); }
  std::uint32_t deleteEntry(const std::string& name) override { return m_inner.deleteEntry(name); }
  std::uint32_t setCredentials(const std::string& name, const RasCredentials& credentials) override {
    return m_inner.setCredentials(name, credentials);
  }
  std::uint32_t getCredentials(const std::string& name, RasCredentials& out) const override {
    return m_inner.getCredentials(name, out);
  }
  std::uint32_t dial(const RasDialParams& params, RasNotifier notifier, RasHandle& handle) override {
    dialled.push_back(params.szEntryName);
    return m_inner.dial(params, std::move(notifier), handle);
  }
  std::uint32_t getConnectStatus(RasHandle handle, RasConnStatus& out) const override {
    return m_inner.getConnectStatus(handle, out);
  }
  std::uint32_t hangUp(RasHandle handle) override {
    hungUp.push_back(handle);
    return m_inner.hangUp(handle);
  }
  std::vector<RasConnection> enumConnections() const override { return m_inner.enumConnections(); }
  std::uint32_t getConnectionStatistics(RasHandle handle, RasStatistics& out) const override {
    return m_inner.getConnectionStatistics(handle, out);
  }
  std::uint32_t getProjection(RasHandle handle, RasPppIp& out) const override {
    return m_inner.getProjection(handle, out);
  }

 private:
  std::unique_ptr<SimRas> m_owned;
  Ras& m_inner;
};

// A logged-in client in virtual time, built by the runtime both fronts use, on sim backends and a fake transport.
// The catalogue has one area "华东" with lines of marks 1, 3 and 2 (line query) on 127.0.0.2-4, and a second area
// "华南".
struct VpnHarness {
  // What the front brings.
  struct Front {
    ManualEventLoop loop;
    RecordingPrompts prompts;
    ScriptedWindows windows;
    InlineTaskRunner workers;
    ScriptedRandom random;
    RecordingShell shell;
    MemoryLog log;
    std::vector<int> exitCodes;
  } front;

 private:
  Backends m_backends = simBackends(front.loop);

 public:
  // The backends the tests look into; the runtime owns them.
  MemoryRegistry& registry = static_cast<MemoryRegistry&>(*m_backends.registry);
  FakeHttpClient& fakeHttp = static_cast<FakeHttpClient&>(*m_backends.http);
  SimIpHelper& ip = static_cast<SimIpHelper&>(*m_backends.network.net.ip);
  RecordingRas& dialer = static_cast<RecordingRas&>(*m_backends.ras);
  SimRas& ras = dialer.sim();
  SimProcesses& processes = static_cast<SimProcesses&>(*m_backends.processes);
  SimServices& serviceControl = static_cast<SimServices&>(*m_backends.serviceControl);

  ClientRuntime runtime{std::move(m_backends),
                        FrontParts{front.loop, front.prompts, front.windows, front.workers, front.random, front.log,
                                   front.shell, [this](int code) { front.exitCodes.push_back(code); }},
                        HostConfig::builtIn()};

  // The client as the tests reach it.
  struct Client {
    ClientContext& ctx;
    ManualEventLoop& loop;
    MemoryRegistry& registry;
    FakeHttpClient& fakeHttp;
    RecordingPrompts& prompts;
    ScriptedRandom& random;
    MemoryLog& log;
    std::vector<int>& exitCodes;
    MainWindow* main;
  } h{.ctx = runtime.ctx,
      .loop = front.loop,
      .registry = registry,
      .fakeHttp = fakeHttp,
      .prompts = front.prompts,
      .random = front.random,
      .log = front.log,
      .exitCodes = front.exitCodes,
      .main = runtime.main.get()};

  LinesWindow& lines = *runtime.lines;
  ConnectionController& vpn = *runtime.vpn;
  MainView& v = runtime.main->view;
  std::vector<std::unique_ptr<Timer>> later;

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

  static Backends simBackends(EventLoop& loop) {
    Backends b;
    b.registry = std::make_unique<MemoryRegistry>();
    b.system = std::make_unique<SimSystemInfo>();
    b.http = std::make_unique<FakeHttpClient>();
    auto ip = std::make_unique<SimIpHelper>();
    SimIpHelper::DeclareHomeNetwork(*ip);
    SimIpHelper* simIp = ip.get();
    b.network.net =
        IpHelperBackends{std::move(ip), std::make_unique<SimInterfaceDns>(), std::make_unique<SimResolver>()};
    b.network.tunnelUp = [simIp](const std::string& address) { AddSimTunnel(*simIp, address); };
    b.pinger = std::make_unique<SimPinger>();
    b.ras = std::make_unique<RecordingRas>(std::make_unique<SimRas>(loop, network(), b.registry.get()));
    b.processes = std::make_unique<SimProcesses>();
    b.serviceControl = std::make_unique<SimServices>();
    return b;
  }

  VpnHarness() {
    // Mode two restarts the service host of the remote-access services and the services it runs.
    vpn.setL2tpProfile(L2tpProfile::serviceHost());
    ClientContext& c = h.ctx;
    c.applicationTitle = "Varonel加速器专版";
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
    registry.createKey(Hive::LocalMachine, kRasManKey);
    registry.writeInteger(Hive::LocalMachine, kRasManKey, "ProhibitIpSec", 1);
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

  void gameReply(const std::string& body) { fakeHttp.reply(kRouteListPath, body); }
  void selectRow(int row) { lines.rowClick(row, false); }
  // The route list worker runs inline: the reply is on the loop's queue right after the connect starts.
  void connect() { vpn.btn_connClick(); }
  std::vector<std::string> prompts() const { return h.prompts.texts(); }
  // The lines of the log that start with prefix.
  std::vector<std::string> logged(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& line : front.log.lines()) {
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
  }
  // Runs fn once, ms from now, from the loop: what the user does while a handler waits.
  void after(int ms, std::function<void()> fn) {
    const std::size_t i = later.size();
    later.push_back(front.loop.createTimer([this, i, fn] {
      later[i]->setEnabled(false);
      fn();
    }));
    later[i]->setInterval(ms);
    later[i]->setEnabled(true);
  }
};

}  // namespace varonel::test
