// The connect procedures of the main window.
#include <cstdio>

#include "client/api/DialCredentials.h"
#include "client/api/ServiceCalls.h"
#include "client/core/Language.h"
#include "client/core/Utf8.h"
#include "client/lines/AddressCodec.h"
#include "client/lines/SplitFields.h"
#include "client/vpn/VpnWindow.h"
#include "platform/RasLoopNotifier.h"

namespace varonel {

namespace {
bool parseInt(const std::string& text, long long& out) {
  if (text.empty() || text.size() > 12) return false;
  std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  out = text[0] == '-' ? -v : v;
  return true;
}
}  // namespace

std::uint32_t CountryDialingCode(const std::string& country) {
  struct Entry {
    const char* code;
    std::uint32_t number;
  };
  static const Entry kTable[] = {{"CN", 86}, {"TW", 886}, {"HK", 852}, {"MO", 853}, {"SG", 65},
                                 {"MY", 60}, {"US", 1},   {"CA", 1},   {"GB", 44},  {"JP", 81},
                                 {"KR", 82}, {"DE", 49},  {"FR", 33},  {"AU", 61},  {"RU", 7}};
  for (const auto& e : kTable) {
    if (country == e.code) return e.number;
  }
  return 0;
}

std::string VpnWindow::EntryName(const LocalDateTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d%02d%d%d%d%02d", t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
  return buf;
}

std::string VpnWindow::UniqueIdPrefix(const LocalDateTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%d%d%d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second,
                t.millisecond);
  return buf;
}

std::string ConnectionHelpText(int uiLanguage) {
  static const char* kChinese[] = {
      "无法建立连接，请您尝试以下其中一种或多种操作:",
      "1、您的电脑是第一次使用模式二登录，请您重新启动电脑即可",
      "2、window7系统，需关闭客户端，再以右键单击客户端文件选择以管理员身份运行",
      "3、打开电脑控制面板-->打开管理工具--->打开服务--->把Telephony及server设为自动并启动",
      "4、找到c:\\windows\\system32\\logfiles\\wmi\\RTbackup,右键调出他的属性再选择\"安全\","
      "添加SYSTEM并把它的权限中的完全控制给选上,"
      "确定后退出,重起一下即可",
      "5、把此程序加入防火墙或防病毒类软件(如360安全卫士)的信任程序中",
      "6、关闭客户端后重新打开",
  };
  static const char* kEnglish[] = {
      "Unable to establish a connection, please try one or more of the following operation:",
      "1、Your computer is the first use of L2TP protocol to login, please reboot your computer.",
      "2、The window7 system, the need to close the client, then right click the client file select run as "
      "Administrator",
      "3、Open computer control panel -> open administrative tools -> Open Service -> Telephony and server is set to "
      "automatic and start",
      "4、find out c:\\windows\\system32\\logfiles\\wmi\\RTbackup,right key and add SYSTEM to full control,exit and "
      "relogin",
      "5、Add this program to a firewall or antivirus software (such as 360) in the trust program",
      "6、To reopen the client software",
  };
  std::string out;
  for (int i = 0; i < 7; ++i) {
    if (i) out += "\r\n\r\n";
    out += Localised(uiLanguage, kChinese[i], kEnglish[i]);
  }
  return out;
}

void VpnWindow::btn_connClick() {
  connect(true);
}
void VpnWindow::btn_conn2Click() {
  connect(false);
}

void VpnWindow::lockWindow() {
  MainView& v = m_view;
  for (bool* enabled :
       {&v.IPAddrTxt.enabled, &v.AreaTxt2.enabled, &v.routetype.enabled, &v.btn_conn.enabled, &v.rb_pptp.enabled,
        &v.rb_lp2p.enabled, &v.sCheckBox1.enabled, &v.cesu.enabled, &v.btn_speed.enabled, &v.vt1.enabled, &v.sb.enabled,
        &v.aichose.enabled, &v.flushline.enabled, &v.adset.enabled, &v.web2.enabled, &v.linenametxt.enabled,
        &v.linenamesearch.enabled, &v.addgame.enabled}) {
    *enabled = false;
  }
  v.btn_disconn.enabled = true;
  v.btn_disconn.visible = true;
  v.btn_conn.visible = false;
}

