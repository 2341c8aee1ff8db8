#include "cli/ClientCommands.h"

#include <unistd.h>

#include <charconv>
#include <memory>
#include <optional>

#include "base/SystemEventLoop.h"
#include "cli/ClientSession.h"
#include "cli/LineCommands.h"
#include "cli/LineReader.h"
#include "cli/PagesCommands.h"
#include "cli/SessionCommands.h"
#include "platform/linux/SignalWatcher.h"

namespace varonel {

namespace {

struct CommandArgs {
  std::string command;
  std::string user;
  bool haveUser = false;
  bool passwordStdin = false;
  bool acceptUpdate = false;
  bool remember = false;
  // lines
  bool ping = false;
  // connect
  ConnectRequest connect;
  bool haveArea = false, haveLine = false;
};

bool toNumber(const std::string& text, int& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return !text.empty() && ec == std::errc() && ptr == end;
}

// false (with the message written) when the arguments do not fit the command.
bool parseArgs(const std::vector<std::string>& args, CommandArgs& a, std::ostream& err) {
  a.command = args[0];
  const bool connect = a.command == "connect";
  auto value = [&](std::size_t& i, std::string& out) {
    if (i + 1 >= args.size()) return false;
    out = args[++i];
    return true;
  };
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& o = args[i];
    std::string number;
    if (o == "--user" && value(i, a.user)) {
      a.haveUser = true;
    } else if (o == "--password-stdin") {
      a.passwordStdin = true;
    } else if (o == "--accept-update" && a.command != "lines") {
      a.acceptUpdate = true;
    } else if (o == "--remember" && (a.command == "login" || a.command == "run")) {
      a.remember = true;
    } else if (o == "--ping" && a.command == "lines") {
      a.ping = true;
    } else if (connect && o == "--area" && value(i, a.connect.area)) {
      a.haveArea = true;
    } else if (connect && o == "--line" && value(i, a.connect.line)) {
      a.haveLine = true;
    } else if (connect && o == "--mode" && value(i, a.connect.mode)) {
      if (a.connect.mode != "1" && a.connect.mode != "2") {
        err << "dravik-cli: --mode takes 1 (PPTP) or 2 (L2TP), not \"" << a.connect.mode << "\"\n";
        return false;
      }
    } else if (connect && o == "--dns" && value(i, a.connect.dns)) {
      const std::string& d = a.connect.dns;
      if (d.size() != 1 || d[0] < '1' || d[0] > '6') {
        err << "dravik-cli: --dns takes the index of a DNS choice, 1 to 6, not \"" << d << "\"\n";
        return false;
      }
    } else if (connect && o == "--smart") {
      a.connect.smart = true;
    } else if (connect && o == "--block-local") {
      a.connect.blockLocal = true;
    } else if (connect && o == "--for" && value(i, number)) {
      int seconds = 0;
      if (!toNumber(number, seconds) || seconds < 0) {
        err << "dravik-cli: --for takes a number of seconds, not \"" << number << "\"\n";
        return false;
      }
      a.connect.forSeconds = seconds;
    } else {
      err << "dravik-cli: " << a.command << " does not take \"" << o << "\"\n";
      return false;
    }
  }
  if (!a.haveUser || !a.passwordStdin) {
    err << "dravik-cli: " << a.command
        << " needs --user NAME and --password-stdin (the password is never taken from the command line)\n";
    return false;
  }
  if (connect && !a.connect.smart && (!a.haveArea || !a.haveLine)) {
    err << "dravik-cli: connect needs --area AREA and --line NAME\n";
    return false;
  }
  return true;
}

// One run of the client for a command: the loop, the signal descriptor and standard input watched together, the
// session. A signal runs the shutdown at once, wherever the command waits.
struct Front {
  Front(const FrontOptions& options, std::ostream& eventStream, std::ostream& err)
      : log(err, options.verbose), events(eventStream) {
    loop.setTimeScale(options.timeScale);
    session = std::make_unique<ClientSession>(options, loop, workers, log, events);
  }

  // Created first of all, before any thread: the signals are blocked in every thread that follows.
  SignalWatcher signals;
  SystemEventLoop loop;
  ConsoleLog log;
  std::ostream& events;
  std::unique_ptr<ClientSession> session;
  // Declared after the session, so that its end waits for the workers still running before the session they use
  // goes away.
  ThreadTaskRunner workers;
  int signal = 0;  // the signal that ended the run
  // The command prints the connection's changes itself; otherwise the shutdown prints where it left it.
  bool following = false;
  std::unique_ptr<SystemEventLoop::Watch> signalWatch;

