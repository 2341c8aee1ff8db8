// The console program as an unprivileged user in the helper's group, its network changes and its dials made by
// dravik-netd, both inside a network namespace of the test's own built like a desktop on a LAN.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/cli/CliFixture.h"
#include "tests/cli/CliProcess.h"
#include "tests/netd/NetdHelperProcess.h"

namespace varonel {
namespace {

using test::HasLine;

using NetdDial = test::CliFixture;

TEST_F(NetdDial, AClientRunAsTheUserConnectsThroughTheHelperAndAKilledOneLeavesNothingBehind) {
  if (!test::IsRoot()) GTEST_SKIP() << "creating a network namespace and running the helper needs root";
  if (::access("/dev/net/tun", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/net/tun on this machine";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to run the client as another user";
  struct Case {
    std::string user, password, area, line;
    std::vector<std::string> extra;
    std::vector<std::string> upRoutes;  // found in the routes while the link is up
    bool dns;
  };
  const Case cases[] = {
      // The game's ranges through the link, the DNS servers of the run, the local network blocked.
      {"demo",
       "demo123",
       "华东",
       "上海电信01",
       {"--dns", "2", "--block-local"},
       {"198.51.100.0/24 dev ppp0", "203.0.113.0/24 dev ppp0"},
       true},
      // No game: everything through the link.
      {"nogame", "nogame123", "华东", "上海电信01", {}, {"0.0.0.0/1 dev ppp0", "128.0.0.0/1 dev ppp0"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    test::TestNamespace ns(test::TestNamespace::Shape::Lan);
    if (!ns.ok()) GTEST_SKIP() << "cannot create a network namespace (ip netns add failed)";
    DevService inside{data};
    ns.run([&] { inside.start(); });
    // A folder of its own with a short name: a socket's path has little room.
    test::TempDir helperFolder;
    const std::string helperDir = helperFolder.path;
    test::NetdHelperProcess helper(helperDir);
    helper.extraArgs = {"--dial", "tun", "--sim-network", folder + "/sim-network.json"};
    ASSERT_TRUE(helper.start(ns.name())) << helper.log();
    const std::string resolvBefore = test::FileText(helperDir + "/resolv.conf");
    const std::string state = folder + "/state-" + c.user;
    std::filesystem::create_directories(state);
    ASSERT_EQ(::chown(state.c_str(), test::kNobody, test::kNobody), 0);
    ::chmod(folder.c_str(), 0755);
    const std::string routesBefore = ns.routesAsFound();
    const std::string linksBefore = ns.links();

    std::vector<std::string> argv = {"ip",
                                     "netns",
                                     "exec",
                                     ns.name(),
                                     "setpriv",
                                     "--reuid",
                                     std::to_string(test::kNobody),
                                     "--regid",
                                     std::to_string(test::kNobody),
                                     "--groups",
                                     std::to_string(test::kGroup),
                                     VARONEL_CLI,
                                     "--platform",
                                     "linux",
                                     "--netd",
                                     helper.socket,
                                     "--state-dir",
                                     state};
    const auto hostOptions = test::HostOptions(inside.hostConfig());
    argv.insert(argv.end(), hostOptions.begin(), hostOptions.end());
    const std::vector<std::string> command = {"connect", "--user", c.user, "--password-stdin", "--area",
                                              c.area,    "--line", c.line, "--mode",           "1"};
    argv.insert(argv.end(), command.begin(), command.end());
    argv.insert(argv.end(), c.extra.begin(), c.extra.end());
    test::CliProcess p(argv);
    ASSERT_TRUE(p.started());
    p.write(c.password + "\n");
    ASSERT_TRUE(p.waitForLine("connection\tup")) << p.out() << p.err() << helper.log();
    bool routed = false;
    for (int i = 0; i < 250 && !routed; ++i) {
      const std::string routes = ns.routes();
      routed = true;
      for (const auto& r : c.upRoutes)
        routed = routed && routes.find(r) != std::string::npos;
      if (!routed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(routed) << ns.routes() << helper.log() << p.out() << p.err();
    if (c.dns) {
      EXPECT_NE(test::FileText(helperDir + "/resolv.conf").find("nameserver 8.8.8.8"), std::string::npos);
      EXPECT_EQ(ns.routes().find("default via"), std::string::npos) << ns.routes();
    }
    // The password went over the socket only: no command line and no line of the helper's log carries it.
    EXPECT_EQ(test::AllCommandLines().find(c.password), std::string::npos);
    EXPECT_EQ(helper.log().find(c.password), std::string::npos) << helper.log();

    // Killed while up: the helper puts everything back at once, with no next start of the client.
    p.signal(SIGKILL);
    p.wait();
    const bool restored = test::Waits(
        [&] {
          return ns.routesAsFound() == routesBefore && ns.links() == linksBefore &&
                 test::FileText(helperDir + "/resolv.conf") == resolvBefore;
        },
        1000);
    EXPECT_TRUE(restored) << ns.routesAsFound() << ns.links() << test::FileText(helperDir + "/resolv.conf")
                          << helper.log();
    EXPECT_NE(helper.log().find("hanging it up"), std::string::npos) << helper.log();
  }
}

}  // namespace
}  // namespace varonel
