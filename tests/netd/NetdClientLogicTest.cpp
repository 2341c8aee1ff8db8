#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "client/netcfg/Netcfg.h"
#include "platform/netd/NetdBackends.h"
#include "tests/netd/NetdHelperProcess.h"
#include "tests/support/ClientHarness.h"

namespace varonel {
namespace {

// The tables before the client: the LAN and a tunnel that is up.
const std::string kBefore =
    "default via 192.168.77.1 dev veth0\n"
    "10.8.0.1 dev tun0 proto kernel scope link src 10.8.0.2 linkdown\n"
    "192.168.77.0/24 dev veth0 proto kernel scope link src 192.168.77.10\n";

// The client's own routing logic, unchanged, as an unprivileged user whose routes go through the helper: blocking
// on, a game route list of two ranges, the link up; then the client is killed.
TEST(NetdClientLogicTest, AKilledClientWithBlockingAndGameRoutesLeavesTheNamespaceAsItFoundIt) {
  if (!test::IsRoot()) GTEST_SKIP() << "needs root to create a network namespace and to run the helper";
  test::TestNamespace ns;
  ASSERT_TRUE(ns.ok() && ns.addTunnel());
  test::TempDir dir;
  test::NetdHelperProcess helper(dir.path);
  ASSERT_TRUE(helper.start(ns.name())) << helper.log();
  ASSERT_EQ(ns.routes(), kBefore);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::fflush(nullptr);
  const pid_t client = ::fork();
  if (client == 0) {
    ::close(fds[0]);
    std::string text = test::BecomeNobody(true);
    std::string problem;
    auto b = MakeNetdIpHelperBackends(helper.socket, problem);
    test::ClientHarness h;
    Label jiasulabel;
    Netcfg netcfg(*h.services, NetcfgBackends{*b.ip, *b.dns, *b.resolver, nullptr}, jiasulabel);
    h.ctx.bootstrap.domainnameip = "203.0.113.5";
    h.fakeHttp.reply("/api/pc/int/routelistztnet2112.php",
                     R"({"id":"1","inistr":"[gameinfo]\\r\\nname=G\\r\\narea=A\\r\\n[routeinfo]\\r\\n)"
                     R"(1=10.1.0.0|255.255.0.0\\r\\n2=10.2.3.0|255.255.255.0|x"})");
    h.ctx.settings.stoplocalcheck = "2";
    netcfg.games.FetchGameRoutes();
    h.loop.processPending();
    netcfg.routes.PrepareRoutesForConnect("198.51.100.7");
    netcfg.routes.OnConnectionUp("10.8.0.2");
    text += problem + "up " + jiasulabel.text + "\n";
    if (::write(fds[1], text.data(), text.size()) < 0) ::_exit(1);
    while (true)
      ::pause();
  }
  ::close(fds[1]);
  EXPECT_EQ(test::ReadUntil(fds[0], "\n"), "up 正在加速: G | A\n");
  ::close(fds[0]);
  // As with the direct backends.
  EXPECT_EQ(ns.routes(),
            "10.1.0.0/16 dev tun0 scope link linkdown\n"
            "10.2.3.0/24 dev tun0 scope link linkdown\n"
            "10.8.0.1 dev tun0 proto kernel scope link src 10.8.0.2 linkdown\n"
            "192.168.77.0/24 dev veth0 proto kernel scope link src 192.168.77.10\n"
            "198.51.100.7 via 192.168.77.1 dev veth0 proto static\n"
            "203.0.113.5 via 192.168.77.1 dev veth0 proto static\n");

  ::kill(client, SIGKILL);
  ::waitpid(client, nullptr, 0);
  // The default route the blocking removed comes back as the helper's static route.
  const std::string after =
      "default via 192.168.77.1 dev veth0 proto static\n" + kBefore.substr(kBefore.find('\n') + 1);
  EXPECT_TRUE(test::Waits([&] { return ns.routes() == after; }, 1000)) << ns.routes() << helper.log();
}

}  // namespace
}  // namespace varonel
