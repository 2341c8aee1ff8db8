#include "cli/PurchaseCommands.h"

#include <unistd.h>

#include <charconv>
#include <memory>

#include "base/SystemEventLoop.h"
#include "cli/ClientSession.h"
#include "cli/LineReader.h"
#include "client/purchase/PurchaseWindow.h"
#include "platform/linux/SignalWatcher.h"

namespace varonel {

namespace {

struct BuyArgs {
  std::string user;
  bool haveUser = false;
  bool passwordStdin = false;
  int package = -1;
};

bool readIndex(const std::string& text, int& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return !text.empty() && ec == std::errc() && ptr == end && out >= 0;
}

bool parseArgs(const std::vector<std::string>& args, BuyArgs& a, std::ostream& err) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& o = args[i];
    const bool hasValue = i + 1 < args.size();
    if (o == "--user" && hasValue) {
      a.user = args[++i];
      a.haveUser = true;
    } else if (o == "--password-stdin") {
      a.passwordStdin = true;
    } else if (o == "--package" && hasValue) {
      if (!readIndex(args[++i], a.package)) {
        err << "dravik-cli: --package takes the index of a package, from 0, not \"" << args[i] << "\"\n";
        return false;
      }
    } else {
      err << "dravik-cli: buy does not take \"" << o << "\"\n";
      return false;
    }
  }
  if (!a.haveUser || !a.passwordStdin || a.package < 0) {
    err << "dravik-cli: buy needs --user NAME, --password-stdin and --package INDEX (the password is never taken "
           "from the command line)\n";
    return false;
  }
  return true;
}

// One run of the client for the purchase. Signals end the wait for the payment.
struct Front {
  Front(const FrontOptions& options, std::ostream& out, std::ostream& err) : log(err, options.verbose) {
    loop.setTimeScale(options.timeScale);
    session = std::make_unique<ClientSession>(options, loop, workers, log, out);
  }

  SignalWatcher signals;  // created before any thread: the signals are blocked in every thread that follows
  SystemEventLoop loop;
  ConsoleLog log;
  std::unique_ptr<ClientSession> session;
  ThreadTaskRunner workers;  // after the session: its end waits for the workers the session's client uses
  int signal = 0;
  std::unique_ptr<SystemEventLoop::Watch> signalWatch;

  void watchSignals() {
    if (signals.fd() < 0) return;
    signalWatch = loop.watchReadable(signals.fd(), [this] {
      while (const int received = signals.take()) {
        if (!signal) PrintEvent(session->out, "signal", SignalWatcher::Name(received));
        signal = received;
      }
    });
  }
};

// Chooses the package, pays and waits for the report; 0 when paid.
int buy(Front& f, PurchaseWindow& w, int index, std::ostream& out) {
  const PurchaseView& v = w.view;
  if (index >= static_cast<int>(v.ComboBoxPackages.items.size())) {
    // No such package: nothing is chosen, and the window says so.
    PrintEvent(out, "packages", std::to_string(v.ComboBoxPackages.items.size()));
    w.view.ComboBoxPackages.itemIndex = -1;
  } else {
    w.ComboBoxPackagesChange(index);
    PrintEvent(out, "package", v.ComboBoxPackages.text() + "\t" + v.menustatuslabel.text);
  }
  // Running the command is accepting the user agreement and the renewal agreement (the mark starts set).
  w.submitbtnClick();
  if (v.ImageQRCode.empty()) return 1;
  out << HalfBlockText(v.ImageQRCode.modules);
  PrintEvent(out, "payurl", v.ImageQRCode.text);
  PrintEvent(out, "paystatus", v.paystatuslabel.text);
  while (v.orderstatuslabel.text.empty() && !f.signal && !f.loop.terminating())
    f.loop.pumpForUntil(1000, [&] { return f.signal != 0; });
  if (v.orderstatuslabel.text.empty()) return 1;
  PrintEvent(out, "payment", v.orderstatuslabel.text);
  return 0;
}

}  // namespace

const char* PurchaseCommandsUsage() {
  return "  buy --user NAME --password-stdin --package INDEX\n"
         "                               log in and buy the package INDEX (from 0; accepting the user and\n"
         "                               renewal agreements): print the QR code and payurl<TAB>text, wait for\n"
         "                               the payment report and print it; exit 0 once paid\n";
}

int RunPurchaseCommand(const FrontOptions& options, const std::vector<std::string>& args, std::ostream& out,
                       std::ostream& err) {
  if (args.empty() || args[0] != "buy") return -1;
  BuyArgs a;
  if (!parseArgs(args, a, err)) return 2;
  LineReader input(STDIN_FILENO);
  if (::isatty(STDIN_FILENO)) err << "Password: " << std::flush;
  const std::string password = input.readLine().value_or("");

  Front f(options, out, err);
  ClientSession& s = *f.session;
  if (!s.reportProblems(err)) return 2;
  f.watchSignals();
  if (!s.start(a.user, password)) return 1;
  f.loop.pumpFor(150);  // the main window's show sequence

  Services& services = *s.runtime->services;
  PurchaseState state(services);
  state.SetUpLibrary();  // as at the main window's first show
  Supervision* supervision = s.runtime->supervision.get();
  int rc = 1;
  {
    PurchaseWindow w(services, state,
                     PurchaseHooks{[supervision] {
                                     if (supervision) supervision->StartAccountRefresh();
                                   },
                                   {}});
    w.FormShow();
    rc = buy(f, w, a.package, out);
    w.FormClose();
    // The account refresh picks up the new expiry date before the client ends.
    if (supervision) f.loop.pumpForUntil(5000, [&] { return !supervision->accountRefreshRunning(); });
  }
  state.ReleaseLibrary();
  if (!s.main->ended()) s.main->close();
  return rc;
}

}  // namespace varonel
