// The timers that watch the dial and the link, and the redial.
#include <cstdio>

#include <limits>

#include "client/core/Language.h"
#include "client/vpn/ConnectionController.h"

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

std::uint32_t ConnectionController::queryState() {
  const RasHandle h = m_s.ctx.dial.rasConnHandle;
  RasConnStatus status;
  if (h == 0 || m_parts.ras.getConnectStatus(h, status) != 0) {
    m_lastState = kQueryFailed;
  } else {
    m_lastState = status.dwError ? status.dwError : status.rasconnstate;
  }
  return m_lastState;
}

std::string ConnectionController::clientAddress() const {
  RasPppIp ip;
  if (std::uint32_t rc = m_parts.ras.getProjection(m_s.ctx.dial.rasConnHandle, ip)) {
    logRasFailure("client address of the link", rc);
    return {};
  }
  return ip.szIpAddress;
}

// The link is up: routes and DNS through it, the reports and the link watcher on.
void ConnectionController::linkUp(bool fromStatusTimer) {
  ClientContext& ctx = m_s.ctx;
  enter(ConnectionState::Up);
  setStatus(L("连接成功", "Connected"), colors::kYellow);
  m_view.statusPanel0 = L("服务器连接成功", "Connected");
  const std::string address = clientAddress();
  guarded("tunnel", [&] {
    if (hooks.linkUp) hooks.linkUp(address);
  });
  m_parts.netcfg.routes.OnConnectionUp(address);
  m_parts.netcfg.dns.ApplyChosenDns(address);
  if (fromStatusTimer) {
    // The connection stays up without its entry.
    if (std::uint32_t rc = m_parts.ras.deleteEntry(ctx.dial.rasEntryName);
        rc && rc != RasError::CannotFindPhonebookEntry)
      logRasFailure("phonebook entry " + ctx.dial.rasEntryName, rc);
  }
  if (ctx.bootstrap.ipqueryonoff == "2") guarded("exit address query", hooks.startExitAddressQuery);
}

// A dial that failed or timed out: the window idle again, the dial and its entry gone, the network as before.
void ConnectionController::dialFailure(const std::string& text) {
  setStatus(text, std::nullopt);
  enter(ConnectionState::Stopping);
  HangUpAndDeleteEntry();
  releaseNetwork();
  enter(ConnectionState::Idle);
}

void ConnectionController::immediateLineSwitch() {
  const SettingsMirror& st = m_s.ctx.settings;
  const std::optional<int> interval = AutoChangeInterval(st.acltime);
  if (st.aclcheck != "2" || !interval || !m_autochangeline->enabled()) return;
  m_autochangeline->setEnabled(false);
  PumpWait(m_s.loop, 1000);
  // A stop or the exit during the wait (the timer was started again meanwhile by a new connect) ends it here.
  if (m_s.loop.terminating() || m_autochangeline->enabled()) return;
  m_autochangeline->setInterval(*interval);
  if (hooks.autoSwitchLine) hooks.autoSwitchLine();
  m_autochangeline->setEnabled(true);
}

// Every second from the dial start: the outcome the dial reported. It stops itself when it has seen one.
void ConnectionController::dialupstatusTimer() {
  if (busy()) return;
  const std::uint32_t s = m_lastState;
  if (s == RASCS_Connected) {
    m_dialupstatus->setEnabled(false);
    linkUp(true);
    return;
  }
  if (s < 602 || s > 1000) return;  // still dialling, or nothing to act on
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
  m_dialupstatus->setEnabled(false);
  dialFailure(L("错误：", "Error:") + std::to_string(s) + " " + reason);
  immediateLineSwitch();
}

// Once, 17 s after the dial start: the dial's time-out. dialupstatus keeps watching for a late outcome.
void ConnectionController::dialupcheckTimer() {
  if (busy()) return;
  m_dialupcheck->setEnabled(false);
  const bool up = queryState() == RASCS_Connected;
  if (up) {
    linkUp(false);
  } else {
    dialFailure(L("不能连接，请更换其它线路再试", "Unable to connect, please replace the other line retry"));
    m_view.statuslabel.color = colors::kWhite;
  }
  const std::string& name = m_s.ctx.dial.rasEntryName;
  if (std::uint32_t rc = m_parts.ras.deleteEntry(name); rc && rc != RasError::CannotFindPhonebookEntry)
    logRasFailure("phonebook entry " + name, rc);
  if (!up) immediateLineSwitch();
}

// Every 4 s: the traffic and the online time while the link is up.
void ConnectionController::rast12Timer() {
  if (queryState() != RASCS_Connected) return;
  RasStatistics stats;
  if (std::uint32_t rc = m_parts.ras.getConnectionStatistics(m_s.ctx.dial.rasConnHandle, stats)) {
    logRasFailure("traffic of the link", rc);
    return;
  }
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

// Every second from the dial start until it sees the link up: the connected notice. It stops itself then.
void ConnectionController::Timer2Timer() {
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

// Every 20 s while a link is up or was lost: a lost link is taken down and, when the user wants it, dialled again.
// It keeps running after a drop, so every later tick without a link repeats the notice (and the redial).
void ConnectionController::autodialstatusTimer() {
  if (busy() || queryState() == RASCS_Connected) return;
  ClientContext& ctx = m_s.ctx;
  enter(ConnectionState::Stopping);
  setStatus(L("已停止加速", "Disconnected"), colors::kWhite);
  m_s.prompts.balloon(L("断开提示", "Status Info"), L("已经停止加速", "vpn is disconnected"));
  HangUpAndDeleteEntry();
  releaseNetwork();
  enter(ConnectionState::Idle);
  if (ctx.settings.redialcheck == "2") {
    guarded("redial", [this] { btn_connClick(); });
    ++m_redialCount;
    long long seconds = 0;
    // An interval whose milliseconds do not fit a timer keeps the previous one.
    if (parseNumber(ctx.settings.redialtime, seconds) && seconds <= std::numeric_limits<int>::max() / 1000) {
      m_autodialstatus->setInterval(static_cast<int>(seconds * 1000));
    }
  }
  if (m_redialCount >= 200) m_autodialstatus->setEnabled(false);
}

void ConnectionController::rb_pptpClick() {
  m_view.rb_pptp.checked = true;
  m_view.rb_lp2p.checked = false;
  m_view.captions["protocollabel"] = L("连接方式:自动", "Mode: Auto");
}

void ConnectionController::rb_lp2pClick() {
  m_view.rb_pptp.checked = false;
  m_view.rb_lp2p.checked = true;
  m_view.captions["protocollabel"] = L("连接方式:模式二", "Mode: L2TP");
}

}  // namespace varonel
