/*
 * Runs the helper as a separate process inside a throwaway network namespace and drives it from
 * clients that drop to an unprivileged user, then checks the namespace's routes, its resolv.conf
 * and the helper's log. The fixture skips without root, then sets up the namespace, a temporary
 * folder and a helper started on a socket in that folder. The tests cover a group member's changes
 * being kept after a clean exit, a socket-activated start, undo of a killed client's changes,
 * refusal of users outside the group, bad requests sent on a raw socket, and undo from the journal
 * after the helper itself is killed.
 */
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "platform/netd/NetdBackends.h"
#include "platform/netd/NetdProtocol.h"
#include "tests/netd/NetdHelperProcess.h"

namespace varonel {
namespace {

using test::BecomeNobody;
using test::FileText;
using test::Waits;

// This is the line ip route prints for the host route that AddRouteAndDns adds. Tests compare
// ns.routes() with the original routes plus this line to see that the route is in place.
constexpr const char* kHost = "198.51.100.9 via 192.168.77.1 dev veth0 proto static";

// Adds the host route 198.51.100.9/32 via the namespace's gateway and writes the DNS servers of veth0 through the
// helper; the result of each step, one per line.
std::string AddRouteAndDns(IpHelper& ip, InterfaceDns& dns) {
  std::vector<ForwardRow> rows;
  // getForwardTable returns a status, 0 on success. The status goes into the transcript so that a
  // caller can compare the whole text at once.
  std::string text = "routes " + std::to_string(ip.getForwardTable(rows)) + "\n";
  // With no rows there is no row to copy the next hop, interface and type from, so the transcript
  // ends after the routes line and the tests' expected text won't match.
  if (rows.empty()) return text;
  ForwardRow host = rows[0];  // the default route via 192.168.77.1
  // Only the destination and mask of the copied row change. Mask 0xFFFFFFFF makes the row a /32
  // host route that keeps the default route's next hop and interface.
  host.destination = *ParseIpv4("198.51.100.9");
  host.mask = 0xFFFFFFFFu;
  text += "add " + std::to_string(ip.createForwardEntry(host)) + "\n";
  text += "dns " + std::to_string(dns.writeStatic("veth0", "10.8.0.1")) + "\n";
  return text;
}

// Members are built in declaration order: ns, then dir, then helper, which takes dir.path. helper
// must therefore stay declared after dir. Destruction runs in reverse, so the helper goes first.
struct NetdNamespaceTest : ::testing::Test {
  void SetUp() override {
    if (!test::IsRoot()) GTEST_SKIP() << "needs root to create a network namespace and to run the helper";
    ASSERT_TRUE(ns.ok()) << "could not set up namespace " << ns.name();
    // On failure the helper's log is printed, because the helper writes the reason it did not
    // start into that file.
    ASSERT_TRUE(helper.start(ns.name())) << FileText(dir.path + "/netd.log");
  }
  std::string resolvConf() const { return FileText(dir.path + "/resolv.conf"); }

