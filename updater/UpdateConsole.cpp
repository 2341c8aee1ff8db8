#include "updater/UpdateConsole.h"

#include <csignal>

#include "base/EventLine.h"
#include "base/SystemEventLoop.h"
#include "client/api/CurlHttpClient.h"
#include "client/core/HostConfig.h"
#include "updater/ClientShell.h"

namespace varonel {
namespace {

void printLabel(std::ostream& out, const char* name, const UpdateLabel& now, const UpdateLabel& before) {
  if (now.visible && !now.text.empty() && (now.text != before.text || !before.visible)) PrintEvent(out, name, now.text);
}

}  // namespace

UpdateOptions ParseUpdateOptions(const std::vector<std::string>& args) {
  UpdateOptions o;
  auto fail = [&o](const std::string& why) {
    o.error = why;
    return o;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    if (a == "--console") {
      o.console = true;
    } else if (a == "--yes" || a == "--no") {
      const auto answer = a == "--yes" ? UpdateOptions::Answer::Yes : UpdateOptions::Answer::No;
      if (o.answer != UpdateOptions::Answer::None && o.answer != answer)
        return fail("--yes and --no exclude each other");
      o.answer = answer;
    } else if (a == "--update-host") {
      std::string host;
      if (!value(host)) return fail("--update-host needs HOST[:PORT]");
      const auto normal = NormaliseHostPort(host, 8000);
      if (!normal) return fail("--update-host: not a host[:port]: " + host);
      o.updateHost = *normal;
    } else if (a == "--dir") {
      if (!value(o.dir) || o.dir.empty()) return fail("--dir needs a folder");
    } else {
      return fail("unknown argument " + a);
    }
  }
  if (!o.console && (o.answer != UpdateOptions::Answer::None || !o.updateHost.empty() || !o.dir.empty())) {
    return fail("--update-host, --dir, --yes and --no go with --console");
  }
  return o;
}

const char* UpdateUsage() {
  return "usage: update                 the updater window (started by the client, no parameters)\n"
         "       update --console [--update-host HOST:PORT] [--dir FOLDER] [--yes|--no]\n"
         "  --console      no window: every label and progress text is printed as a line\n"
         "  --update-host  the update host (default: the built-in one)\n"
         "  --dir          the program folder to update (default: the folder of update itself)\n"
         "  --yes / --no   answer \"现在更新\" / \"取消更新\" when the update is offered (a forced update needs "
         "neither)\n"
         "exit code: 0 when every file was replaced, 1 otherwise, 2 for a wrong command line\n";
}

// Prints the client's start before the real shell (if any) does it.
class UpdateConsole::PrintingShell : public Shell {
 public:
  PrintingShell(std::ostream& out, Shell& real) : m_out(out), m_real(real) {}
  bool open(const std::string& target) override {
    PrintEvent(m_out, "start", target);
    return m_real.open(target);
  }
  bool fileExists(const std::string& path) const override { return m_real.fileExists(path); }
  bool removeFile(const std::string& path) override { return m_real.removeFile(path); }
  std::string programFolder() const override { return m_real.programFolder(); }

 private:
  std::ostream& m_out;
  Shell& m_real;
};

UpdateConsole::UpdateConsole(const UpdateOptions& options, EventLoop& loop, TaskRunner& workers, HttpClient& http,
                             ProgramFolder& folder, Shell& shell, std::ostream& out, std::ostream& err)
    : m_options(options), m_loop(loop), m_out(out), m_shell(std::make_unique<PrintingShell>(out, shell)) {
  HostConfig hosts = HostConfig::builtIn();
  if (!options.updateHost.empty()) hosts.updateHost = options.updateHost;
  m_main = std::make_unique<UpdateMain>(UpdaterParts{loop, workers, http, folder, *m_shell, hosts,
                                                     [this](int) { m_ended = true; }, [this] { render(); },
                                                     [&err](const std::string& line) { err << line << std::endl; }});
}

UpdateConsole::~UpdateConsole() = default;

void UpdateConsole::start() {
  m_main->FormCreate();
  m_main->FormShow();
}

bool UpdateConsole::ended() const {
  return m_ended;
}

int UpdateConsole::exitCode() const {
  return m_main->exitCode();
}

void UpdateConsole::render() {
  const UpdateView& v = m_main->view;
  printLabel(m_out, "titlelabel", v.titlelabel, m_shown.titlelabel);
  printLabel(m_out, "contentlabel", v.contentlabel, m_shown.contentlabel);
  printLabel(m_out, "ProgressLabel1", v.ProgressLabel1, m_shown.ProgressLabel1);
  m_shown = v;
  UpdateMain& m = *m_main;
  if (m_closing) return;
  // A blocked updater has only "取消更新" and nothing to ask: it ends at once.
  if (m.stage() == UpdateMain::Stage::Blocked) {
    m_closing = true;
    m_loop.post([this] { m_main->cancelupdateClick(); });
    return;
  }
  if (m.stage() != UpdateMain::Stage::Waiting) return;
  const bool forced = !v.startupdate.visible;
  if (!forced && !m_answered) {
    m_answered = true;
    // Answered from the loop, like a click after the window was painted.
    switch (m_options.answer) {
      case UpdateOptions::Answer::Yes:
        PrintEvent(m_out, "answer", v.startupdate.caption);
        m_loop.post([this] { m_main->startupdateClick(); });
        break;
      case UpdateOptions::Answer::No:
        PrintEvent(m_out, "answer", v.cancelupdate.caption);
        m_loop.post([this] { m_main->cancelupdateClick(); });
        break;
      case UpdateOptions::Answer::None:
        PrintEvent(m_out, "answer", "none (--yes or --no)");
        m_closing = true;
        m_loop.post([this] { m_main->close(1); });
        break;
    }
    return;
  }
  // The update was tried and the window would stay open with its message (no main file, no file list): a console
  // has nothing more to wait for.
  if (m_answered || !m.updatetime1().enabled()) {
    m_closing = true;
    m_loop.post([this] { m_main->close(1); });
  }
}

int RunUpdateConsole(const UpdateOptions& options, std::ostream& out, std::ostream& err) {
  std::signal(SIGPIPE, SIG_IGN);
  ClientShell shell;
  ProgramFolder folder(options.dir.empty() ? shell.programFolder() : options.dir);
  if (folder.path().empty()) {
    err << "update: no such folder: " << options.dir << "\n";
    return 2;
  }
  SystemEventLoop loop;
  CurlHttpClient http;
  int code = 1;
  {
    ThreadTaskRunner workers;
    UpdateConsole console(options, loop, workers, http, folder, shell, out, err);
    console.start();
    while (!console.ended())
      loop.pumpForUntil(60000, [&console] { return console.ended(); });
    code = console.exitCode();
    // A download cut short by the end runs on until its transfer sees the cancel.
    http.shutdown();
  }
  return code;
}

}  // namespace varonel
