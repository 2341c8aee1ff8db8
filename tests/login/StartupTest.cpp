/*
 * Tests how the client starts and shuts down, using a harness whose MainWindow hooks only log
 * their own step name, so each test can check the order of the steps. StartClient runs the
 * harness's login callback and returns whether the client started. The Started fixture logs in
 * with bootstrap URLs, a user name and a check code. Its tests then drive the main window through
 * the mainshow timer on the manual loop, close, the tray exit, a signal or a key press. They check
 * the view, the registry, the prompts shown and h.exitCodes, where a single entry means the
 * shutdown ran exactly once.
 */
#include <gtest/gtest.h>

#include "client/app/ClientApp.h"
#include "client/core/Constants.h"
#include "client/login/LoginWindow.h"
#include "tests/support/ClientHarness.h"

namespace varonel {
namespace {

// Machine-hive key that holds the remembered area, line, game path and AI choice; the tests read
// and write values under it.
constexpr const char* kMachineKey2 = "SOFTWARE\\varonelztclient";

// Hooks that log their step, to check the order of the start and shutdown.
void logHooks(MainWindow& m, std::vector<std::string>& log) {
  // Each call makes a closure that keeps a reference to log and the literal's pointer, so log must
  // outlive the hooks; it is a test local or a fixture member for that reason.
  auto step = [&log](const char* name) { return [&log, name] { log.push_back(name); }; };
  m.hooks.loadIpHelper = step("ip-helper");
  m.hooks.createRasObjects = step("ras-objects");
  m.hooks.allocateRouteTables = step("route-tables");
  m.hooks.createRemainingWindows = step("windows");
  m.hooks.initPayment = step("payment-init");
  m.hooks.unregisterHotKey = step("hot-key");
  m.hooks.restoreRoutesAtExit = step("routes");
  m.hooks.restoreDnsAtDisconnect = step("dns");
  m.hooks.uninitPayment = step("payment-uninit");
  m.hooks.hangUpAndDeleteEntry = step("hang-up");
  m.hooks.stopAcceleration = step("stop");
}

TEST(Startup, ClosingTheLoginEndsWithCodeZeroAndWritesNothing) {
  test::ClientHarness h;
  std::vector<std::string> log;
  logHooks(*h.main, log);
  h.windows.login = [&] {
    LoginWindow w(*h.services, *h.main);
    w.btn_exitClick();
  };
  // Closing the login makes StartClient return false. The log then shows only ip-helper and
  // ras-objects before the shutdown steps: route-tables, windows and payment-init run only after a
  // login. There is no stop step because nothing was accelerating.
  EXPECT_FALSE(StartClient(*h.services, *h.main));
  EXPECT_EQ(h.exitCodes, (std::vector<int>{0}));
  EXPECT_FALSE(h.main->view.visible);
  EXPECT_FALSE(h.main->view.trayEnabled);
  EXPECT_EQ(log, (std::vector<std::string>{"ip-helper", "ras-objects", "hot-key", "routes", "dns", "payment-uninit",
                                           "hang-up"}));
  // Unlike the full shutdown checked below, a closed login writes none of the remembered choices.
  for (const char* v : {"AREACombobox2", "IPCombobox2", "gamefilepath", "saveaichose"}) {
    EXPECT_FALSE(h.registry.valueExists(Hive::LocalMachine, kMachineKey2, v)) << v;
  }
}

class Started : public ::testing::Test {
 protected:
  test::ClientHarness h;
  std::vector<std::string> log;
  void SetUp() override {
    logHooks(*h.main, log);
    h.ctx.bootstrap.gamewebpre = "http://game.test/pre.htm";
    h.ctx.bootstrap.gamewebpage = "http://game.test/new.php";
    h.ctx.bootstrap.gamewebpage2 = "http://game.test/old.php";
    h.ctx.bootstrap.leftbtn2txt = "充值";
    h.ctx.domains.webdomainname = "web.test";
    // The login callback only marks the context logged in; userName and accountCheckCode later
    // appear as userid=demo&checkcode=862ea in the web2 URL.
    h.windows.login = [&] {
      h.ctx.loggedIn = true;
      h.ctx.userName = "demo";
      h.ctx.codes.accountCheckCode = "862ea";
    };
    // ASSERT here ends the test at once if the start fails, so no test body runs against a
    // half-started client.
    ASSERT_TRUE(StartClient(*h.services, *h.main));
  }
};

TEST_F(Started, StartOrderTrayAndPanels) {
  EXPECT_EQ(log, (std::vector<std::string>{"ip-helper", "ras-objects", "route-tables", "windows", "payment-init"}));
  const MainView& v = h.main->view;
  EXPECT_TRUE(v.visible);
  EXPECT_TRUE(v.trayEnabled);
  EXPECT_EQ(v.trayHint, "Varonel加速器专版");
  EXPECT_EQ(v.sPanel3.color, 0x353B4Au);
  EXPECT_EQ(v.numlabel2.color, colors::kYellow);
  EXPECT_TRUE(h.exitCodes.empty());
}

TEST_F(Started, ShowSequenceRunsOnceWhenMainshowFires) {
  h.registry.createKey(Hive::CurrentUser, kUserKey);
  h.registry.writeString(Hive::CurrentUser, kUserKey, "selectdnsindex", "2");
  h.registry.writeString(Hive::CurrentUser, kUserKey, "selectdnsvalue", "8.8.8.8,8.8.4.4");
  h.registry.createKey(Hive::LocalMachine, kMachineKey2);
  h.registry.writeString(Hive::LocalMachine, kMachineKey2, "gamefilepath", "/games/x");
  h.registry.writeBool(Hive::LocalMachine, kMachineKey2, "saveaichose", true);
  h.main->hooks.selectedLineName = [] { return std::string("电信一区"); };
  h.system.browser = "11.0";  // an old browser: emulation written, old page

  EXPECT_TRUE(h.main->mainshow().enabled());
  // The show sequence fires at tick 100: after 99 ticks nothing has run, the next tick runs it,
  // and the timer then disables itself.
  h.loop.advance(99);
  EXPECT_EQ(h.ctx.dnsState, "");
  h.loop.advance(1);
  const MainView& v = h.main->view;
  EXPECT_FALSE(h.main->mainshow().enabled());
  EXPECT_EQ(v.linelabel.text, "当前节点：电信一区");
  // A stored selectdnsindex of "2" gives dnsState "1" and copies selectdnsvalue into the list.
  EXPECT_EQ(h.ctx.dnsState, "1");
  EXPECT_EQ(h.ctx.chosenDnsList, "8.8.8.8,8.8.4.4");
  EXPECT_EQ(v.gamefilepath.text, "/games/x");
  EXPECT_TRUE(v.aichose.checked);
  EXPECT_FALSE(v.leftbtn1.visible);
  EXPECT_TRUE(v.leftbtn2.visible);
  EXPECT_EQ(v.leftbtn2.caption, "充值");
  EXPECT_EQ(v.web1.url, "http://web.test/api/pc/ztnetclient2112/maintop.htm");
  // With browser "11.0" web2 opens gamewebpage (new.php); with an empty browser string it opens
  // gamewebpage2 (old.php), as checked after the second show.
  EXPECT_EQ(v.web2.url, "http://game.test/new.php?userid=demo&checkcode=862ea");
  EXPECT_EQ(v.web2.navigations, 2);  // the pre-page first
  EXPECT_TRUE(h.main->webtime().enabled());
  EXPECT_EQ(h.registry
                .readInteger(Hive::LocalMachine,
                             "SOFTWARE\\Wow6432Node\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\"
                             "FEATURE_BROWSER_EMULATION",
                             "dravik")
                .value_or(0),
            11000u);

  // the DNS choice "1" empties the list; a second show repeats the whole sequence
  h.registry.writeString(Hive::CurrentUser, kUserKey, "selectdnsindex", "1");
  h.system.browser = "";
  // FormShow re-arms the show timer, so 100 more ticks run the whole sequence again, and web1 is
  // navigated a second time.
  h.main->FormShow();
  h.loop.advance(100);
  EXPECT_EQ(h.ctx.chosenDnsList, "");
  EXPECT_EQ(v.web2.url, "http://game.test/old.php?userid=demo&checkcode=862ea");
  EXPECT_EQ(v.web1.navigations, 2);
}

TEST_F(Started, CloseWhileAcceleratingAsksAndNoMinimises) {
  h.ctx.accelerating = true;
  // The answers are used in order: the first close is declined, which minimises the window and
  // keeps the client running; the second is accepted and exits.
  h.prompts.answers = {false, true};
  h.main->close();
  ASSERT_EQ(h.prompts.shown.size(), 1u);
  EXPECT_EQ(h.prompts.shown[0].text, "VPN正在连接,关闭将断开VPN连接,您确定要关闭吗");
  EXPECT_EQ(h.prompts.shown[0].caption, "Varonel加速器专版");
  EXPECT_TRUE(h.main->view.minimized);
  EXPECT_TRUE(h.exitCodes.empty());
  h.main->close();
  EXPECT_EQ(h.exitCodes, (std::vector<int>{0}));
}

TEST_F(Started, ShutdownWritesTheRememberedChoicesAndUndoesEverythingInOrder) {
  h.main->hooks.selectedAreaIndex = [] { return 2; };
  h.main->hooks.selectedLineIndex = [] { return 5; };
  h.main->view.gamefilepath.text = "/games/y";
  h.main->view.aichose.checked = true;
  // Only route.bat and delroute.bat are deleted; other files in the folder stay.
  h.shell.files = {"/opt/varonel/route.bat", "/opt/varonel/delroute.bat", "/opt/varonel/keep.txt"};
  h.ctx.batchTestRunning = true;
  log.clear();
  h.main->close();
  EXPECT_TRUE(h.prompts.shown.empty());
  EXPECT_EQ(log, (std::vector<std::string>{"hot-key", "routes", "dns", "payment-uninit", "hang-up"}));
  EXPECT_FALSE(h.ctx.batchTestRunning);
  EXPECT_FALSE(h.main->view.trayEnabled);
  EXPECT_EQ(h.shell.files, (std::set<std::string>{"/opt/varonel/keep.txt"}));
  // The combobox indexes are stored as strings, so index 2 becomes "2".
  EXPECT_EQ(h.registry.readString(Hive::LocalMachine, kMachineKey2, "AREACombobox2").value_or(""), "2");
  EXPECT_EQ(h.registry.readString(Hive::LocalMachine, kMachineKey2, "IPCombobox2").value_or(""), "5");
  EXPECT_EQ(h.registry.readString(Hive::LocalMachine, kMachineKey2, "gamefilepath").value_or(""), "/games/y");
  EXPECT_TRUE(h.registry.readBool(Hive::LocalMachine, kMachineKey2, "saveaichose"));
  EXPECT_EQ(h.exitCodes, (std::vector<int>{0}));
  // A second close adds no exit code.
  h.main->close();  // the shutdown runs once
  EXPECT_EQ(h.exitCodes.size(), 1u);
}

TEST_F(Started, FailingStepsDoNotStopTheShutdown) {
  // The throwing step is missing from the log while the later steps still run, and the read-only
  // hive makes every registry write fail without stopping the exit.
  h.main->hooks.restoreRoutesAtExit = [] { throw std::runtime_error("netlink refused"); };
  h.registry.setReadOnly(Hive::LocalMachine, true);
  log.clear();
  h.main->close();
  EXPECT_EQ(log, (std::vector<std::string>{"hot-key", "dns", "payment-uninit", "hang-up"}));
  EXPECT_EQ(h.exitCodes, (std::vector<int>{0}));
}

TEST_F(Started, TrayExitStopsTheAccelerationFirstAndDoesNotAsk) {
  h.ctx.accelerating = true;
  // The replacement hook also clears the flag, so the rest of the shutdown sees the link stopped.
  h.main->hooks.stopAcceleration = [&] {
    log.push_back("stop");
    h.ctx.accelerating = false;
  };
  log.clear();
  h.main->N7Click();
  EXPECT_TRUE(h.prompts.shown.empty());
  EXPECT_EQ(log.front(), "stop");
  EXPECT_EQ(h.exitCodes, (std::vector<int>{0}));
}

TEST_F(Started, SignalRunsTheShutdownWithoutAsking) {
  h.ctx.accelerating = true;
  log.clear();
  // A signal skips the prompt even while accelerating; stop runs first, followed by the usual five
  // steps.
  h.main->terminateBySignal();
  EXPECT_TRUE(h.prompts.shown.empty());
  EXPECT_EQ(log, (std::vector<std::string>{"stop", "hot-key", "routes", "dns", "payment-uninit", "hang-up"}));
  EXPECT_EQ(h.exitCodes, (std::vector<int>{0}));
}

TEST_F(Started, EnterActsAsTheStartButton) {
  int clicks = 0;
  h.main->hooks.connectClick = [&] { ++clicks; };
  // Key 32 (space) does nothing; only 13 (Enter) triggers connectClick, so the count ends at 1.
  h.main->FormKeyPress(32);
  h.main->FormKeyPress(13);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace varonel