  test::TestNamespace ns;
  test::TempDir dir;
  test::NetdHelperProcess helper{dir.path};
};

TEST_F(NetdNamespaceTest, AnUnprivilegedMemberOfTheGroupChangesRoutesAndDnsInTheNamespace) {
  const std::string socket = helper.socket;
  // BecomeNobody(true) leaves the client in the helper's group, unlike the false used in the
  // refusal test. The whole transcript comes back as one string, and the test compares it in one
  // step.
  const std::string out = test::InChild([&] {
    std::string text = BecomeNobody(true);
    std::string problem;
    auto b = MakeNetdIpHelperBackends(socket, problem);
    text += "problem \"" + problem + "\"\n" + AddRouteAndDns(*b.ip, *b.dns);
    return text + "backend " + b.dns->backendName() + "\n";
  });
  EXPECT_EQ(out,
            "problem \"\"\nroutes 0\nadd 0\ndns 1\nbackend dravik-netd (resolv.conf " + dir.path + "/resolv.conf)\n");
  // The client handed its changes back as kept when it ended cleanly.
  EXPECT_EQ(ns.routes(), std::string(test::TestNamespace::kOriginalLanRoutes) + kHost + "\n");
  EXPECT_NE(resolvConf().find("nameserver 10.8.0.1\n"), std::string::npos) << resolvConf();
  EXPECT_NE(FileText(dir.path + "/netd.log").find(": adding route 198.51.100.9/32 via 192.168.77.1 interface"),
            std::string::npos);
  EXPECT_EQ(test::Capture("ip route show 198.51.100.9"), "");  // the machine's own table is untouched
}

TEST_F(NetdNamespaceTest, TheSocketSystemdHandsOverIsServed) {
  // The fixture's helper is stopped so that the socket-activated one can serve in its place. The
  // socket path is read again after the restart.
  helper.stop(SIGTERM);
  ASSERT_TRUE(helper.start(ns.name(), /*activated=*/true)) << FileText(dir.path + "/netd.log");
  const std::string socket = helper.socket;
  const std::string out = test::InChild([&] {
    std::string text = BecomeNobody(true);
    std::string problem;
    auto b = MakeNetdIpHelperBackends(socket, problem);
    return text + problem + AddRouteAndDns(*b.ip, *b.dns);
  });
  // problem is appended with no label, so an empty problem leaves only the transcript.
  EXPECT_EQ(out, "routes 0\nadd 0\ndns 1\n");
  EXPECT_EQ(ns.routes(), std::string(test::TestNamespace::kOriginalLanRoutes) + kHost + "\n");
}

TEST_F(NetdNamespaceTest, AClientKilledWhileUpLeavesTheNamespaceAsItFoundItWithinOneSecond) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string socket = helper.socket;
  // Flushing stdio before fork keeps buffered output from being written twice, once by each
  // process.
  std::fflush(nullptr);
  const pid_t client = ::fork();
  if (client == 0) {
    ::close(fds[0]);
    std::string text = BecomeNobody(true);
    std::string problem;
    auto b = MakeNetdIpHelperBackends(socket, problem);
    text += AddRouteAndDns(*b.ip, *b.dns) + "up\n";
    // The client reports through the pipe and then pauses forever, so it still holds its
    // connection when the parent kills it.
    if (::write(fds[1], text.data(), text.size()) < 0) ::_exit(1);
    while (true)
      ::pause();
  }
  ::close(fds[1]);
  std::string said;
  char buf[256];
  ssize_t n = 0;
  // The loop reads until the up marker arrives or the pipe closes. A client that exits early
  // closes its write end, read returns 0 and the ASSERT fails instead of hanging.
  while (said.find("up\n") == std::string::npos && (n = ::read(fds[0], buf, sizeof buf)) > 0)
    said.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  ASSERT_EQ(said, "routes 0\nadd 0\ndns 1\nup\n");
  ASSERT_EQ(ns.routes(), std::string(test::TestNamespace::kOriginalLanRoutes) + kHost + "\n");

  // The clock starts just before SIGKILL, so the one-second check covers the helper noticing the
  // dead connection and undoing both changes.
  const auto killed = std::chrono::steady_clock::now();
  ::kill(client, SIGKILL);
  ::waitpid(client, nullptr, 0);
  EXPECT_TRUE(Waits(
      [&] {
        return ns.routes() == test::TestNamespace::kOriginalLanRoutes && resolvConf() == "nameserver 192.168.77.1\n";
      },
      1000))
      << ns.routes() << resolvConf();
  EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds(1));
  // The 2 changes are the host route and the DNS write.
  EXPECT_NE(FileText(dir.path + "/netd.log").find("gone without releasing 2 change(s); undoing them"),
            std::string::npos);
}

