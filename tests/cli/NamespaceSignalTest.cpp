// The console program on the linux platform with the tun dial backend, in a network namespace of the test's own
// built like a desktop on a LAN: a connected session stopped by a signal while it waits leaves the namespace's
// routes, interfaces and resolver file as it found them.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "client/netcfg/NetworkJournal.h"
#include "platform/linux/SignalWatcher.h"
#include "tests/cli/CliFixture.h"
#include "tests/cli/CliProcess.h"
#include "tests/support/TestNamespace.h"

namespace varonel {
namespace {

using test::HasLine;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class NamespaceSignals : public test::CliFixture {};

TEST_F(NamespaceSignals, ASignalWhileIdleLeavesTheNamespaceAsItWas) {
  if (!test::IsRoot()) GTEST_SKIP() << "creating a network namespace and a TUN interface needs root";
  if (::access("/dev/net/tun", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/net/tun on this machine";
  struct Case {
    int sig;
    std::vector<std::string> command;  // after the options; the password is the first input line
    std::string input;
    std::string upLine;  // printed once the link is up
  };
  const std::string balloon = "balloon\tVaronel加速器专版\t用户名:demo\\n";
  const Case cases[] = {
      {SIGTERM, {"run", "--user", "demo", "--password-stdin"}, "demo123\narea 0\nrow 0\nmode 1\nconnect\n", balloon},
      {SIGINT, {"run", "--user", "demo", "--password-stdin"}, "demo123\narea 0\nrow 0\nmode 1\nconnect\n", balloon},
      {SIGHUP, {"run", "--user", "demo", "--password-stdin"}, "demo123\narea 0\nrow 0\nmode 1\nconnect\n", balloon},
      // DNS servers of this run and the local network blocked: both undone by the shutdown.
      {SIGTERM,
       {"connect", "--user", "demo", "--password-stdin", "--area", "华东", "--line", "上海电信01", "--mode", "1",
        "--dns", "2", "--block-local"},
       "demo123\n",
       "connection\tup"},
  };
  for (const auto& c : cases) {
    const std::string name = SignalWatcher::Name(c.sig);
    SCOPED_TRACE(c.command[0] + " " + name);
    test::TestNamespace ns(test::TestNamespace::Shape::Lan);
    if (!ns.ok()) GTEST_SKIP() << "cannot create a network namespace (ip netns add failed)";
    // The operator service inside the namespace, where the client's loopback is.
    DevService inside{data};
    ns.run([&] { inside.start(); });
    const std::string resolvConf = folder + "/resolv.conf";
    const std::string resolvText = "# the LAN's resolver\nnameserver 192.168.77.1\nsearch lan\n";
    std::ofstream(resolvConf) << resolvText;
    const std::string state = folder + "/state-" + std::to_string(c.sig) + "-" + c.command[0];
    const std::string routesBefore = ns.routes();
    const std::string linksBefore = ns.links();
    ASSERT_EQ(routesBefore, test::TestNamespace::kOriginalLanRoutes);

    std::vector<std::string> argv = {
        "ip",         "netns", "exec",   ns.name(), "env",           "DRAVIK_RESOLV_CONF=" + resolvConf, VARONEL_CLI,
        "--platform", "linux", "--dial", "tun",     "--sim-network", folder + "/sim-network.json",       "--state-dir",
        state};
    const auto hostOptions = test::HostOptions(inside.hostConfig());
    argv.insert(argv.end(), hostOptions.begin(), hostOptions.end());
    argv.insert(argv.end(), c.command.begin(), c.command.end());
    test::CliProcess p(argv);
    ASSERT_TRUE(p.started());
    p.write(c.input);
    ASSERT_TRUE(p.waitForLine(c.upLine)) << p.out() << p.err();
    // Up: the game's routes go through the tunnel interface. The status timer that puts them in may tick just after
    // the notice was printed: the client runs on its own, so the test looks again for a while.
    bool gameRoutes = false;
    for (int i = 0; i < 250 && !gameRoutes; ++i) {
      gameRoutes = ns.routes().find("198.51.100.0/24 dev ppp0") != std::string::npos;
      if (!gameRoutes) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gameRoutes) << ns.routes();
    if (c.command[0] == "connect") {
      EXPECT_NE(ReadFile(resolvConf).find("nameserver 8.8.8.8"), std::string::npos) << ReadFile(resolvConf);
      EXPECT_EQ(ns.routes().find("default via"), std::string::npos) << ns.routes();
    }

    p.signal(c.sig);
    EXPECT_EQ(p.wait(), 0) << p.err();
    EXPECT_TRUE(HasLine(p.out(), "signal\t" + name)) << p.out();
    EXPECT_TRUE(HasLine(p.out(), "status\t连接已经断开")) << p.out();
    EXPECT_EQ(ns.routesAsFound(), routesBefore);
    EXPECT_EQ(ns.links(), linksBefore);
    EXPECT_EQ(ReadFile(resolvConf), resolvText);
    NetworkJournal journal(NetworkJournal::DefaultPath(state));
    EXPECT_TRUE(journal.pending().empty());
  }
}

}  // namespace
}  // namespace varonel
