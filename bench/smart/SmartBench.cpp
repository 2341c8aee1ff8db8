// One smart-choice pass over N loopback lines (distinct 127.1.x.y addresses) against `fping -c1 -t1000 -i1` over the
// same addresses, in the same run, inside a network namespace the benchmark makes and removes. Run twice: every line
// answering, then with S silent lines among them (addresses of a second namespace that ignores echoes, behind a veth
// pair). Usage (root): bench_smart [lines=1000] [silent=100]. Prints the wall times and their ratio; exits 1 when a
// ratio is above 1.0 or no line was chosen.

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/SystemEventLoop.h"
#include "client/app/MainWindow.h"
#include "client/lines/AddressCodec.h"
#include "client/lines/window/SmartChoice.h"
#include "platform/linux/LinuxPinger.h"
#include "platform/sim/MemoryRegistry.h"
#include "platform/sim/RecordingShell.h"
#include "platform/sim/SimSystemInfo.h"

using namespace varonel;

namespace {

constexpr const char* kNamespace = "varonel-bench-smart";

// The route list's answer: a game without a region, so the selected area is measured.
class RouteListHttp : public HttpClient {
 public:
  std::string getText(const std::string&) override { return {}; }
  HttpReply postForm(const std::string&, const std::vector<std::string>&, int) override {
    return {true, 200,
            R"({"id":"1","inistr":"[gameinfo]\r\nname=bench\r\n[routeinfo]\r\n1=198.51.100.0|255.255.255.0"})", ""};
  }
};

class QuietPrompts : public Prompts {
 public:
  void message(const std::string& text, const std::string&, MessageIcon) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
  }
  bool question(const std::string&, const std::string&) override { return false; }
  void balloon(const std::string&, const std::string&) override {}
};

class NoWindows : public Windows {
 public:
  void showLogin() override {}
  UpdateChoice showUpdatePrompt(const std::string&, const std::string&) override { return UpdateChoice::Later; }
  void showRegistration() override {}
  void showPasswordChange() override {}
};

bool run(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

std::string address(int i, int silent, int lines) {
  // The silent lines are spread through the table.
  const int step = silent > 0 ? lines / silent : 0;
  if (silent > 0 && i % step == step - 1 && i / step < silent)
    return "10.99." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
  return "127.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
}

double fpingMs(const std::vector<std::string>& addresses) {
  std::string command = "fping -c1 -t1000 -i1 -q";
  for (const auto& a : addresses)
    command += " " + a;
  command += " >/dev/null 2>&1";
  const auto start = std::chrono::steady_clock::now();
  (void)std::system(command.c_str());  // exits non-zero when a target is silent
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Pass {
  double ms;
  std::string best;
  int delay;
  bool chosen;
};

Pass smartPass(const std::vector<std::string>& addresses) {
  ClientContext ctx;
  SystemEventLoop loop;
  MemoryRegistry registry;
  RouteListHttp http;
  RecordingShell shell;
  QuietPrompts prompts;
  NoWindows windows;
  SimSystemInfo system;
  InlineTaskRunner workers;
  StdRandom random;
  Services services{ctx, loop, registry, http, shell, prompts, windows, system, workers, random, HostConfig::builtIn()};
  MainWindow main(services, [](int) {});
  LinesWindow lines(services, main);
  LinuxPinger pinger;
  LatencyTester latency(services, main, lines, pinger);
  GameRouteList games(ctx, loop, http, services.hosts, workers);
  SmartChoice smart(services, main, lines, latency, games);

  std::string text = "[bench]\n";
  for (std::size_t i = 0; i < addresses.size(); ++i)
    text += "l" + std::to_string(i) + "=" + ScrambleAddress(addresses[i]) + ",10,x,1,bench,z\n";
  lines.load(text);
  lines.RebuildAreaBar();
  lines.ShowArea(0);
  // The route list is in before the pass: what is measured is the choice itself.
  games.FetchGameRoutes();
  loop.processPending();

  const auto start = std::chrono::steady_clock::now();
  const bool chosen = smart.SmartChoose();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return {ms, smart.best().name, smart.best().delay, chosen};
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int silent = argc > 2 ? std::atoi(argv[2]) : 100;
  if (lines < 1 || lines > 60000 || silent < 0 || silent > lines) {
    std::fprintf(stderr, "bench_smart: lines 1..60000, silent 0..lines\n");
    return 2;
  }
  if (::geteuid() != 0) {
    std::fprintf(stderr, "bench_smart: needs root for its network namespace\n");
    return 1;
  }
  if (!run("command -v fping >/dev/null")) {
    std::fprintf(stderr, "bench_smart: needs fping\n");
    return 1;
  }
  const std::string ns = kNamespace;
  const std::string quiet = std::string(kNamespace) + "-silent";
  auto cleanUp = [&] {
    run("ip netns del " + ns + " 2>/dev/null");
    run("ip netns del " + quiet + " 2>/dev/null");
  };
  cleanUp();
  // The silent addresses are local to a second namespace that ignores echoes, reached through a veth pair.
  const bool made =
      run("ip netns add " + ns) && run("ip netns add " + quiet) && run("ip -n " + ns + " link set lo up") &&
      run("ip -n " + ns + " link add vA type veth peer name vB") &&
      run("ip -n " + ns + " link set vB netns " + quiet) && run("ip -n " + ns + " addr add 10.98.0.1/30 dev vA") &&
      run("ip -n " + ns + " link set vA up") && run("ip -n " + quiet + " addr add 10.98.0.2/30 dev vB") &&
      run("ip -n " + quiet + " link set vB up") && run("ip -n " + quiet + " link set lo up") &&
      run("ip -n " + quiet + " addr add 10.99.0.0/16 dev lo") &&
      run("ip netns exec " + quiet + " sysctl -q -w net.ipv4.icmp_echo_ignore_all=1") &&
      run("ip -n " + ns + " route add 10.99.0.0/16 via 10.98.0.2 dev vA");
  if (!made) {
    std::fprintf(stderr, "bench_smart: could not make the namespaces\n");
    cleanUp();
    return 1;
  }
  // Everything from here runs in the namespace: this thread, the threads it starts, the sockets and fping.
  const int fd = ::open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
    std::fprintf(stderr, "bench_smart: could not enter the namespace\n");
    cleanUp();
    return 1;
  }
  ::close(fd);

  int rc = 0;
  for (int quiet : {0, silent}) {
    std::vector<std::string> addresses;
    for (int i = 0; i < lines; ++i)
      addresses.push_back(address(i, quiet, lines));
    const Pass pass = smartPass(addresses);
    const double fping = fpingMs(addresses);
    const double ratio = pass.ms / fping;
    std::printf("lines %d, silent %d: smart choice %.1f ms (chose %s, %d ms), fping %.1f ms, ratio %.2f\n", lines,
                quiet, pass.ms, pass.best.c_str(), pass.delay, fping, ratio);
    if (!pass.chosen || ratio > 1.0) rc = 1;
  }
  cleanUp();
  return rc;
}