TEST_F(NetdNamespaceTest, AUserOutsideTheGroupIsRefused) {
  const std::string socket = helper.socket;
  auto attempt = [&] {
    return test::InChild([&] {
      std::string text = BecomeNobody(false);
      std::string problem;
      auto b = MakeNetdIpHelperBackends(socket, problem);
      ForwardRow host;
      host.destination = *ParseIpv4("198.51.100.9");
      host.mask = 0xFFFFFFFFu;
      host.nextHop = *ParseIpv4("192.168.77.1");
      // The problem is put on its own line, followed by createForwardEntry's status, so the two
      // attempts can be compared line by line.
      return text + problem + "\nadd " + std::to_string(b.ip->createForwardEntry(host)) + "\n";
    });
  };
  // The socket's mode keeps the user out...
  EXPECT_EQ(attempt(), NetdConnection::RefusedText(socket, "Permission denied") + "\nadd 5\n");
  // ...and the helper itself does when the mode would not.
  ::chmod(socket.c_str(), 0666);
  EXPECT_EQ(attempt(),
            NetdConnection::RefusedText(socket, "refused: uid 65534 is not in the group 54321") + "\nadd 5\n");
  // Neither attempt changed the routes.
  EXPECT_EQ(ns.routes(), test::TestNamespace::kOriginalLanRoutes);
  EXPECT_NE(FileText(dir.path + "/netd.log").find("refused a connection from uid 65534 pid "), std::string::npos);
}

TEST_F(NetdNamespaceTest, MalformedAndOversizedRequestsOnTheSocketAreRefusedAndTheNextOneServed) {
  // The test talks to the socket directly, without the client library, so it can send lines the
  // library would never produce.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", helper.socket.c_str());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The first line exceeds kMaxRequestBytes by 100000 bytes. The second has a shell command after
  // a valid next hop. The third only reads veth0's static servers.
  const std::string requests = std::string(netd::kMaxRequestBytes + 100000, 'x') + "\n" +
                               R"({"op":"route.add","row":{"destination":"198.51.100.9","mask":"255.255.255.255",)"
                               R"("nextHop":"192.168.77.1; ip route flush all","ifIndex":2,"type":4}})"
                               "\n"
                               R"({"op":"dns.static","adapter":"veth0"})"
                               "\n";
  // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end the test
  // process.
  ASSERT_EQ(::send(fd, requests.data(), requests.size(), MSG_NOSIGNAL), static_cast<ssize_t>(requests.size()));
  std::string said;
  char buf[4096];
  ssize_t n = 0;
  // Reading stops at four lines: the helper's greeting on connect, then one reply for each of the
  // three requests.
  while (std::count(said.begin(), said.end(), '\n') < 4 && (n = ::read(fd, buf, sizeof buf)) > 0)
    said.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  EXPECT_EQ(
      said,
      "{\"code\":0,\"dns\":\"resolv.conf " + dir.path +
          "/resolv.conf\"}\n"
          R"({"error":"request longer than 262144 bytes"})"
          "\n"
          R"({"error":"route.add: row: \"nextHop\" is not a dotted IPv4 address: \"192.168.77.1; ip route flush all\""})"
          "\n"
          R"({"servers":""})"
          "\n");
  // Nothing changed: the oversized line and the bad next hop were refused, and the third request
  // only reads.
  EXPECT_EQ(ns.routes(), test::TestNamespace::kOriginalLanRoutes);
  EXPECT_EQ(resolvConf(), "nameserver 192.168.77.1\n");
}

TEST_F(NetdNamespaceTest, AHelperRestartUndoesWhatItsJournalHolds) {
  std::string problem;
  auto b = MakeNetdIpHelperBackends(helper.socket, problem);
  ASSERT_EQ(problem, "");
  ASSERT_EQ(AddRouteAndDns(*b.ip, *b.dns), "routes 0\nadd 0\ndns 1\n");
  // SIGKILL gives the helper no chance to undo anything, so the route stays in place until the
  // next start works through the journal.
  helper.stop(SIGKILL);
  EXPECT_EQ(ns.routes(), std::string(test::TestNamespace::kOriginalLanRoutes) + kHost + "\n");
  // A helper started on the same folder undoes what its journal holds before it serves.
  ASSERT_TRUE(helper.start(ns.name()));
  EXPECT_EQ(ns.routes(), test::TestNamespace::kOriginalLanRoutes);
  EXPECT_EQ(resolvConf(), "nameserver 192.168.77.1\n");
  // The client's next call reaches the new helper.
  std::vector<ForwardRow> rows;
  // The same client object reaches the new helper at the same socket path. Its two rows are the
  // namespace's original routes.
  EXPECT_EQ(b.ip->getForwardTable(rows), 0u);
  EXPECT_EQ(rows.size(), 2u);
}

}  // namespace
}  // namespace varonel
