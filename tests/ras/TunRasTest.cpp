#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/ManualEventLoop.h"
#include "platform/RasLoopNotifier.h"
#include "platform/linux/LinuxProcessesChild.h"
#include "platform/linux/TunRas.h"
#include "tests/ras/RasTestEntries.h"
#include "tests/support/TestNamespace.h"

namespace varonel {
namespace {

constexpr const char* kInNamespace = "VARONEL_RAS_NETNS";

// The inner tests this binary must have run and passed inside the namespace.
const std::vector<std::string> kInnerTests = {
    "LinkUpBringsAPppInterfaceWhoseCountersMoveAndHangUpRemovesIt",
    "FailedDialBringsNoInterface",
};

// What a gtest JSON report says of every test of the suite: "NAME: RESULT[, N failures]".
std::vector<std::string> Outcomes(const std::string& reportPath, const std::string& suite) {
  std::ifstream in(reportPath);
  const auto report = nlohmann::json::parse(in, nullptr, false);
  if (report.is_discarded()) return {"no readable report at " + reportPath};
  std::vector<std::string> out;
  for (const auto& s : report.value("testsuites", nlohmann::json::array())) {
    if (s.value("name", "") != suite) continue;
    for (const auto& t : s.value("testsuite", nlohmann::json::array())) {
      std::string line = t.value("name", "?") + ": " + t.value("result", "?");
      if (const auto failures = t.value("failures", nlohmann::json::array()).size())
        line += ", " + std::to_string(failures) + " failures";
      out.push_back(line);
    }
  }
  return out;
}

// The tun tests change interfaces, so they run only in a namespace: this test re-runs the binary there (under
// `ip netns exec`, which also gives it the namespace's /sys/class/net) and checks what each inner test did.
TEST(TunRas, RunsItsTestsInsideANetworkNamespace) {
  if (::getenv(kInNamespace)) GTEST_SKIP() << "already inside the namespace";
  if (!test::IsRoot()) GTEST_SKIP() << "creating a network namespace and a TUN interface needs root";
  if (::access("/dev/net/tun", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/net/tun on this machine";
  test::TestNamespace ns(test::TestNamespace::Shape::Loopback);
  if (!ns.ok()) GTEST_SKIP() << "cannot create a network namespace (ip netns add failed)";
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  char reportPath[] = "/tmp/varonel-tun-report-XXXXXX";
  const int fd = ::mkstemp(reportPath);
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::string output;
  int status = RunProcess({"ip", "netns", "exec", ns.name(), "env", std::string(kInNamespace) + "=" + ns.name(), self,
                           "--gtest_filter=TunRasInNamespace.*", std::string("--gtest_output=json:") + reportPath},
                          &output);
  EXPECT_EQ(status, 0) << output;
  std::vector<std::string> expected;
  for (const auto& name : kInnerTests)
    expected.push_back(name + ": COMPLETED");
  EXPECT_EQ(Outcomes(reportPath, "TunRasInNamespace"), expected) << output;
  ::unlink(reportPath);
}

class TunRasInNamespace : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!::getenv(kInNamespace)) GTEST_SKIP() << "runs only inside the namespace the test above creates";
    ASSERT_EQ(RunProcess({"ip", "link", "set", "lo", "up"}), 0);
    SimServer s;
    s.address = "127.0.0.5";
    s.accounts = {{"alice", "pw"}};
    s.dialDelayMs = 20;
    s.clientAddress = "10.77.0.2";
    s.serverAddress = "10.77.0.1";
    network.add(s);
    ras = std::make_unique<TunRas>(network, nullptr);
  }

  RasHandle dial(const std::string& password) {
    EXPECT_EQ(ras->setEntryProperties("e", test::ClientEntry("127.0.0.5", false)), 0u);
    RasHandle h = 0;
    auto target = [this](const RasDialEvent& e) {
      EXPECT_EQ(std::this_thread::get_id(), loopThread);
      events.push_back(e);
    };
    EXPECT_EQ(ras->dial({"e", "", "alice", password, ""}, PostRasNotifier(loop, target), h), 0u);
    EXPECT_TRUE(loop.runUntil(
        [&] { return !events.empty() && (events.back().dwError || events.back().rasconnstate == RASCS_Connected); }));
    return h;
  }
  static std::string Addresses(const std::string& ifname) {
    std::string out;
    RunProcess({"ip", "-4", "-o", "addr", "show", "dev", ifname}, &out);
    return out;
  }

  ManualEventLoop loop;
  std::thread::id loopThread = std::this_thread::get_id();
  SimNetwork network;
  std::unique_ptr<TunRas> ras;
  std::vector<RasDialEvent> events;
};

TEST_F(TunRasInNamespace, LinkUpBringsAPppInterfaceWhoseCountersMoveAndHangUpRemovesIt) {
  RasHandle h = dial("pw");
  ASSERT_EQ(events.back().rasconnstate, RASCS_Connected);
  ASSERT_EQ(events.size(), 9u);
  RasPppIp ip;
  ASSERT_EQ(ras->getProjection(h, ip), 0u);
  EXPECT_EQ(ip.szIpAddress, "10.77.0.2");

  std::string ifname;
  for (const auto& name : {"ppp0", "ppp1", "ppp2"})
    if (::if_nametoindex(name) != 0) ifname = name;
  ASSERT_FALSE(ifname.empty()) << "no PPP-named interface";
  EXPECT_NE(Addresses(ifname).find("inet 10.77.0.2 peer 10.77.0.1/32"), std::string::npos) << Addresses(ifname);

  RasStatistics before, after;
  ASSERT_EQ(ras->getConnectionStatistics(h, before), 0u);
  int sock = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(9);
  ::inet_pton(AF_INET, "10.77.0.1", &to.sin_addr);
  const char payload[500] = {};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(::sendto(sock, payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(sizeof payload));
  ::close(sock);
  for (int i = 0; i < 100; ++i) {  // the counters follow the queue a moment later
    ASSERT_EQ(ras->getConnectionStatistics(h, after), 0u);
    if (after.dwBytesXmited >= before.dwBytesXmited + 4 * 528) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(after.dwBytesXmited, before.dwBytesXmited + 4 * 528) << "four datagrams of 500 bytes and their headers";

  EXPECT_EQ(ras->hangUp(h), 0u);
  bool removed = false;
  for (int i = 0; i < 300 && !removed; ++i) {
    removed = ::if_nametoindex(ifname.c_str()) == 0;
    if (!removed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(removed) << ifname << " is still there after the hang-up";
}

TEST_F(TunRasInNamespace, FailedDialBringsNoInterface) {
  dial("wrong");
  EXPECT_EQ(events.back().dwError, RasError::AuthenticationFailure);
  EXPECT_EQ(::if_nametoindex("ppp0"), 0u);
}

}  // namespace
}  // namespace varonel
