// Logs in the demo account against the development service on loopback, as the client does it: the login window's
// show (the domain check on a worker thread and the wait for its web host), then "登  陆" (bootstrap, user check,
// line list) over the real transport and the real event loop. Prints the time of each login from the show to the
// window's close. Usage: bench_login [logins=20] [demo data file].

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/SystemEventLoop.h"
#include "client/api/CurlHttpClient.h"
#include "client/core/Services.h"
#include "client/login/LoginWindow.h"
#include "devservice/DevService.h"
#include "platform/sim/MemoryRegistry.h"
#include "platform/sim/RecordingShell.h"
#include "platform/sim/SimSystemInfo.h"

using namespace varonel;

namespace {

// Every message the login shows is a failure of the run.
class CountingPrompts : public Prompts {
 public:
  std::vector<std::string> shown;
  void message(const std::string& text, const std::string&, MessageIcon) override { shown.push_back(text); }
  bool question(const std::string& text, const std::string&) override {
    shown.push_back(text);
    return true;
  }
  void balloon(const std::string&, const std::string& text) override { shown.push_back(text); }
};

class NoWindows : public Windows {
 public:
  void showLogin() override {}
  UpdateChoice showUpdatePrompt(const std::string&, const std::string&) override { return UpdateChoice::Later; }
  void showRegistration() override {}
  void showPasswordChange() override {}
};

struct Timing {
  double showMs = 0;
  double totalMs = 0;
};

// One login in a fresh client world; false (with the reason printed) when it did not get through.
bool loginOnce(const DevService& service, Timing& timing) {
  ClientContext ctx;
  ctx.applicationTitle = "Varonel加速器专版";
  SystemEventLoop loop;
  MemoryRegistry registry;
  CurlHttpClient http;
  RecordingShell shell;
  CountingPrompts prompts;
  NoWindows windows;
  SimSystemInfo system;
  ThreadTaskRunner workers;
  StdRandom random;
  NullLog log;
  Services services{ctx, loop, registry, http, shell, prompts, windows, system, workers, random, service.hostConfig(),
                    log};
  MainFrame main;

  const auto start = std::chrono::steady_clock::now();
  LoginWindow login(services, main);
  login.FormShow();
  const auto shown = std::chrono::steady_clock::now();
  login.view.edt_user.text = "demo";
  login.view.edt_pass.text = "demo123";
  login.view.myagree.checked = true;
  login.btn_loginClick();
  const auto end = std::chrono::steady_clock::now();

  timing.showMs = std::chrono::duration<double, std::milli>(shown - start).count();
  timing.totalMs = std::chrono::duration<double, std::milli>(end - start).count();
  if (!ctx.loggedIn || !login.view.closed) {
    std::fprintf(stderr, "bench_login: the login did not get through%s%s\n", prompts.shown.empty() ? "" : ": ",
                 prompts.shown.empty() ? "" : prompts.shown.front().c_str());
    return false;
  }
  if (ctx.domains.webdomainname != service.hostPort()) {
    std::fprintf(stderr, "bench_login: the banner did not use the domain check's host (%s)\n",
                 ctx.domains.webdomainname.c_str());
    return false;
  }
  return true;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  const int count = std::max(1, argc > 1 ? std::atoi(argv[1]) : 20);
  const std::string dataFile = argc > 2 ? argv[2] : VARONEL_DEMO_DATA;
  DevService service(DemoData::fromFile(dataFile));
  service.start();

  std::vector<double> shows, totals;
  for (int i = 0; i < count; ++i) {
    Timing t;
    if (!loginOnce(service, t)) return 1;
    shows.push_back(t.showMs);
    totals.push_back(t.totalMs);
  }
  std::printf("logins: %d against %s\n", count, service.hostPort().c_str());
  std::printf("show (domain check and wait): median %.1f ms, max %.1f ms\n", percentile(shows, 0.5),
              percentile(shows, 1.0));
  std::printf("login, show to close: min %.1f ms, median %.1f ms, max %.1f ms\n", percentile(totals, 0.0),
              percentile(totals, 0.5), percentile(totals, 1.0));
  std::printf("goal: median within 100 ms: %s\n", percentile(totals, 0.5) <= 100.0 ? "met" : "missed");
  return 0;
}