  void watchSignals() {
    if (signals.fd() < 0) {
      log.failure("signals", "no signal descriptor; SIGTERM, SIGINT and SIGHUP end the process without the shutdown");
      return;
    }
    signalWatch = loop.watchReadable(signals.fd(), [this] {
      while (const int received = signals.take()) {
        if (signal) continue;  // the shutdown runs once
        signal = received;
        ClientSession& s = *session;
        PrintEvent(events, "signal", SignalWatcher::Name(received));
        s.main->terminateBySignal();
        if (following) {
          s.printChanges();
        } else {
          PrintEvent(events, "status", s.main->view.statuslabel.text);
          PrintEvent(events, "accelerating", s.ctx.accelerating ? "yes" : "no");
        }
      }
    });
  }
};

// Session commands from standard input, read by the loop: waiting for the next command, the client still handles
// its timers, its workers and the signals. A command that waits (connect, wait) lets the input be read meanwhile,
// but the commands run one after the other.
void readCommands(Front& f, LineReader& input) {
  ClientSession& s = *f.session;
  std::unique_ptr<SystemEventLoop::Watch> watch;
  bool running = false;
  auto runWaiting = [&] {
    if (running) return;  // a command waits; the lines after it run when it is done
    running = true;
    while (auto line = input.next()) {
      if (f.loop.terminating() || !RunSessionCommand(s, *line)) {
        watch.reset();
        f.loop.quit();
        running = false;
        return;
      }
    }
    running = false;
    if (input.finished()) f.loop.quit();
  };
  watch = f.loop.watchReadable(STDIN_FILENO, [&] {
    input.fill();
    if (input.ended()) watch.reset();  // nothing more to wait for
    runWaiting();
  });
  // Lines that arrived together with the password are already read.
  f.loop.post(runWaiting);
  f.loop.run();
}

}  // namespace

const char* ClientCommandsUsage() {
  return "  login --user NAME --password-stdin [--accept-update] [--remember]\n"
         "                               log in (the password is read from standard input), print the\n"
         "                               messages, status lines and account state, then shut down\n"
         "  run --user NAME --password-stdin [--accept-update] [--remember]\n"
         "                               log in, show the main window, then read commands from standard\n"
         "                               input after the password line (session commands below)\n"
         "  (SIGTERM, SIGINT and SIGHUP stop and shut down these commands at once, waiting or not)\n"
         "  lines --user NAME --password-stdin [--ping]\n"
         "                               log in and print one row per line, areas in catalogue order:\n"
         "                               area, name, ip, onlinerate, marknum, areaname, zonename, delay\n"
         "                               (tab-separated; the delay is NA, or with --ping one batch pass)\n"
         "  pages --user NAME --password-stdin\n"
         "                               log in and print each page the client would open for the\n"
         "                               account: name<TAB>url (web1, web2, the page windows, the account\n"
         "                               site, the left buttons, the game selection's pages)\n"
         "  connect --user NAME --password-stdin --area AREA --line NAME [--mode 1|2] [--dns INDEX]\n"
         "          [--block-local] [--for SECONDS] [--accept-update]\n"
         "                               log in, connect to that line (AREA: its name or index from 0),\n"
         "                               print every status change and balloon, stay up SECONDS once the\n"
         "                               link is up (until a signal without --for), then stop and shut\n"
         "                               down; exit 0 only when the link came up. --dns (1-6) and\n"
         "                               --block-local stand for those settings in this run only\n"
         "  connect --user NAME --password-stdin --smart [--area AREA] [--line NAME] [...]\n"
         "                               the same with \"智能选线\" checked: the fastest line of the\n"
         "                               game's area (else of AREA or the remembered area) is dialled\n";
}

int RunClientCommand(const FrontOptions& options, const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err) {
  if (args.empty()) return -1;
  const std::string& cmd = args[0];
  if (cmd != "login" && cmd != "run" && cmd != "lines" && cmd != "connect" && cmd != "pages") return -1;
  CommandArgs a;
  if (!parseArgs(args, a, err)) return 2;

  // The password line comes first; the lines after it are the session commands. It is read before the signals
  // are taken over, so Ctrl-C at the prompt simply ends the program.
  LineReader input(STDIN_FILENO);
  if (::isatty(STDIN_FILENO)) err << "Password: " << std::flush;
  const std::string password = input.readLine().value_or("");

  // The rows of "lines" and "pages" are the only thing on standard output; what the client says goes to standard
  // error.
  Front f(options, cmd == "lines" || cmd == "pages" ? err : out, err);
  ClientSession& s = *f.session;
  if (!s.reportProblems(err)) return 2;
  f.watchSignals();
  s.acceptUpdate = a.acceptUpdate;
  if (!s.start(a.user, password, a.remember)) return 1;
  if (cmd == "login") {
    s.printAccount();
    s.main->close();
    return s.ctx.loggedIn ? 0 : 1;
  }
  if (cmd != "lines" && cmd != "pages") s.printAccount();
  // The main window's show sequence runs 100 ms after the window appears.
  f.loop.pumpFor(150);
  if (f.signal) return cmd == "run" ? 0 : 1;
  if (cmd == "pages") {
    PrintPages(s, out);
    if (!s.main->ended()) s.main->FormClose();
    return 0;
  }
  if (cmd == "lines" || cmd == "connect") {
    f.following = cmd == "connect";
    const int rc = cmd == "lines" ? (ListLines(s, a.ping, out) ? 0 : 1) : ConnectToLine(s, a.connect, err);
    if (!s.main->ended()) s.main->FormClose();
    if (f.following) s.printChanges();
    return rc;
  }
  PrintEvent(s.out, "linelabel", s.main->view.linelabel.text);
  readCommands(f, input);
  s.main->close();
  return s.ctx.loggedIn ? 0 : 1;
}

}  // namespace varonel