void VpnWindow::connect(bool full) {
  ClientContext& ctx = m_s.ctx;
  const UserCheckValues& u = ctx.user;
  const BootstrapValues& b = ctx.bootstrap;
  MainView& v = m_view;
  const GameRouteList& games = m_parts.netcfg.games;

  if (full) {
    if (u.realnamevalue == "1") {
      if (!b.noreal.empty()) message(b.noreal);
      if (hooks.showRealNameWindow) hooks.showRealNameWindow();
      return;
    }
    if (u.expire == "1" || u.useup == "1") {
      const std::string& text = u.realnamevalue != "2" ? b.norealnotime : b.yesrealnotime;
      if (!text.empty()) message(text);
      try {
        if (hooks.showRechargeWindow) hooks.showRechargeWindow();
      } catch (...) {
      }
      return;
    }
    if (u.statusvalue == "2" && !b.statusprompt.empty()) {
      message(b.statusprompt);
      return;
    }
  } else if (u.realnamevalue == "1" || u.expire == "1" || u.useup == "1") {
    return;
  }

  setStatus("准备连接......请稍候", colors::kWhite);
  m_parts.netcfg.games.FetchGameRoutes();

  if (full && v.aichose.checked) {
    if (ctx.settings.shortcutkeycheck == "2" || ctx.settings.aclcheck == "2") {
      message("手工或自动换节点启用时，不能选择智能选线功能");
      return;
    }
    setStatus("正在智能选择最优线路......请稍等", std::nullopt);
    PumpWait(m_s.loop, 500);
    int delay = 0;
    const bool chosen = hooks.smartChoose && hooks.smartChoose(delay);
    if (!chosen) {
      setStatus("无法获取线路信息...请稍后再试", colors::kRed);
      return;
    }
    v.linelabel.text = "选择节点：" + m_parts.lines.selectedLine() + " | 延时：" + std::to_string(delay) + "ms";
  } else {
    for (int i = 0; i < 6 && !games.state().ready; ++i)
      PumpWait(m_s.loop, 500);
  }
  if (!games.state().ready) {
    setStatus("无法获取用户信息...请稍后再试", colors::kRed);
    return;
  }
  if (full) {
    if (games.state().noGame == "2") {
      if (b.localiprange == "2") {
        setStatus("未添加游戏,不能连接线路", colors::kRed);
        return;
      }
      if (v.AreaTxt2.itemIndex != b.gfareaindex) {
        const auto& areas = v.AreaTxt2.items;
        const std::string area = b.gfareaindex >= 0 && b.gfareaindex < static_cast<int>(areas.size())
                                     ? areas[static_cast<std::size_t>(b.gfareaindex)]
                                     : std::string();
        setStatus("未添加游戏，只能连接 " + area + " 的线路", colors::kRed);
        return;
      }
    }
    if (games.state().simstr == "2") {
      setStatus("您的帐户可能因异常情况已经超出连接数，请检查以前的连接是否断开或稍后再试", colors::kRed);
      return;
    }
  }
  currentLineRow = v.vt1.focusedRow;
  if (TrimControl(m_parts.lines.selectedLine()).empty()) {
    v.IPAddrTxt.enabled = true;
    return;
  }

  lockWindow();
  ctx.accelerating = false;
  HangUpAndDeleteEntry();

  const std::string value = m_parts.lines.catalog.value(m_parts.lines.selectedArea(), m_parts.lines.selectedLine());
  if (value.empty()) {
    message(L("发生错误，请关闭程序再重新运行", "Error occurred, please close the program to run"));
    return;
  }
  const auto fields = SplitFields(value, ",");
  const std::string server = UnscrambleAddress(fields[0]);
  const std::string mark = fields[3];

  try {
    m_parts.netcfg.routes.PrepareRoutesForConnect(server);
  } catch (...) {
  }
  setStatus(L("正在建立连接", "Connecting..."), full ? std::optional<unsigned>(colors::kWhite) : std::nullopt);
  v.statusPanel0 = L("正在建立连接", "Connecting....");

  RasEntry entry;
  const bool modeTwo = v.rb_lp2p.checked;
  if (modeTwo && !L2tpCheck()) return;
  const std::string miniport = modeTwo ? "(L2TP)" : "(PPTP)";
  entry.szDeviceName = L("WAN 微型端口 " + miniport, "WAN Miniport " + miniport);
  entry.szDeviceType = "vpn";
  entry.dwVpnStrategy = modeTwo ? VS_L2tpOnly : VS_PptpFirst;
  entry.szLocalPhoneNumber = server;
  ctx.dial.serverAddress = server;

  RasCredentials credentials;
  if (!obtainCredentials(mark, server, credentials)) return;

  ctx.dial.rasEntryName = EntryName(m_s.loop.now());
  ctx.dial.uniqueid.clear();
  std::string unique = UniqueIdPrefix(m_s.loop.now());
  for (int i = 0; i < 8; ++i)
    unique += static_cast<char>('0' + m_s.random.next(10));
  ctx.dial.uniqueid = unique;

  entry.dwfOptions = RASEO_IpHeaderCompression | RASEO_SwCompression | RASEO_RequireEncryptedPw |
                     RASEO_RequireDataEncryption | RASEO_RequirePAP | RASEO_RequireCHAP | RASEO_RequireMsCHAP |
                     RASEO_RequireMsCHAP2 | RASEO_Custom | RASEO_PreviewPhoneNumber | RASEO_PreviewUserPw;
  if (games.state().noGame == "2") entry.dwfOptions |= RASEO_RemoteDefaultGateway;
  entry.dwfOptions2 = 0;
  entry.dwEncryptionType = ET_Optional;
  entry.dwfNetProtocols = RASNP_Ip;
  entry.dwFramingProtocol = RASFP_Ppp;
  entry.dwType = RASET_Vpn;
  entry.dwCountryID = entry.dwCountryCode = CountryDialingCode(m_s.system.countryCode());

  Ras& ras = m_parts.ras;
  const std::string& name = ctx.dial.rasEntryName;
  if (ras.setEntryProperties(name, entry) != 0 || ras.setCredentials(name, credentials) != 0) {
    message(ConnectionHelpText(ctx.uiLanguage));
    btn_disconnClick();
    return;
  }
  ctx.dial.rasConnHandle = 0;
  RasCredentials stored;
  std::uint32_t rc = ras.getCredentials(name, stored);
  if (rc == 0) {
    RasDialParams params;
    params.szEntryName = name;
    params.szUserName = stored.szUserName;
    params.szPassword = stored.szPassword;
    params.szDomain = stored.szDomain;
    auto alive = m_alive;
    RasHandle handle = 0;
    rc = ras.dial(params,
                  PostRasNotifier(m_s.loop,
                                  [this, alive](const RasDialEvent& event) {
                                    // Only the dial in hand updates the state.
                                    if (!*alive || event.handle != m_s.ctx.dial.rasConnHandle) return;
                                    m_lastState = event.dwError ? event.dwError : event.rasconnstate;
                                  }),
                  handle);
    if (rc == 0) ctx.dial.rasConnHandle = handle;
  }
  if (rc != 0) {
    const std::string head = ctx.uiLanguage == 2 ? "Error cole:" : Localised(ctx, "错误代码", "");
    setStatus(head + std::to_string(rc) + "-" + ras.getErrorString(rc), std::nullopt);
    m_rast12->setEnabled(false);
    m_statuscheck->setEnabled(false);
    m_datecheck->setEnabled(false);
    ctx.accelerating = false;
    RestoreIdleWindow();
    HangUpAndDeleteEntry();
    return;
  }
  m_dialupstatus->setEnabled(true);
  m_timer2->setEnabled(true);
  v.btn_disconn.enabled = true;
  v.btn_disconn.visible = true;
  v.btn_conn.visible = false;
  m_rast12->setEnabled(true);
  m_dialupcheck->setEnabled(true);
  v.datalabel.text.clear();
  remoteAddressText.clear();
  ctx.dial.dialStartTime = m_s.loop.now();

  long long acl = 0;
  if (full && ctx.settings.aclcheck == "2" && parseInt(ctx.settings.acltime, acl) && acl >= 30) {
    m_autochangeline->setInterval(static_cast<int>((acl + 10) * 1000));
    m_autochangeline->setEnabled(true);
  }
}

bool VpnWindow::obtainCredentials(const std::string& mark, const std::string& server, RasCredentials& out) {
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
