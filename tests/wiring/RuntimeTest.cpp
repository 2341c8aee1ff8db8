// The runtime both fronts create, built from sim options against the development service over loopback HTTP and
// driven through the console's session commands, in virtual time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/ManualEventLoop.h"
#include "cli/ClientSession.h"
#include "cli/SessionCommands.h"
#include "client/core/Constants.h"
#include "devservice/DevService.h"
#include "devservice/SimNetworkExport.h"

namespace varonel {
namespace {

class RuntimeWiring : public ::testing::Test {
 protected:
  DemoData data = DemoData::fromFile(VARONEL_DEMO_DATA);
  DevService service{data};
  std::string folder;
  ManualEventLoop loop;
  InlineTaskRunner workers;
  MemoryLog log;
  std::ostringstream out;
  std::unique_ptr<ClientSession> session;

  void SetUp() override {
    service.start();
    folder = ::testing::TempDir() + "runtime-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(folder);
    std::string reason;
    ASSERT_TRUE(SimNetworkFor(data).save(folder + "/sim-network.json", reason)) << reason;
  }
  void TearDown() override {
    session.reset();
    std::filesystem::remove_all(folder);
  }

  void makeSession(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--platform", "sim", "--sim-network", folder + "/sim-network.json"};
    const HostConfig hosts = service.hostConfig();
    for (const auto& [flag, value] :
         std::vector<std::pair<std::string, std::string>>{{"--seed-host", hosts.seedHost},
                                                          {"--backup-seed-host", hosts.backupSeedHost},
                                                          {"--password-host", hosts.passwordHost},
                                                          {"--update-host", hosts.updateHost},
                                                          {"--account-host", hosts.accountHost},
                                                          {"--game-host", hosts.gameHost}}) {
      args.push_back(flag);
      args.push_back(value);
    }
    args.insert(args.end(), extra.begin(), extra.end());
    const FrontOptions options = ParseFrontOptions(args);
    ASSERT_EQ(options.error, "");
    session = std::make_unique<ClientSession>(options, loop, workers, log, out);
    ASSERT_EQ(session->error, "");
  }

  // Runs session commands; returns what they printed.
  std::string run(const std::vector<std::string>& commands) {
    out.str("");
    for (const auto& c : commands)
      if (!RunSessionCommand(*session, c)) break;
    return out.str();
  }
};

bool has(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST_F(RuntimeWiring, LoginConnectStatusAndDisconnectThroughTheSessionCommands) {
  makeSession();
  ASSERT_TRUE(session->start("demo", "demo123"));
  EXPECT_TRUE(session->ctx.loggedIn);
  loop.advance(150);  // the show sequence

  const std::string lines = run({"area 0", "row 0"});
  EXPECT_TRUE(has(lines, "area\t华东")) << lines;

  const std::string up = run({"connect", "wait 5000", "status"});
  EXPECT_TRUE(has(up, "status\t连接成功")) << up;
  EXPECT_TRUE(has(up, "accelerating\tyes")) << up;
  EXPECT_TRUE(session->ctx.accelerating);

  const std::string down = run({"disconnect", "status"});
  EXPECT_TRUE(has(down, "accelerating\tno")) << down;
  EXPECT_FALSE(session->ctx.accelerating);

  session->main->close();
  EXPECT_EQ(session->exitCode, 0);
}

TEST_F(RuntimeWiring, RedialStoredInTheSettingsRedialsADroppedLink) {
  // Every link of this network drops 8 s after it came up.
  SimNetwork network = SimNetworkFor(data);
  for (auto& server : network.servers)
    server.dropAfterMs = 8000;
  std::string reason;
  ASSERT_TRUE(network.save(folder + "/sim-network.json", reason)) << reason;
  makeSession();
  Registry& registry = session->runtime->services->registry;
  ASSERT_TRUE(registry.createKey(Hive::CurrentUser, kUserKey));
  registry.writeValue(Hive::CurrentUser, kUserKey, "redialcheck", RegValue::ofInteger(1));
  registry.writeValue(Hive::CurrentUser, kUserKey, "redialtime", RegValue::ofString("30"));
  ASSERT_TRUE(session->start("demo", "demo123"));
  EXPECT_EQ(session->ctx.settings.redialcheck, "2");
  loop.advance(150);
  run({"area 0", "row 0", "connect", "wait 5000"});
  ASSERT_TRUE(session->ctx.accelerating);
  const RasHandle first = session->ctx.dial.rasConnHandle;

  // The link watch (every 20 s) finds the link gone and dials again.
  loop.advance(18000);
  EXPECT_EQ(session->vpn->redialCount(), 1);
  EXPECT_NE(session->ctx.dial.rasConnHandle, first);
  loop.advance(3000);
  EXPECT_TRUE(session->ctx.accelerating);
}

TEST_F(RuntimeWiring, AWrongPasswordEndsTheStartWithTheServiceMessage) {
  makeSession();
  EXPECT_FALSE(session->start("demo", "wrong"));
  EXPECT_FALSE(session->ctx.loggedIn);
  EXPECT_TRUE(has(out.str(), "message\t用户名或密码错误")) << out.str();
  EXPECT_EQ(session->exitCode, 0);
}

TEST_F(RuntimeWiring, AnUnreadableSimNetworkIsReportedAndNothingIsDialled) {
  std::ofstream(folder + "/sim-network.json") << "{ not json";
  const std::vector<std::string> args = {"--platform", "sim", "--sim-network", folder + "/sim-network.json"};
  const FrontOptions options = ParseFrontOptions(args);
  ClientSession s(options, loop, workers, log, out);
  EXPECT_NE(s.error, "");
  EXPECT_EQ(s.vpn, nullptr);
}

// `webtime` fires 10 s after the main window showed: the game page is reloaded once unless a top-level document
// after the first one proved it loaded.
TEST_F(RuntimeWiring, TheGamePageIsReloadedOnceWithoutItsProof) {
  makeSession();
  ASSERT_TRUE(session->start("demo", "demo123"));
  ClientRuntime& r = *session->runtime;
  Browser& web2 = session->main->view.web2;
  loop.advance(150);  // the show sequence
  EXPECT_NE(web2.url.find("/api/pc/ztnetclient2112/game.php?userid=demo&checkcode="), std::string::npos) << web2.url;
  r.gamePage.DocumentComplete(true);  // the first completion is not looked at
  loop.advance(9800);  // the timer started with the show sequence, 100 ms after the window appeared
  EXPECT_EQ(web2.reloads, 0);
  loop.advance(250);
  EXPECT_EQ(web2.reloads, 1);
  loop.advance(60000);
  EXPECT_EQ(web2.reloads, 1);
  EXPECT_FALSE(session->main->webtime().enabled());

  // With the proof there is no reload.
  ASSERT_TRUE(r.gamePage.DocumentComplete(true));
  r.gamePage.vrcheckRead(std::string("2022"));
  session->main->webtime().setEnabled(true);
  loop.advance(10000);
  EXPECT_EQ(web2.reloads, 1);
  session->main->close();
}

}  // namespace
}  // namespace varonel
