#include "cli/AccountCommands.h"

#include <memory>

#include "base/SystemEventLoop.h"
#include "cli/ClientSession.h"
#include "cli/LineReader.h"
#include "client/dialogs/PasswordChange.h"
#include "client/dialogs/Registration.h"
#include "client/login/LoginWindow.h"

namespace varonel {

namespace {

struct AccountArgs {
  std::string command;
  std::string user;
  bool haveUser = false;
  bool passwordStdin = false;
  std::string mobile, email;
};

// false (with the message written) when the arguments do not fit the command.
bool parseArgs(const std::vector<std::string>& args, AccountArgs& a, std::ostream& err) {
  a.command = args[0];
  const bool reg = a.command == "register";
  auto value = [&](std::size_t& i, std::string& out) {
    if (i + 1 >= args.size()) return false;
    out = args[++i];
    return true;
  };
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& o = args[i];
    if (o == "--user" && value(i, a.user)) {
      a.haveUser = true;
    } else if (reg && o == "--password-stdin") {
      a.passwordStdin = true;
    } else if (reg && o == "--mobile" && value(i, a.mobile)) {
    } else if (reg && o == "--email" && value(i, a.email)) {
    } else {
      err << "dravik-cli: " << a.command << " does not take \"" << o << "\"\n";
      return false;
    }
  }
  if (reg && (!a.haveUser || !a.passwordStdin)) {
    err << "dravik-cli: register needs --user NAME and --password-stdin (the password is never taken from the "
           "command line)\n";
    return false;
  }
  if (!reg && !a.haveUser) {
    err << "dravik-cli: passwd needs --user NAME (the passwords are read from standard input)\n";
    return false;
  }
  return true;
}

// One run of the client for an account window. The login window is created first, as at every start: it applies
// the saved language, so the messages come in the language of the desktop.
struct Front {
  Front(const FrontOptions& options, std::ostream& out, std::ostream& err) : log(err, options.verbose) {
    loop.setTimeScale(options.timeScale);
    session = std::make_unique<ClientSession>(options, loop, workers, log, out);
  }

  SystemEventLoop loop;
  ConsoleLog log;
  std::unique_ptr<ClientSession> session;
  // Declared after the session, so that its end waits for the workers still running before the session they use
  // goes away.
  ThreadTaskRunner workers;
};

std::string readLine(LineReader& input, bool prompt, const std::string& label, std::ostream& err) {
  if (prompt) err << label << std::flush;
  return input.readLine().value_or("");
}

int registerAccount(Front& f, const AccountArgs& a, LineReader& input, bool tty, std::ostream& out, std::ostream& err) {
  ClientSession& s = *f.session;
  const std::string password = readLine(input, tty, "Password: ", err);
  bool registered = false;
  s.runRegistration = [&] {
    Registration r(*s.runtime->services);
    RegistrationView& v = r.view;
    v.UserID.text = a.user;
    v.Upassword.text = password;
    v.Upassword2.text = password;
    v.User_Mobile.text = a.mobile;
    v.Email_Address.text = a.email;
    // Running the command is accepting the user agreement and the privacy policy.
    v.myagree.checked = true;
    out << v.yzmstrLabel.text << "\n" << CaptchaBanner(v.Image1) << std::flush;
    v.yzmstr.text = readLine(input, tty, v.yzmstrLabel.text + " ", err);
    r.sButton1Click();
    registered = v.closed;
  };
  LoginWindow login(*s.runtime->services, *s.main);
  login.FormShow();
  login.sButton1Click();
  return registered ? 0 : 1;
}

int changePassword(Front& f, const AccountArgs& a, LineReader& input, bool tty, std::ostream& err) {
  ClientSession& s = *f.session;
  const std::string old = readLine(input, tty, "Old password: ", err);
  const std::string fresh = readLine(input, tty, "New password: ", err);
  const std::string again = readLine(input, tty, "Confirm new password: ", err);
  bool changed = false;
  s.runPasswordChange = [&] {
    PasswordChange p(*s.runtime->services);
    p.view.UserID.text = a.user;
    p.view.Upassword.text = old;
    p.view.Upassword1.text = fresh;
    p.view.Upassword2.text = again;
    p.sButton1Click();
    changed = p.view.closed;
  };
  LoginWindow login(*s.runtime->services, *s.main);
  s.showPasswordChange();
  return changed ? 0 : 1;
}

}  // namespace

const char* AccountCommandsUsage() {
  return "  register --user NAME --password-stdin [--mobile M] [--email E]\n"
         "                               register an account (accepting the user agreement and the privacy\n"
         "                               policy): the password is the first line of standard input; the\n"
         "                               captcha is printed and its answer is the next line\n"
         "  passwd --user NAME           change an account's password: the old password, the new one and\n"
         "                               its confirmation are read from standard input, one a line\n";
}

int RunAccountCommand(const FrontOptions& options, const std::vector<std::string>& args, int input, std::ostream& out,
                      std::ostream& err) {
  if (args.empty() || (args[0] != "register" && args[0] != "passwd")) return -1;
  AccountArgs a;
  if (!parseArgs(args, a, err)) return 2;
  Front f(options, out, err);
  ClientSession& s = *f.session;
  if (!s.reportProblems(err)) return 2;
  LineReader lines(input);
  const bool tty = ::isatty(input) == 1;
  return a.command == "register" ? registerAccount(f, a, lines, tty, out, err) : changePassword(f, a, lines, tty, err);
}

}  // namespace varonel
