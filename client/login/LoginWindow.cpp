#include "client/login/LoginWindow.h"

#include "client/api/CheckCodes.h"
#include "client/api/EndpointTable.h"
#include "client/api/Replies.h"
#include "client/api/ServiceCalls.h"
#include "client/core/Constants.h"
#include "client/core/Language.h"
#include "client/core/Utf8.h"
#include "platform/UpdaterLaunch.h"

namespace varonel {

namespace {
constexpr const char* kPlaceholderPage =
    "about:<head><title>vr</title><body style=\"background:#353b4a;\"><br><p "
    "style=\"text-align:center;font-size:18px;color:#ffffff\">正在加载中...</p></body>";

// The wait for the domain check's web host when the window shows.
constexpr int kDomainWaitSteps = 5;
constexpr int kDomainWaitStepMs = 300;

std::optional<int> parseIndex(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}
}  // namespace

LoginWindow::LoginWindow(Services& services, MainFrame& main)
    : m_s(services),
      m_main(main),
      m_alive(std::make_shared<std::atomic<bool>>(true)),
      m_domainCheck(std::make_unique<OneShotWorker>(services.workers)) {
  Registry& reg = m_s.registry;
  // Registry failures are ignored: the controls keep their designed state.
  if (reg.openKey(Hive::CurrentUser, kUserKey, true)) {
    view.chkpass.checked = reg.readBool(Hive::CurrentUser, kUserKey, "savepassword");
    if (view.chkpass.checked) {
      view.edt_user.text = reg.readString(Hive::CurrentUser, kUserKey, "username").value_or("");
      view.edt_pass.text = reg.readString(Hive::CurrentUser, kUserKey, "password").value_or("");
    }
    view.myagree.checked = reg.readBool(Hive::CurrentUser, kUserKey, "readmyagree");
    const std::string lang = reg.readString(Hive::CurrentUser, kUserKey, "savelang").value_or("");
    if (!lang.empty()) {
      const auto index = parseIndex(lang);
      // An index the list does not have selects nothing and changes nothing.
      if (index && *index <= 2) langChange(*index);
    } else {
      view.lang.itemIndex = 0;
    }
  } else {
    m_s.log.failure("login: reading the saved choices", reg.lastError());
  }
  view.caption = m_s.ctx.applicationTitle;
  view.userservice.color = view.userprivacy.color = colors::kYellow;
  view.wb1.navigate(kPlaceholderPage);
}

LoginWindow::~LoginWindow() {
  *m_alive = false;
}

bool LoginWindow::domainCheckRunning() const {
  return m_domainCheck->running();
}

void LoginWindow::langChange(int index) {
  view.lang.itemIndex = index >= 0 && index <= 2 ? index : -1;
  applyLanguage();
}

void LoginWindow::applyLanguage() {
  ApplyLanguage(m_s.ctx, view.lang.itemIndex, [&](CaptionWindow w, const std::string& control, const std::string& t) {
    switch (w) {
      case CaptionWindow::Application:
        m_s.ctx.applicationTitle = t;
        break;
      case CaptionWindow::Login:
        view.setCaption(control, t);
        break;
      case CaptionWindow::Main:
        m_main.view.setCaption(control, t);
        break;
    }
  });
}

void LoginWindow::langDblClick() {
  langChange(view.lang.itemIndex == 0 ? 1 : 0);
}

void LoginWindow::Button1Click() {
  LanguageDiagnostic(m_s.system.defaultLanguageId(), m_s.prompts, m_s.ctx.applicationTitle);
}

void LoginWindow::message(const std::string& text, MessageIcon icon) {
  m_s.prompts.message(text, m_s.ctx.applicationTitle, icon);
}

void LoginWindow::setStatus(const std::string& text, bool visible, unsigned color) {
  view.Label3.text = text;
  view.Label3.visible = visible;
  view.Label3.color = color;
  if (onStatusChanged) onStatusChanged(view);
}

void LoginWindow::FormShow() {
  ClientContext& ctx = m_s.ctx;
  const std::string url = EndpointUrl(Endpoint::DomainCheck, ctx.domains, m_s.hosts);
  const auto& def = EndpointOf(Endpoint::DomainCheck);
  HttpClient& http = m_s.http;
  EventLoop& loop = m_s.loop;
  Log& log = m_s.log;
  m_domainCheck->start([&http, &loop, &ctx, &log, url, timeout = def.readTimeoutMs] {
    HttpReply reply = http.postForm(url, {std::string("checkcode=") + kDomainCheckCode}, timeout);
    if (!reply.ok || reply.body.empty()) {
      log.failure("login: domain check", reply.ok ? "empty reply" : reply.error);
      return;
    }
    // The three values are whole-string replacements made on the UI thread.
    loop.post([&ctx, &log, body = reply.body] {
      if (!ReadDomainCheckReply(body, ctx)) log.failure("login: domain check", "the reply is not a JSON object");
    });
  });
  // Up to five looks 300 ms apart; the answer ends the wait as soon as it is in.
  PumpUntil(m_s.loop, kDomainWaitSteps * kDomainWaitStepMs, [&ctx] { return !ctx.domains.webdomainname.empty(); });
  UseSeedHostIfEmpty(ctx.domains.webdomainname, m_s.hosts);
  view.wb1.navigate(EndpointUrl(Endpoint::LoginBanner, ctx.domains, m_s.hosts));
}

void LoginWindow::editKeyPress(int key) {
  if (key == 13) btn_loginClick();
}

void LoginWindow::myagreePress() {
  if (view.myagree.checked) {
    m_agreeMark = "Y";
    view.myagree.checked = false;
  } else {
    m_agreeMark = "N";
  }
}

void LoginWindow::myagreeClick() {
  // The radio button sets itself when clicked; the mark of the press decides whether it stays set.
  view.myagree.checked = true;
  if (m_agreeMark == "Y") view.myagree.checked = false;
}

void LoginWindow::btn_exitClick() {
  closeWindow();
}

void LoginWindow::sButton1Click() {
  m_s.windows.showRegistration();
}

void LoginWindow::closeWindow() {
  if (view.closed) return;
  FormClose();
  view.closed = true;
}

void LoginWindow::FormClose() {
  Registry& reg = m_s.registry;
  const bool saved = reg.openKey(Hive::CurrentUser, kUserKey, true) &&
                     reg.writeBool(Hive::CurrentUser, kUserKey, "savepassword", view.chkpass.checked) &&
                     reg.writeBool(Hive::CurrentUser, kUserKey, "readmyagree", view.myagree.checked);
  if (!saved) m_s.log.failure("login: saving the boxes", reg.lastError());
}

void LoginWindow::btn_loginClick() {
  ClientContext& ctx = m_s.ctx;
  if (!view.myagree.checked) {
    message("请阅读并同意用户协议和隐私政策", MessageIcon::Warning);
    return;
  }
  if (view.edt_user.text.empty()) {
    message(Localised(ctx, "账号不能为空", "The user name cannot be empty"), MessageIcon::Warning);
    view.focus = "edt_user";
    return;
  }
  if (view.edt_pass.text.empty()) {
    message(Localised(ctx, "密码必须输入", "Password cannot be empty"), MessageIcon::Warning);
    view.focus = "edt_pass";
    return;
  }
  const std::string u = TrimControl(view.edt_user.text);
  const std::string p = TrimControl(view.edt_pass.text);
  DeriveCheckCodes(ctx, u, p);
  setStatus(Localised(ctx, "请稍候，正在向主节点获取连接信息......", "Connecting to server, please wait......"), true,
            colors::kWhite);
  m_s.loop.processPending();
  UseSeedHostIfEmpty(ctx.domains.sysdomainname, m_s.hosts);

  const std::string busy = Localised(ctx, "服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试",
                                     "network quality is poor, please try connecting again or try again later");
  const std::vector<std::string> query = {u, ctx.codes.accountCheckCode};
  std::string reply = GetEndpoint(m_s.http, ctx.domains, m_s.hosts, Endpoint::Bootstrap, query);
  m_s.loop.processPending();
  if (reply.empty()) {
    m_s.log.failure("login: bootstrap", "no reply, asking the backup host");
    reply = GetEndpoint(m_s.http, ctx.domains, m_s.hosts, Endpoint::BackupBootstrap, query);
    m_s.loop.processPending();
    if (reply.empty()) {
      message(busy);
      setStatus(view.Label3.text, false, view.Label3.color);
      return;
    }
  }
  // An unreadable reply is ignored: the login goes on with the values the fields hold.
  if (!ReadBootstrapReply(reply, ctx)) m_s.log.failure("login: bootstrap", "the reply is not a JSON object");

  const BootstrapValues& b = ctx.bootstrap;
  if (b.remindonoff == "2" && b.netversion != kClientVersion) {
    if (m_main.hooks.startVersionReminder) m_main.hooks.startVersionReminder();
    if (b.netversionid == "3") {
      // A folder the user cannot write (a system package) is updated by a new package, not by the updater.
      if (LaunchUpdater(m_s.shell, kUpdaterFileName) == UpdaterLaunch::ReadOnlyFolder) {
        m_s.shell.open(b.downwebsite);
        message(Localised(ctx, "必须更新到新版本: 下载页面已在浏览器中打开，请从那里安装新版本。",
                          "An update is required: the download page is open in the browser, please install the "
                          "new version from there."),
                MessageIcon::Information);
      }
      m_s.loop.terminate();
      return;
    }
    const std::string versions = std::string("当前版本: ") + kClientVersion + "  最新版本: " + b.netversion;
    setStatus(versions, view.Label3.visible, view.Label3.color);
    if (m_s.windows.showUpdatePrompt("软件更新", versions) == UpdateChoice::DownloadNow) {
      m_s.shell.open(b.downwebsite);
      ctx.updateChosen = "2";
    }
    if (ctx.updateChosen == "2") {
      closeWindow();
      return;
    }
  }

  HttpReply check =
      PostWithBackupHost(m_s.http, ctx.domains, m_s.hosts, Endpoint::UserCheck, {u, p, ctx.codes.accountCheckCode});
  m_s.loop.processPending();
  if (check.body.empty()) {
    message(busy);
    setStatus(view.Label3.text, false, view.Label3.color);
    view.focus = "edt_user";
    return;
  }
  // The verdict comes from this reply alone: the domain check also writes "id", and an unreadable reply (an error
  // page) must not pass on its value.
  ctx.user.id.clear();
  if (!ReadUserCheckReply(check.body, ctx)) m_s.log.failure("login: user check", "the reply is not a JSON object");
  if (ctx.user.id != "1") {
    const std::string wrong = Localised(ctx, "用户名或密码错误", "The user name or password is incorrect");
    message(wrong);
    setStatus(wrong, view.Label3.visible, view.Label3.color);
    view.focus = "edt_user";
    return;
  }
  loginSucceeded(u, p);
}

void LoginWindow::loginSucceeded(const std::string& u, const std::string& p) {
  ClientContext& ctx = m_s.ctx;
  const BootstrapValues& b = ctx.bootstrap;
  MainView& mv = m_main.view;
  if (ctx.user.expire == "1" || ctx.user.useup == "1") {
    const std::string& text = ctx.user.realnamevalue != "2" ? b.norealnotime : b.yesrealnotime;
    if (!text.empty()) message(text);
  }
  if (ctx.user.exceedsim == "1") message("您的帐户可能因异常情况已经超出连接数，请检查以前的连接是否断开或稍后再试");
  ctx.loggedIn = true;
  ctx.userName = u;
  ctx.userPassword = p;

  if (b.netversion == kClientVersion || b.remindonoff != "2") {
    mv.versioninfolabel.text = kClientVersion;
  } else {
    mv.versioninfolabel.text = std::string("当前版本: ") + kClientVersion + "\n最新版本: " + b.netversion;
  }
  mv.usernamelabel.text = ctx.userName;
  mv.usertimelabel.text = ctx.user.remainstr;
  if (b.advset == "2") mv.N16.visible = true;
  if (ctx.user.realnamevalue != "2") {
    mv.userrzlabel = Label{"[未认证]", true, true, colors::kRed, 9, true};
  } else {
    mv.userrzlabel = Label{"[已认证]", true, true, colors::kLime, 8, false};
  }
  mv.statuslabel.text = Localised(ctx, "未连接", "Disconnected");
  mv.localiplabel.text = Localised(ctx, "本地IP为：", "Local IP：") + b.userpeerip;

  Registry& reg = m_s.registry;
  // Each value is tried on its own; a refusal is reported once.
  bool saved = reg.openKey(Hive::CurrentUser, kUserKey, true);
  saved = reg.writeBool(Hive::CurrentUser, kUserKey, "savepassword", view.chkpass.checked) && saved;
  if (view.chkpass.checked) {
    saved = reg.writeString(Hive::CurrentUser, kUserKey, "username", view.edt_user.text) && saved;
    saved = reg.writeString(Hive::CurrentUser, kUserKey, "password", view.edt_pass.text) && saved;
  }
  saved = reg.writeBool(Hive::CurrentUser, kUserKey, "readmyagree", view.myagree.checked) && saved;
  saved = reg.writeString(Hive::CurrentUser, kUserKey, "savelang", std::to_string(view.lang.itemIndex)) && saved;
  saved = reg.writeBool(Hive::CurrentUser, kUserKey, "saveautodial", view.chkstatus.checked) && saved;
  if (!saved) m_s.log.failure("login: saving the account", reg.lastError());

  m_main.lineListText =
      GetEndpoint(m_s.http, ctx.domains, m_s.hosts, Endpoint::LineList, {ctx.codes.viewCode, u, b.localiprange});
  if (m_main.hooks.lineListLoaded) m_main.hooks.lineListLoaded(m_main.lineListText);
  closeWindow();
}

}  // namespace varonel
