// The timers that watch the dial and the link, and the redial.
#include <cmath>
#include <cstdio>

#include "client/core/Language.h"
#include "client/vpn/VpnWindow.h"

namespace varonel {

namespace {
constexpr std::uint32_t kQueryFailed = 601;

bool parseNumber(const std::string& text, long long& out) {
  if (text.empty() || text.size() > 12) return false;
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

}  // namespace

std::string TrafficKilobytes(std::uint32_t bytes) {
  return std::to_string(static_cast<long long>(std::nearbyint(static_cast<double>(bytes) / 1000.0)));
}

VpnWindow::VpnWindow(Services& app, MainFrame& main, Parts parts)
    : m_s(app), m_main(main), m_view(main.view), m_parts(parts), m_alive(std::make_shared<bool>(true)) {
  auto timer = [this](int ms, void (VpnWindow::*handler)()) {
    auto t = m_s.loop.createTimer([this, handler] { (this->*handler)(); });
    t->setInterval(ms);
    return t;
  };
  m_dialupstatus = timer(1000, &VpnWindow::dialupstatusTimer);
  m_dialupcheck = timer(17000, &VpnWindow::dialupcheckTimer);
  m_rast12 = timer(4000, &VpnWindow::rast12Timer);
  m_timer2 = timer(1000, &VpnWindow::Timer2Timer);
  m_autodialstatus = timer(20000, &VpnWindow::autodialstatusTimer);
  m_statuscheck = m_s.loop.createTimer([this] {
    if (hooks.statuscheckTick) hooks.statuscheckTick();
  });
  m_statuscheck->setInterval(218000);
  m_datecheck = m_s.loop.createTimer([this] {
    if (hooks.datecheckTick) hooks.datecheckTick();
  });
  m_datecheck->setInterval(900000);
  m_autochangeline = m_s.loop.createTimer([this] {
    if (hooks.autoSwitchLine) hooks.autoSwitchLine();
  });
  m_autochangeline->setInterval(190000);
}

VpnWindow::~VpnWindow() {
  *m_alive = false;
}

std::string VpnWindow::L(const std::string& chinese, const std::string& english) const {
  return Localised(m_s.ctx, chinese, english);
}

void VpnWindow::setStatus(const std::string& text, std::optional<unsigned> color) {
  m_view.statuslabel.text = text;
  if (color) m_view.statuslabel.color = *color;
}

void VpnWindow::message(const std::string& text, MessageIcon icon) {
  m_s.prompts.message(text, m_s.ctx.applicationTitle, icon);
}

std::uint32_t VpnWindow::queryState() {
  const RasHandle h = m_s.ctx.dial.rasConnHandle;
  RasConnStatus status;
  if (h == 0 || m_parts.ras.getConnectStatus(h, status) != 0) {
    m_lastState = kQueryFailed;
  } else {
    m_lastState = status.dwError ? status.dwError : status.rasconnstate;
  }
  return m_lastState;
}

std::string VpnWindow::clientAddress() const {
  RasPppIp ip;
  if (m_parts.ras.getProjection(m_s.ctx.dial.rasConnHandle, ip) != 0) return {};
  return ip.szIpAddress;
}

void VpnWindow::linkUp(bool fromStatusTimer) {
  ClientContext& ctx = m_s.ctx;
  MainView& v = m_view;
  ctx.accelerating = true;
  setStatus(L("连接成功", "Connected"), colors::kYellow);
  v.statusPanel0 = L("服务器连接成功", "Connected");
  const std::string address = clientAddress();
  try {
    if (hooks.linkUp) hooks.linkUp(address);
    m_parts.netcfg.routes.OnConnectionUp(address);
  } catch (...) {
  }
  try {
    m_parts.netcfg.dns.ApplyChosenDns(address);
  } catch (...) {
  }
  for (bool* enabled : {&v.btn_speed.enabled, &v.vt1.enabled, &v.sb.enabled, &v.aichose.enabled, &v.flushline.enabled,
                        &v.adset.enabled, &v.web2.enabled}) {
    *enabled = false;
  }
  m_rast12->setEnabled(true);
  v.btn_disconn.enabled = true;
  if (ctx.dial.ownAccountDial) {
    m_statuscheck->setEnabled(false);
  } else {
    m_statuscheck->setEnabled(true);
    m_datecheck->setEnabled(true);
  }
  if (fromStatusTimer) m_parts.ras.deleteEntry(ctx.dial.rasEntryName);
  m_autodialstatus->setEnabled(true);
  if (fromStatusTimer) {
    m_dialupcheck->setEnabled(false);
    m_dialupstatus->setEnabled(false);
  }
  m_parts.netcfg.routes.gametime().setEnabled(true);
  expiryReminderCount = 0;
  if (ctx.bootstrap.ipqueryonoff == "2" && hooks.startExitAddressQuery) {
    try {
      hooks.startExitAddressQuery();
    } catch (...) {
    }
  }
}

void VpnWindow::dialFailure(const std::string& text, bool afterError) {
  setStatus(text, std::nullopt);
  m_s.ctx.accelerating = false;
  RestoreIdleWindow();
  HangUpAndDeleteEntry();
  m_rast12->setEnabled(false);
  m_statuscheck->setEnabled(false);
  m_datecheck->setEnabled(false);
  if (afterError) {
    m_dialupcheck->setEnabled(false);
    m_dialupstatus->setEnabled(false);
  }
  expiryReminderCount = 0;
  releaseNetwork();
}

void VpnWindow::immediateLineSwitch() {
  const SettingsMirror& st = m_s.ctx.settings;
  long long acl = 0;
  if (st.aclcheck != "2" || !parseNumber(st.acltime, acl) || acl < 30 || !m_autochangeline->enabled()) return;
  m_autochangeline->setEnabled(false);
  PumpWait(m_s.loop, 1000);
  m_autochangeline->setInterval(static_cast<int>((acl + 10) * 1000));
  if (hooks.autoSwitchLine) hooks.autoSwitchLine();
  m_autochangeline->setEnabled(true);
}

void VpnWindow::dialupstatusTimer() {
  const std::uint32_t s = m_lastState;
  if (s == RASCS_Connected) {
    linkUp(true);
    return;
  }
  if (s < 602 || s > 1000) return;
  std::string reason;
  switch (s) {
    case 930:
      reason = L("服务器无法进行身份验证", "cannot be authenticated");
      break;
    case 691:
      reason = L("用户名和密码无法验证", "Username or password cannot be verified");
      break;
    case 619:
    case 800:
      reason = L("可能您的网络有限制或此线路存在故障", "May your network to limit or the line fault");
      break;
    case 756:
    case 633:
      reason =
          L("系统故障，请重新打开客户端或重新启动电脑", "System fault, please open the client or restart the computer");
      break;
    default:
      reason = L("无法连接，请更换线路", "Unable to connect, please replace the line");
  }
  dialFailure(L("错误：", "Error:") + std::to_string(s) + " " + reason, true);
  immediateLineSwitch();
}

void VpnWindow::dialupcheckTimer() {
  const bool up = queryState() == RASCS_Connected;
  if (up) {
    linkUp(false);
  } else {
    dialFailure(L("不能连接，请更换其它线路再试", "Unable to connect, please replace the other line retry"), false);
    m_view.statuslabel.color = colors::kWhite;
  }
  m_parts.ras.deleteEntry(m_s.ctx.dial.rasEntryName);
  if (!up) immediateLineSwitch();
  m_dialupcheck->setEnabled(false);
  expiryReminderCount = 0;
}

void VpnWindow::rast12Timer() {
  if (queryState() != RASCS_Connected) return;
  RasStatistics stats;
  if (m_parts.ras.getConnectionStatistics(m_s.ctx.dial.rasConnHandle, stats) != 0) return;
  const std::string sent = TrafficKilobytes(stats.dwBytesXmited);
  const std::string received = TrafficKilobytes(stats.dwBytesRcved);
  long long seconds = (m_s.loop.now().toEpochMs() - m_s.ctx.dial.dialStartTime.toEpochMs()) / 1000;
  if (seconds < 0) seconds = 0;
  char time[16];
  std::snprintf(time, sizeof time, "%02lld:%02lld:%02lld", (seconds / 3600) % 24, (seconds / 60) % 60, seconds % 60);
  m_view.statusPanel1 =
      L("已加速:", "Data:") + sent + "KB" + "/" + received + "KB" + L("  在线时间:", "  Time:") + time;
  m_view.datalabel.text = L("已加速: ", "Data: ") + sent + "KB" + "/" + received + "KB" +
                          (m_s.ctx.uiLanguage == 3 ? ToTraditional(remoteAddressText) : remoteAddressText) +
                          L("|在线时间:", "|Time:") + time;
}

void VpnWindow::Timer2Timer() {
  if (m_lastState != RASCS_Connected) return;
  ClientContext& ctx = m_s.ctx;
  setStatus(L("连接成功", "Connected"), std::nullopt);
  m_view.statusPanel0 = L("服务器连接成功", "Connected");
  if (ctx.settings.taskmincheck == "2") {
    m_view.minimized = true;
    m_view.hiddenToTray = true;
  }
  m_view.trayHint = m_view.caption;
  m_s.prompts.balloon(m_view.caption, L("用户名:", "UserName:") + ctx.userName + "\n");
  m_timer2->setEnabled(false);
  if (m_parts.latency) {
    m_parts.latency->stopBatchForConnection();
  } else {
    ctx.batchTestRunning = false;
    m_view.btn_speed.caption = L("批量测速", "Bat Speed");
  }
}

void VpnWindow::autodialstatusTimer() {
  try {
    if (queryState() == RASCS_Connected) return;
    ClientContext& ctx = m_s.ctx;
    ctx.accelerating = false;
    setStatus(L("已停止加速", "Disconnected"), colors::kWhite);
    m_s.prompts.balloon(L("断开提示", "Status Info"), L("已经停止加速", "vpn is disconnected"));
    RestoreIdleWindow();
    HangUpAndDeleteEntry();
    m_rast12->setEnabled(false);
    m_statuscheck->setEnabled(false);
    m_datecheck->setEnabled(false);
    m_dialupcheck->setEnabled(false);
    expiryReminderCount = 0;
    releaseNetwork();
    if (ctx.settings.redialcheck == "2") {
      try {
        btn_connClick();
      } catch (...) {
      }
      ++m_redialCount;
      long long seconds = 0;
      if (parseNumber(ctx.settings.redialtime, seconds)) {
        m_autodialstatus->setInterval(static_cast<int>(seconds * 1000));
      }
    }
    if (m_redialCount >= 200) m_autodialstatus->setEnabled(false);
  } catch (...) {
  }
}

void VpnWindow::rb_pptpClick() {
  m_view.rb_pptp.checked = true;
  m_view.rb_lp2p.checked = false;
  m_view.captions["protocollabel"] = L("连接方式:自动", "Mode: Auto");
}

void VpnWindow::rb_lp2pClick() {
  m_view.rb_pptp.checked = false;
  m_view.rb_lp2p.checked = true;
  m_view.captions["protocollabel"] = L("连接方式:模式二", "Mode: L2TP");
}

}  // namespace varonel
