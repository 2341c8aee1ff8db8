#include "cli/ClientSession.h"

#include "cli/SessionCommands.h"
#include "client/login/LoginWindow.h"

namespace varonel {

ClientSession::ClientSession(const FrontOptions& options, EventLoop& eventLoop, TaskRunner& workers, Log& log,
                             std::ostream& output)
    : out(output), loop(eventLoop), prompts(output), runtime(makeRuntime(options, workers, log)), ctx(runtime->ctx) {
  error = runtime->error();
  main = runtime->main.get();
  lines = runtime->lines.get();
  latency = runtime->latency.get();
  vpn = runtime->vpn.get();
  // The service's verdicts on the account and the link, as they happen.
  runtime->supervision->onVerdict = [this](const std::string& verdict) { PrintEvent(out, "verdict", verdict); };
  // makeRuntime wrapped every dialer it was given.
  if (const auto& ras = runtime->backends().ras) m_dialer = static_cast<RecordingRas*>(ras.get());
}

ClientSession::~ClientSession() = default;

std::unique_ptr<ClientRuntime> ClientSession::makeRuntime(const FrontOptions& options, TaskRunner& workers, Log& log) {
  Backends backends = MakeBackends(options, loop, log);
  if (backends.ras) {
    backends.ras = std::make_unique<RecordingRas>(std::move(backends.ras));
  }
  // What the client opens is printed; on the linux platform it is opened as well.
  shell = std::make_unique<ConsoleShell>(out, backends.shell.get());
  return std::make_unique<ClientRuntime>(
      std::move(backends),
      FrontParts{loop, prompts, *this, workers, random, log, *shell, [this](int code) { exitCode = code; }},
      options.hosts);
}

bool ClientSession::reportProblems(std::ostream& err) const {
  if (!error.empty()) {
    err << "dravik-cli: " << error << "\n";
    return false;
  }
  for (const auto& p : runtime->registryProblems())
    err << "dravik-cli: " << p << "\n";
  if (!runtime->networkProblem().empty()) err << "dravik-cli: " << runtime->networkProblem() << "\n";
  return true;
}

bool ClientSession::start(const std::string& user, const std::string& password, bool remember) {
  runLogin = [this, user, password, remember] {
    LoginWindow w(*runtime->services, *main);
    w.onStatusChanged = [this](const LoginView& v) {
      PrintEvent(out, "status", v.Label3.visible ? v.Label3.text : "");
    };
    w.FormShow();
    w.view.edt_user.text = user;
    w.view.edt_pass.text = password;
    // Running the login command is accepting the user agreement and the privacy policy.
    w.view.myagree.checked = true;
    if (remember) w.view.chkpass.checked = true;
    w.btn_loginClick();
    if (!w.view.closed) w.btn_exitClick();
  };
  return runtime->start();
}

void ClientSession::printAccount() {
  const ClientContext& c = ctx;
  const MainView& m = main->view;
  PrintEvent(out, "userName", c.userName);
  PrintEvent(out, "remainstr", c.user.remainstr);
  PrintEvent(out, "realname", m.userrzlabel.text);
  PrintEvent(out, "versioninfo", m.versioninfolabel.text);
  PrintEvent(out, "localip", m.localiplabel.text);
  PrintEvent(out, "webdomainname", c.domains.webdomainname);
  PrintEvent(out, "web2domainname", c.domains.web2domainname);
  PrintEvent(out, "sysdomainname", c.domains.sysdomainname);
  PrintEvent(out, "sys2domainname", c.domains.sys2domainname);
  PrintEvent(out, "ipdomainname", c.domains.ipdomainname);
  PrintEvent(out, "wapdomainname", c.domains.wapdomainname);
  PrintEvent(out, "sysdomainname2", c.domains.sysdomainname2);
}

std::optional<WrittenEntry> ClientSession::lastWrittenEntry() const {
  return m_dialer ? m_dialer->lastWritten() : std::nullopt;
}

void ClientSession::followChanges() {
  if (!m_changes) {
    m_changes = loop.createTimer([this] { printChanges(); });
    m_changes->setInterval(20);
  }
  m_changes->setEnabled(true);
  printChanges();
}

void ClientSession::printChanges() {
  if (!m_changes) return;
  const std::string& status = main->view.statuslabel.text;
  if (status != m_shownStatus) {
    m_shownStatus = status;
    PrintEvent(out, "status", status);
  }
  if (!vpn) return;
  const ConnectionState state = vpn->state();
  if (state == ConnectionState::Up) m_linkWasUp = true;
  if (state != m_shownState) {
    m_shownState = state;
    PrintEvent(out, "connection", ConnectionStateName(state));
  }
}

void ClientSession::setClipboardText(const std::string& text) {
  PrintEvent(out, "clipboard", text);
}

void ClientSession::showLogin() {
  if (runLogin) runLogin();
}

UpdateChoice ClientSession::showUpdatePrompt(const std::string& caption, const std::string& text) {
  PrintEvent(out, "update", caption + ": " + text);
  PrintEvent(out, "answer", acceptUpdate ? "立即下载" : "下次再说");
  return acceptUpdate ? UpdateChoice::DownloadNow : UpdateChoice::Later;
}

}  // namespace varonel
