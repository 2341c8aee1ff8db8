// The helper dialling with its pppd dialler (fake pppd, pptp and ip on its PATH) for a client process that dies
// with the link up: the password travels only over the socket into the dialler's 0600 file, and the link ends
// with its client.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/netd/NetdRas.h"
#include "tests/netd/NetdHelperProcess.h"
#include "tests/ras/RasTestEntries.h"

namespace varonel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "pw-Of-The-Line-42";

// The files below folder that hold text, with their modes.
std::vector<std::pair<std::string, fs::perms>> FilesHolding(const std::string& folder, const std::string& text) {
  std::vector<std::pair<std::string, fs::perms>> out;
  for (const auto& f : fs::recursive_directory_iterator(folder)) {
    if (f.is_regular_file() && test::FileText(f.path()).find(text) != std::string::npos)
      out.emplace_back(f.path().string(), f.status().permissions());
  }
  return out;
}

TEST(NetdPppdTest, TheHelpersPppdDialKeepsThePasswordOffCommandLinesAndEndsWithItsClient) {
  if (!test::IsRoot()) GTEST_SKIP() << "needs root to create a network namespace and to run the helper";
  test::TestNamespace ns(test::TestNamespace::Shape::Loopback);
  if (!ns.ok()) GTEST_SKIP() << "cannot create a network namespace (ip netns add failed)";
  test::TempDir dir;
  fs::create_directories(dir.path + "/run");
  std::ofstream(dir.path + "/calls.scenario") << "success";
  // The helper inherits these: the fakes come first on its PATH.
  const std::string oldPath = std::getenv("PATH");
  ::setenv("PATH", (std::string(VARONEL_RAS_FAKES) + ":" + oldPath).c_str(), 1);
  ::setenv("VARONEL_FAKE_LOG", (dir.path + "/calls").c_str(), 1);
  ::setenv("VARONEL_FAKE_RUNDIR", (dir.path + "/run").c_str(), 1);
  test::NetdHelperProcess helper(dir.path);
  helper.extraArgs = {"--dial", "pppd", "--peers", dir.path + "/peers", "--ppp-run", dir.path + "/run"};
  const bool started = helper.start(ns.name());
  ::setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(started) << helper.log();

  // The client, a process of its own: it dials, says "up" once the helper pushed the link's coming up, and waits.
  int up[2];
  ASSERT_EQ(::pipe(up), 0);
  const pid_t client = ::fork();
  if (client == 0) {
    ::close(up[0]);
    auto connection = std::make_shared<NetdConnection>(helper.socket);
    NetdRas ras(connection);
    std::mutex mutex;
    std::condition_variable changed;
    bool connected = false;
    RasHandle handle = 0;
    const bool dialled = ras.setEntryProperties("varonel", test::ClientEntry("127.0.0.5", false)) == 0 &&
                         ras.setCredentials("varonel", test::UserPassword("demo", kPassword)) == 0 &&
                         ras.dial(
                             {"varonel", "", "demo", kPassword, ""},
                             [&](const RasDialEvent& e) {
                               std::lock_guard<std::mutex> lock(mutex);
                               connected = connected || (e.rasconnstate == RASCS_Connected && !e.dwError);
                               changed.notify_all();
                             },
                             handle) == 0;
    std::unique_lock<std::mutex> lock(mutex);
    if (dialled && changed.wait_for(lock, std::chrono::seconds(10), [&] { return connected; })) {
      [[maybe_unused]] auto n = ::write(up[1], "up", 2);
    }
    ::pause();
    ::_exit(0);
  }
  ::close(up[1]);
  char said[2] = {};
  const bool linkUp = ::read(up[0], said, 2) == 2;
  ::close(up[0]);
  if (!linkUp) {
    ::kill(client, SIGKILL);
    ::waitpid(client, nullptr, 0);
    FAIL() << test::FileText(dir.path + "/calls") << helper.log();
  }
  // pptp, pppd's pty, runs on its own: it may write its line a moment after the link came up.
  EXPECT_TRUE(test::Waits(
      [&] { return test::FileText(dir.path + "/calls").find("pptp 127.0.0.5 --nolaunchpppd") != std::string::npos; },
      2000))
      << test::FileText(dir.path + "/calls");
  EXPECT_NE(test::FileText(dir.path + "/calls").find("secrets read"), std::string::npos);

  // Up, with pppd and pptp running for the helper: the password is on no command line and in no line of the helper's
  // log; on disk it is in the dialler's credential files only, readable by root alone.
  EXPECT_EQ(test::AllCommandLines().find(kPassword), std::string::npos);
  EXPECT_EQ(helper.log().find(kPassword), std::string::npos) << helper.log();
  const auto holding = FilesHolding(dir.path, kPassword);
  ASSERT_FALSE(holding.empty());
  for (const auto& [path, mode] : holding) {
    EXPECT_EQ(mode & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << path;
    EXPECT_NE(path.find(dir.path + "/ras/"), std::string::npos) << path;
  }

  // The client dies: its link ends at once, and its entry goes with the password.
  ::kill(client, SIGKILL);
  ::waitpid(client, nullptr, 0);
  EXPECT_TRUE(
      test::Waits([&] { return test::FileText(dir.path + "/calls").find("pppd TERM") != std::string::npos; }, 1000))
      << test::FileText(dir.path + "/calls") << helper.log();
  EXPECT_TRUE(test::Waits([&] { return FilesHolding(dir.path, kPassword).empty(); }, 1000));
  EXPECT_TRUE(test::Waits([&] { return !fs::exists(dir.path + "/run/ppp-varonel.pid"); }, 3000));
}

}  // namespace
}  // namespace varonel
