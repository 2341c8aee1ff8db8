// The connect procedures of the main window, from the click to the started dial. Each step is a function of its
// own; a step that ends the attempt returns false (or no plan) and has already shown why.
#include "client/api/DialCredentials.h"
#include "client/api/ServiceCalls.h"
#include "client/core/Language.h"
#include "client/core/Utf8.h"
#include "client/lines/AddressCodec.h"
#include "client/lines/SplitFields.h"
#include "client/lines/window/SmartChoice.h"
#include "client/vpn/ConnectionController.h"
#include "platform/RasLoopNotifier.h"

namespace varonel {

void ConnectionController::btn_connClick() {
  connect(true);
}
void ConnectionController::btn_conn2Click() {
  connect(false);
}

// full: "启动加速" and what acts like it (Enter, the line table's "启用连接", the redial); otherwise the quick connect
// of the line switching, which skips the checks meant for the user.
void ConnectionController::connect(bool full) {
  if (busy()) return;  // one attempt at a time: a click while a connect or a stop is under way does nothing
  if (m_s.loop.terminating()) return;  // the client is ending: a handler that wakes after the close dials nothing
  enter(ConnectionState::Checking);
  const std::uint64_t attempt = m_attempt;
  // Checks that refuse (or fail with an error) leave the connection where the click found it. A stop during one of
  // their waits has already taken it elsewhere.
  struct LeaveChecks {
    ConnectionController& c;
    std::uint64_t attempt;
    ~LeaveChecks() {
      if (c.current(attempt, ConnectionState::Checking)) c.enter(c.m_beforeChecks);
    }
  } leaveChecks{*this, attempt};

  if (!accountAllows(full) || !chooseLine(full, attempt) || !lineAllows(full)) return;
  const std::optional<DialPlan> plan = prepare(full, attempt);
  if (plan) dial(full, *plan);
}

// Whether the account may connect. The full connect says why not and opens the window that helps; the quick one
// returns silently.
bool ConnectionController::accountAllows(bool full) {
  const UserCheckValues& u = m_s.ctx.user;
  const BootstrapValues& b = m_s.ctx.bootstrap;
  if (!full) return u.realnamevalue != "1" && u.expire != "1" && u.useup != "1";
  if (u.realnamevalue == "1") {
    if (!b.noreal.empty()) message(b.noreal);
    if (hooks.showRealNameWindow) hooks.showRealNameWindow();
    return false;
  }
  if (u.expire == "1" || u.useup == "1") {
    const std::string& text = u.realnamevalue != "2" ? b.norealnotime : b.yesrealnotime;
    if (!text.empty()) message(text);
    guarded("recharge window", hooks.showRechargeWindow);
    return false;
  }
  if (u.statusvalue == "2" && !b.statusprompt.empty()) {
    message(b.statusprompt);
    return false;
  }
  return true;
}

// Starts the route list request, then lets the smart choice pick the line or waits for the list (at most about
// 3 s); the list must have arrived.
bool ConnectionController::chooseLine(bool full, std::uint64_t attempt) {
  const SettingsMirror& settings = m_s.ctx.settings;
  GameRouteList& games = m_parts.netcfg.games;
  setStatus("准备连接......请稍候", colors::kWhite);
  if (!games.FetchGameRoutes()) m_s.log.failure("route list", "the previous request is still running");

  if (full && m_view.aichose.checked) {
    if (settings.shortcutkeycheck == "2" || settings.aclcheck == "2") {
      message("手工或自动换节点启用时，不能选择智能选线功能");
      return false;
    }
    setStatus("正在智能选择最优线路......请稍等", std::nullopt);
    PumpWait(m_s.loop, 500);
    if (!current(attempt, ConnectionState::Checking)) return false;
    int delay = 0;
    const bool chosen = hooks.smartChoose && hooks.smartChoose(delay);
    if (!current(attempt, ConnectionState::Checking)) return false;
    if (!chosen) {
      setStatus("无法获取线路信息...请稍后再试", colors::kRed);
      return false;
    }
    m_view.linelabel.text = "选择节点：" + m_parts.lines.selectedLine() + " | 延时：" + std::to_string(delay) + "ms";
  } else {
    WaitForGameRoutes(m_s.loop, games, [this, attempt] { return current(attempt, ConnectionState::Checking); });
    if (!current(attempt, ConnectionState::Checking)) return false;
  }
  if (!games.state().ready) {
    setStatus("无法获取用户信息...请稍后再试", colors::kRed);
    return false;
  }
  return true;
}

// What the route list says about the account (no game, the connection limit), and a line to dial.
bool ConnectionController::lineAllows(bool full) {
  const GameRouteState& games = m_parts.netcfg.games.state();
  const BootstrapValues& b = m_s.ctx.bootstrap;
  MainView& v = m_view;
  if (full) {
    if (games.noGame == "2") {
      if (b.localiprange == "2") {
        setStatus("未添加游戏,不能连接线路", colors::kRed);
        return false;
      }
      if (v.AreaTxt2.itemIndex != b.gfareaindex) {
        const auto& areas = v.AreaTxt2.items;
        const std::string area = b.gfareaindex >= 0 && b.gfareaindex < static_cast<int>(areas.size())
                                     ? areas[static_cast<std::size_t>(b.gfareaindex)]
                                     : std::string();
        setStatus("未添加游戏，只能连接 " + area + " 的线路", colors::kRed);
        return false;
      }
    }
    if (games.simstr == "2") {
      setStatus("您的帐户可能因异常情况已经超出连接数，请检查以前的连接是否断开或稍后再试", colors::kRed);
      return false;
    }
  }
  currentLineRow = v.vt1.focusedRow;
  currentLineName = currentLineRow >= 0 && currentLineRow < static_cast<int>(v.vt1.rows.size())
                        ? v.vt1.rows[static_cast<std::size_t>(currentLineRow)].name
                        : std::string();
  if (TrimControl(m_parts.lines.selectedLine()).empty()) {
    v.IPAddrTxt.enabled = true;
    return false;
  }
  return true;
}

// Locks the window and hangs up the previous dial, then makes everything the dial needs: the routes for the
// line's server, mode two's system setting, the credentials, the entry and the names of this dial.
std::optional<ConnectionController::DialPlan> ConnectionController::prepare(bool full, std::uint64_t attempt) {
  ClientContext& ctx = m_s.ctx;
  MainView& v = m_view;
  enter(ConnectionState::Preparing);
  HangUpAndDeleteEntry();
  if (!current(attempt, ConnectionState::Preparing)) return std::nullopt;

  const std::string value = m_parts.lines.catalog.value(m_parts.lines.selectedArea(), m_parts.lines.selectedLine());
  if (value.empty()) {
    // The window stays locked with only "停止加速", which restores it.
    message(L("发生错误，请关闭程序再重新运行", "Error occurred, please close the program to run"));
    return std::nullopt;
  }
  const auto fields = SplitFields(value, ",");
  const std::string server = UnscrambleAddress(fields[0]);
  const std::string mark = fields[3];

  m_parts.netcfg.routes.PrepareRoutesForConnect(server);
  setStatus(L("正在建立连接", "Connecting..."), full ? std::optional<unsigned>(colors::kWhite) : std::nullopt);
  v.statusPanel0 = L("正在建立连接", "Connecting....");

  DialPlan plan;
  RasEntry& entry = plan.entry;
  const bool modeTwo = v.rb_lp2p.checked;
  if (modeTwo && (!L2tpCheck() || !current(attempt, ConnectionState::Preparing))) return std::nullopt;
  const std::string miniport = modeTwo ? "(L2TP)" : "(PPTP)";
  entry.szDeviceName = L("WAN 微型端口 " + miniport, "WAN Miniport " + miniport);
  entry.szDeviceType = "vpn";
  entry.dwVpnStrategy = modeTwo ? VS_L2tpOnly : VS_PptpFirst;
  entry.szLocalPhoneNumber = server;
  ctx.dial.serverAddress = server;

  if (!obtainCredentials(mark, server, plan.credentials) || !current(attempt, ConnectionState::Preparing)) {
    return std::nullopt;
  }

  ctx.dial.rasEntryName = EntryName(m_s.loop.now());
  ctx.dial.uniqueid.clear();
  std::string unique = UniqueIdPrefix(m_s.loop.now());
  for (int i = 0; i < 8; ++i)
    unique += static_cast<char>('0' + m_s.random.next(10));
  ctx.dial.uniqueid = unique;

  entry.dwfOptions = RASEO_IpHeaderCompression | RASEO_SwCompression | RASEO_RequireEncryptedPw |
                     RASEO_RequireDataEncryption | RASEO_RequirePAP | RASEO_RequireCHAP | RASEO_RequireMsCHAP |
                     RASEO_RequireMsCHAP2 | RASEO_Custom | RASEO_PreviewPhoneNumber | RASEO_PreviewUserPw;
  // Without a game all traffic goes through the tunnel.
  if (m_parts.netcfg.games.state().noGame == "2") entry.dwfOptions |= RASEO_RemoteDefaultGateway;
  entry.dwfOptions2 = 0;
  entry.dwEncryptionType = ET_Optional;
  entry.dwfNetProtocols = RASNP_Ip;
  entry.dwFramingProtocol = RASFP_Ppp;
  entry.dwType = RASET_Vpn;
  entry.dwCountryID = entry.dwCountryCode = CountryDialingCode(m_s.system.countryCode());
  return plan;
}

// Writes the entry and its credentials and starts the dial; the watchers take it from there.
void ConnectionController::dial(bool full, const DialPlan& plan) {
  ClientContext& ctx = m_s.ctx;
  Ras& ras = m_parts.ras;
  const std::string& name = ctx.dial.rasEntryName;
  std::uint32_t rc = ras.setEntryProperties(name, plan.entry);
  if (rc == 0) rc = ras.setCredentials(name, plan.credentials);
  if (rc != 0) {
    logRasFailure("phonebook entry " + name, rc);
    message(ConnectionHelpText(ctx.uiLanguage));
    btn_disconnClick();
    return;
  }
  ctx.dial.rasConnHandle = 0;
  RasHandle handle = 0;
  rc = startDial(name, handle);
  if (rc != 0) {
    // Routes and DNS stay as they are on this path.
    const std::string head = ctx.uiLanguage == 2 ? "Error cole:" : Localised(ctx, "错误代码", "");
    setStatus(head + std::to_string(rc) + "-" + ras.getErrorString(rc), std::nullopt);
    enter(ConnectionState::Stopping);
    HangUpAndDeleteEntry();
    enter(ConnectionState::Idle);
    return;
  }
  ctx.dial.rasConnHandle = handle;
  enter(ConnectionState::Dialling);

  const std::optional<int> interval = AutoChangeInterval(ctx.settings.acltime);
  if (full && ctx.settings.aclcheck == "2" && interval) {
    m_autochangeline->setInterval(*interval);
    m_autochangeline->setEnabled(true);
  }
}

// Reads the stored credentials back and dials with them; a non-zero result is the code of the failing call.
std::uint32_t ConnectionController::startDial(const std::string& entryName, RasHandle& handle) {
  RasCredentials stored;
  if (std::uint32_t rc = m_parts.ras.getCredentials(entryName, stored)) return rc;
  RasDialParams params;
  params.szEntryName = entryName;
  params.szUserName = stored.szUserName;
  params.szPassword = stored.szPassword;
  params.szDomain = stored.szDomain;
  auto alive = m_alive;
  return m_parts.ras.dial(params,
                          PostRasNotifier(m_s.loop,
                                          [this, alive](const RasDialEvent& event) {
                                            // Only the dial in hand updates the state.
                                            if (!*alive || event.handle != m_s.ctx.dial.rasConnHandle) return;
                                            m_lastState = event.dwError ? event.dwError : event.rasconnstate;
                                          }),
                          handle);
}

// The dial credentials by the line mark: the account's own, its radius form, or what the line query answers.
// False: the attempt ended, and the stop procedure has run.
bool ConnectionController::obtainCredentials(const std::string& mark, const std::string& server, RasCredentials& out) {
  ClientContext& ctx = m_s.ctx;
  out = RasCredentials{};
  out.dwMask = RASCM_UserName | RASCM_Password;
  if (mark == "1") {
    out.szUserName = ctx.userName;
    out.szPassword = ctx.userPassword;
    ctx.dial.ownAccountDial = true;
    return true;
  }
  if (mark == "3" || mark == "4" || mark == "5" || mark == "6" || mark == "7") {
    out.szUserName = "radiusyun0" + mark + "\\" + ctx.userName;
    out.szPassword = ctx.userPassword;
    ctx.dial.ownAccountDial = true;
    return true;
  }
  HttpReply reply = PostEndpoint(m_s.http, ctx.domains, m_s.hosts, Endpoint::LineQuery,
                                 {server, ctx.userName, ctx.userPassword, ctx.codes.connectCheckCode});
  m_s.loop.processPending();
  if (!reply.ok) m_s.log.failure("line query", reply.error);
  const std::string body = reply.ok ? reply.body : std::string();
  if (body.empty()) {
    btn_disconnClick();
    setStatus(L("服务器繁忙或此时网络质量差，请更换线路或稍后再试",
                "network quality is poor, please try connecting again or try again later"),
              std::nullopt);
    return false;
  }
  if (body == kLineQueryOwnAccount) {
    out.szUserName = ctx.userName;
    out.szPassword = ctx.userPassword;
    ctx.dial.ownAccountDial = true;
  } else {
    const auto s1 = SplitFields(body, kLineQueryUserAndPassword);
    if (!s1[1].empty()) {
      out.szUserName = DecodeDialUser(s1[0]);
      out.szPassword = DecodeDialPassword(s1[1]);
      ctx.dial.ownAccountDial = false;
    } else {
      const auto s2 = SplitFields(body, kLineQueryUserOnly);
      out.szUserName = DecodeDialUser(s2[1]);
      out.szPassword = ctx.userPassword;
      ctx.dial.ownAccountDial = true;
    }
  }
  if (out.szUserName.empty()) {
    message(L("无法向服务器查询线路信息，请重新尝试连接或稍后再试.",
              "Unable to query the server line information, please try connecting again or try again later."));
    btn_disconnClick();
    return false;
  }
  return true;
}

}  // namespace varonel
