// The console front: the client's logic driven from a terminal, for scripts, servers and checks.
#include <charconv>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/AccountCommands.h"
#include "cli/ClientCommands.h"
#include "cli/NetworkCommands.h"
#include "cli/PurchaseCommands.h"
#include "cli/SessionCommands.h"
#include "cli/SettingsCommands.h"
#include "client/api/CheckCodes.h"
#include "client/api/CurlHttpClient.h"
#include "client/api/EndpointTable.h"
#include "client/app/FrontOptions.h"
#include "client/core/ClientContext.h"
#include "client/core/Constants.h"
#include "client/core/HostConfig.h"
#include "client/core/Language.h"
#include "client/core/Utf8.h"
#include "client/wiring/Backends.h"

namespace {

using namespace varonel;

void usage(std::ostream& out) {
  out << "usage: dravik-cli [options] COMMAND [ARGS]\n"
         "options: --platform linux|sim   --state-dir DIR   --code-page NAME (default GBK)\n"
         "         --dial pppd|tun|sim   --sim-network FILE   --verbose (print the failures carried on after)\n"
         "         --seed-host H[:P] --backup-seed-host H[:P] --password-host H[:P] --update-host H[:P]\n"
         "         --account-host H[:P] --game-host H[:P] --pay-host H[:P] (the payment provider)\n"
         "         --time-scale N (checks only, with --seed-host: timers, waits and the clock N times faster)\n"
         "commands:\n"
      << ClientCommandsUsage() << AccountCommandsUsage() << PurchaseCommandsUsage()
      << "  version                      print the client version\n"
         "  hosts                        print the hosts in use\n"
         "  endpoints                    print the endpoint table\n"
         "  checkcodes USER PASSWORD     print the check codes of a login\n"
         "  traditional TEXT             print TEXT in Traditional Chinese\n"
         "  get URL                      GET a URL with the client's transport\n"
         "  post URL TIMEOUT_MS FIELD... POST name=value fields with the client's transport\n"
         "  registry                     print the stored settings\n"
      << NetworkCommandsUsage() << SettingsCommandsUsage() << "session commands:\n"
      << SessionCommandsHelp();
}

const char* methodName(Method m) {
  switch (m) {
    case Method::Get:
      return "GET";
    case Method::Post:
      return "POST";
    case Method::Page:
      return "page";
    case Method::Shell:
      return "shell";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const FrontOptions options = ParseFrontOptions(args);
  if (!options.error.empty()) {
    std::cerr << "dravik-cli: " << options.error << "\n";
    return 2;
  }
  const HostConfig& hosts = options.hosts;
  const std::string& codePage = options.codePage;
  const std::vector<std::string>& rest = options.rest;
  if (rest.empty() || rest[0] == "--help" || rest[0] == "-h" || rest[0] == "help") {
    usage(rest.empty() ? std::cerr : std::cout);
    return rest.empty() ? 2 : 0;
  }
  const std::string cmd = rest[0];
  // Output to a reader that went away must not end the process before the shutdown put the network back.
  std::signal(SIGPIPE, SIG_IGN);
  if (int rc = RunClientCommand(options, rest); rc >= 0) return rc;
  if (int rc = RunAccountCommand(options, rest); rc >= 0) return rc;
  if (int rc = RunNetworkCommand(options, rest); rc >= 0) return rc;
  if (int rc = RunPurchaseCommand(options, rest); rc >= 0) return rc;
  if (int rc = RunSettingsCommand(options, rest); rc >= 0) return rc;
  if (cmd == "version" || cmd == "--version") {
    std::cout << kApplicationName << " " << kClientVersion << "\n";
    return 0;
  }
  if (cmd == "hosts") {
    std::cout << "seed host         " << hosts.seedHost << "\n"
              << "backup seed host  " << hosts.backupSeedHost << "\n"
              << "password host     " << hosts.passwordHost << "\n"
              << "update host       " << hosts.updateHost << "\n"
              << "account site host " << hosts.accountHost << "\n"
              << "game host         " << hosts.gameHost << "\n"
              << "payment host      " << hosts.payHost << "\n";
    return 0;
  }
  if (cmd == "endpoints") {
    for (const auto& def : EndpointTable()) {
      std::string tmpl = EndpointTemplate(def, hosts);
      if (tmpl.empty()) tmpl = "(bootstrap value)";
      std::cout << def.name << "\t" << methodName(def.method) << "\t" << tmpl << "\n";
    }
    return 0;
  }
  if (cmd == "checkcodes" && rest.size() == 3) {
    const CheckCodes c = ComputeCheckCodes(TrimControl(rest[1]), TrimControl(rest[2]));
    std::cout << "account check code " << c.accountCheckCode << "\n"
              << "view code          " << c.viewCode << "\n"
              << "connect check code " << c.connectCheckCode << "\n";
    return 0;
  }
  if (cmd == "traditional" && rest.size() == 2) {
    std::cout << ToTraditional(rest[1]) << "\n";
    return 0;
  }
  if (cmd == "get" && rest.size() == 2) {
    CurlHttpClient http{CodePage(codePage)};
    HttpReply r = http.get(rest[1]);
    if (!r.ok) {
      std::cerr << "dravik-cli: " << r.error << "\n";
      return 1;
    }
    std::cout << r.body;
    return 0;
  }
  if (cmd == "post" && rest.size() >= 3) {
    int timeout = 0;
    const std::string& text = rest[2];
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), timeout);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
      std::cerr << "dravik-cli: TIMEOUT_MS must be a number\n";
      return 2;
    }
    CurlHttpClient http{CodePage(codePage)};
    HttpReply r = http.postForm(rest[1], std::vector<std::string>(rest.begin() + 3, rest.end()), timeout);
    if (!r.ok) {
      std::cerr << "dravik-cli: " << r.error << "\n";
      return 1;
    }
    std::cout << r.body;
    return 0;
  }
  if (cmd == "registry") {
    std::vector<std::string> problems;
    const auto registry = MakeRegistry(options, &problems);
    const Registry& reg = *registry;
    for (const auto& p : problems)
      std::cerr << "dravik-cli: " << p << "\n";
    for (Hive h : {Hive::CurrentUser, Hive::LocalMachine}) {
      const std::string key = h == Hive::CurrentUser ? kUserKey : kMachineKey;
      std::cout << (h == Hive::CurrentUser ? "[user] " : "[machine] ") << key << "\n";
      for (const auto& name : reg.valueNames(h, key)) {
        auto v = reg.readValue(h, key, name);
        std::cout << "  " << name << " = "
                  << (v->type == RegValue::Type::String ? "\"" + v->text + "\"" : std::to_string(v->number)) << "\n";
      }
    }
    return 0;
  }
  usage(std::cerr);
  return 2;
}
