#include "client/wiring/ClientRuntime.h"

#include "client/app/ClientApp.h"
#include "client/dialogs/SettingsMirror.h"
#include "client/netcfg/NetcfgHooks.h"

namespace varonel {

ClientRuntime::ClientRuntime(Backends backends, FrontParts front, const HostConfig& hosts)
    : m_backends(std::move(backends)), m_log(front.log) {
  Backends& b = m_backends;
  services =
      std::make_unique<Services>(Services{ctx, front.loop, *b.registry, *b.http, front.shell, front.prompts,
                                          front.windows, *b.system, front.workers, front.random, hosts, front.log});
  // Before the process ends, every request in flight fails at once: no worker keeps the exit waiting for a slow
  // server.
  main = std::make_unique<MainWindow>(*services, [this, end = std::move(front.endProcess)](int code) {
    services->http.shutdown();
    if (end) end(code);
  });
  lines = std::make_unique<LinesWindow>(*services, *main);
  latency = std::make_unique<LatencyTester>(*services, *main, *lines, *b.pinger);
  NetworkBackends& n = b.network;
  netcfg = std::make_unique<Netcfg>(*services, NetcfgBackends{*n.net.ip, *n.net.dns, *n.net.resolver, n.journal.get()},
                                    main->view.jiasulabel);
  if (b.ras) {
    vpn = std::make_unique<ConnectionController>(
        *services, *main,
        ConnectionController::Parts{*lines, latency.get(), *netcfg, *b.ras, *b.processes, *b.serviceControl,
                                    L2tpProfile::linuxDaemon()});
    smart = std::make_unique<SmartChoice>(*services, *main, *lines, *latency, netcfg->games);
    switcher = std::make_unique<LineSwitcher>(*services, *main, *lines, latency.get(), *vpn);
  }
  supervision =
      std::make_unique<Supervision>(*services, SupervisionParts{*main, main->vercheck(), main->versionBalloonCount,
                                                                [this] { main->close(); }, vpn.get(), b.ras.get()});
  actions = std::make_unique<MainActions>(*services, main->view);
  installHooks();
}

ClientRuntime::~ClientRuntime() = default;

void ClientRuntime::installHooks() {
  // The settings window is created hidden with the remaining windows; its creation loads the settings the main
  // window's timers read (redial, local-network blocking, minimising, line changes).
  main->hooks.createRemainingWindows = [this] {
    settings = LoadSettingsMirror(services->registry, ctx, hotKeys(), services->log);
  };
  InstallLinesHooks(*main, *lines);
  lines->onSingleLineTest = [this] { latency->PingSelectedLine(); };
  InstallNetcfgHooks(*main, *netcfg);
  if (vpn) {
    InstallConnectionHooks(*main, *vpn);
    if (m_backends.network.tunnelUp) vpn->hooks.linkUp = m_backends.network.tunnelUp;
    InstallSwitchingHooks(*main, *vpn, *switcher, smart.get());
  }
  InstallSupervisionHooks(*main, vpn.get(), *supervision);
  // The windows that help an account that may not connect: the real-name page, and for time used up the web
  // recharge page or the package purchase, as "充值续费" chooses.
  if (vpn) {
    vpn->hooks.showRealNameWindow = [this] {
      if (actions->windows.showPage) actions->windows.showPage(PageWindow::RealName);
    };
    vpn->hooks.showRechargeWindow = [this] { actions->buybtnClick(); };
  }
  // `webtime`, once after each show: the game page is reloaded once unless it proved that it loaded.
  main->hooks.webtimeTick = [this] {
    main->webtime().setEnabled(false);
    if (gamePage.ReloadWanted()) main->view.web2.reload();
  };
}

HotKeyActions ClientRuntime::hotKeys() {
  if (!switcher) return {};
  return {[this](const std::string& key) { return switcher->RegisterSwitchHotKey(key); },
          [this] { switcher->UnregisterSwitchHotKey(); }};
}

void ClientRuntime::enablePayment(PurchaseState::Loader loader) {
  purchase = loader ? std::make_unique<PurchaseState>(*services, std::move(loader))
                    : std::make_unique<PurchaseState>(*services);
  main->hooks.initPayment = [this] { purchase->SetUpLibrary(); };
  main->hooks.uninitPayment = [this] { purchase->ReleaseLibrary(); };
}

bool ClientRuntime::start() {
  return StartClient(*services, *main);
}

}  // namespace varonel
