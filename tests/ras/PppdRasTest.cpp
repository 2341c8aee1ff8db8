#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/ManualEventLoop.h"
#include "platform/RasLoopNotifier.h"
#include "platform/linux/PppdRas.h"
#include "tests/ras/RasTestEntries.h"

namespace varonel {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

unsigned Mode(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// A phonebook and state folder of its own, the fake pppd, pptp and xl2tpd first on PATH, and a loop that
// collects the notifications on its thread.
class PppdRasTest : public ::testing::Test {
 protected:
  PppdRasTest() {
    char tmpl[] = "/tmp/varonel-pppd-XXXXXX";
    dir = ::mkdtemp(tmpl);
    config.peersDir = dir + "/peers";
    config.stateDir = dir + "/state";
    config.xl2tpdControl = dir + "/run/l2tp-control";
    config.sysClassNet = dir + "/sys";
    config.hangUpGraceMs = 300;
    fs::create_directories(dir + "/sys/ppp7/statistics");
    std::ofstream(dir + "/sys/ppp7/statistics/tx_bytes") << "1234\n";
    std::ofstream(dir + "/sys/ppp7/statistics/rx_bytes") << "56789\n";
    oldPath = ::getenv("PATH");
    ::setenv("PATH", (std::string(VARONEL_RAS_FAKES) + ":" + oldPath).c_str(), 1);
    ::setenv("VARONEL_FAKE_LOG", (dir + "/calls").c_str(), 1);
    ras = std::make_unique<PppdRas>(config);
  }
  ~PppdRasTest() override {
    ras.reset();
    ::setenv("PATH", oldPath.c_str(), 1);
    fs::remove_all(dir);
  }

  RasHandle dial(const std::string& scenario, bool modeTwo = false, const std::string& name = "0105930123") {
    ::setenv("VARONEL_FAKE_PPPD", scenario.c_str(), 1);
    std::ofstream(dir + "/calls.scenario") << scenario;
    EXPECT_EQ(ras->setEntryProperties(name, test::ClientEntry("127.0.0.5", modeTwo)), 0u);
    EXPECT_EQ(ras->setCredentials(name, test::UserPassword("vuzuvured03\\alice", kPassword)), 0u);
    RasCredentials c;
    EXPECT_EQ(ras->getCredentials(name, c), 0u);
    RasHandle h = 0;
    auto target = [this](const RasDialEvent& e) {
      EXPECT_EQ(std::this_thread::get_id(), loopThread);
      events.push_back(e);
    };
    EXPECT_EQ(ras->dial({name, "", c.szUserName, c.szPassword, ""}, PostRasNotifier(loop, target), h), 0u);
    return h;
  }
  // Runs the loop until pred holds (some conditions are files, not posts: look again every 20 ms).
  bool waitFor(const std::function<bool()>& pred) {
    for (int i = 0; i < 500; ++i)
      if (loop.runUntil(pred, 20)) return true;
    return false;
  }
  bool lastIs(std::uint32_t state, std::uint32_t error = 0) {
    return !events.empty() && events.back().rasconnstate == state && events.back().dwError == error;
  }
  std::uint32_t failure() { return events.empty() ? 0 : events.back().dwError; }
  std::string calls() { return ReadFile(dir + "/calls"); }
  pid_t fakePid() {
    std::istringstream in(calls());
    for (std::string l; std::getline(in, l);)
      if (l.rfind("pid ", 0) == 0) return std::stoi(l.substr(4));
    return -1;
  }
  // Waits (in real time) until the process has gone.
  static bool gone(pid_t pid) {
    for (int i = 0; i < 200; ++i) {
      if (::kill(pid, 0) != 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  static constexpr const char* kPassword = "s3cr3t-PW";
  std::string dir, oldPath;
  PppdRasConfig config;
  ManualEventLoop loop;
  std::thread::id loopThread = std::this_thread::get_id();
  std::unique_ptr<PppdRas> ras;
  std::vector<RasDialEvent> events;
};

TEST_F(PppdRasTest, EntryFilesKeepThePasswordPrivate) {
  RasEntry e = test::ClientEntry("127.0.0.5", false);
  ASSERT_EQ(ras->validateEntryName("0105930123"), 0u);
  ASSERT_EQ(ras->setEntryProperties("0105930123", e), 0u);
  ASSERT_EQ(ras->setCredentials("0105930123", test::UserPassword("alice", kPassword)), 0u);
  EXPECT_EQ(ras->validateEntryName("0105930123"), RasError::AlreadyExists);
  RasEntry back;
  ASSERT_EQ(ras->getEntryProperties("0105930123", back), 0u);
  EXPECT_EQ(back, e);
  RasCredentials c;
  ASSERT_EQ(ras->getCredentials("0105930123", c), 0u);
  EXPECT_EQ(c, test::UserPassword("alice", kPassword));

  const std::string peers = config.peersDir + "/0105930123";
  EXPECT_EQ(Mode(peers), 0644u);
  EXPECT_EQ(Mode(config.stateDir), 0700u);
  for (const auto& f : fs::recursive_directory_iterator(dir)) {
    if (!f.is_regular_file()) continue;
    bool holdsPassword = ReadFile(f.path()).find(kPassword) != std::string::npos;
    if (holdsPassword) {
      EXPECT_EQ(Mode(f.path()), 0600u) << f.path();
      EXPECT_EQ(f.path().parent_path(), fs::path(config.stateDir)) << f.path();
    }
  }
  EXPECT_NE(ReadFile(config.stateDir + "/0105930123.secrets").find(kPassword), std::string::npos);

  ASSERT_EQ(ras->deleteEntry("0105930123"), 0u);
  EXPECT_FALSE(fs::exists(peers));
  EXPECT_FALSE(fs::exists(config.stateDir + "/0105930123.secrets"));
  EXPECT_EQ(ras->validateEntryName("0105930123"), 0u);
  EXPECT_EQ(ras->deleteEntry("0105930123"), RasError::CannotFindPhonebookEntry);
}

TEST_F(PppdRasTest, ForeignPeersFilesAndUnsafeServersAreLeftAlone) {
  fs::create_directories(config.peersDir);
  std::ofstream(config.peersDir + "/provider") << "# someone else's\n";
  EXPECT_EQ(ras->validateEntryName("provider"), RasError::AlreadyExists);
  EXPECT_EQ(ras->setEntryProperties("provider", test::ClientEntry("127.0.0.5", false)), RasError::AlreadyExists);
  EXPECT_EQ(ras->deleteEntry("provider"), RasError::CannotFindPhonebookEntry);
  EXPECT_EQ(ReadFile(config.peersDir + "/provider"), "# someone else's\n");
  EXPECT_EQ(ras->setEntryProperties("e", test::ClientEntry("1.2.3.4; reboot", false)), RasError::InvalidParameter);
  EXPECT_EQ(ras->validateEntryName("../x"), RasError::InvalidName);
}

TEST_F(PppdRasTest, ModeOneDialComesUpAndReportsInOrderOnTheLoopThread) {
  RasHandle h = dial("success");
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(waitFor([&] { return lastIs(RASCS_Connected); }));
  std::vector<std::uint32_t> states;
  for (const auto& e : events)
    states.push_back(e.rasconnstate);
  EXPECT_EQ(states, (std::vector<std::uint32_t>{RASCS_OpenPort, RASCS_PortOpened, RASCS_ConnectDevice,
                                                RASCS_DeviceConnected, RASCS_AllDevicesConnected, RASCS_Authenticate,
                                                RASCS_Authenticated, RASCS_Projected, RASCS_Connected}));
  RasPppIp ip;
  ASSERT_EQ(ras->getProjection(h, ip), 0u);
  EXPECT_EQ(ip.szIpAddress, "10.9.0.2");
  EXPECT_EQ(ip.szServerIpAddress, "10.9.0.1");
  RasStatistics s;
  ASSERT_EQ(ras->getConnectionStatistics(h, s), 0u);
  EXPECT_EQ(s.dwBytesXmited, 1234u);
  EXPECT_EQ(s.dwBytesRcved, 56789u);
  ASSERT_EQ(ras->enumConnections().size(), 1u);

  const std::string c = calls();
  EXPECT_NE(c.find("pppd file " + config.peersDir + "/0105930123\n"), std::string::npos) << c;
  EXPECT_NE(c.find("pptp 127.0.0.5 --nolaunchpppd\n"), std::string::npos) << c;
  EXPECT_NE(c.find("secrets read"), std::string::npos) << c;
  EXPECT_EQ(c.find(kPassword), std::string::npos) << "no password on a command line";

  pid_t pid = fakePid();
  EXPECT_EQ(ras->hangUp(h), 0u);
  EXPECT_TRUE(gone(pid));
  RasConnStatus st;
  EXPECT_EQ(ras->getConnectStatus(h, st), RasError::InvalidHandle);
  EXPECT_TRUE(ras->enumConnections().empty());
}

TEST_F(PppdRasTest, PppdExitStatusBecomesTheDialError) {
  const std::pair<int, std::uint32_t> cases[] = {{19, 691}, {8, 800}, {15, 619}, {16, 619}, {4, 633}, {10, 720}};
  for (auto [status, code] : cases) {
    events.clear();
    RasHandle h = dial("exit:" + std::to_string(status), false, "e" + std::to_string(status));
    ASSERT_TRUE(waitFor([&] { return failure() != 0; })) << status;
    EXPECT_EQ(failure(), code) << "exit status " << status;
    RasConnStatus st;
    ASSERT_EQ(ras->getConnectStatus(h, st), 0u);
    EXPECT_EQ(st.dwError, code);
    EXPECT_TRUE(ras->enumConnections().empty());
    EXPECT_EQ(ras->hangUp(h), 0u);
  }
}

TEST_F(PppdRasTest, ADialThatNeverCompletesEndsAtHangUpEvenWhenPppdIgnoresTerm) {
  for (const char* scenario : {"hang", "stubborn"}) {
    events.clear();
    RasHandle h = dial(scenario, false, scenario);
    ASSERT_TRUE(waitFor([&] { return lastIs(RASCS_ConnectDevice) && fakePid() > 0; }));
    RasConnStatus st;
    ASSERT_EQ(ras->getConnectStatus(h, st), 0u);
    EXPECT_EQ(st.rasconnstate, RASCS_ConnectDevice);
    RasPppIp ip;
    EXPECT_EQ(ras->getProjection(h, ip), RasError::Pending);
    pid_t pid = fakePid();
    EXPECT_EQ(ras->hangUp(h), 0u);
    EXPECT_TRUE(gone(pid)) << scenario;
    loop.runUntil([] { return false; }, 100);
    EXPECT_TRUE(lastIs(RASCS_ConnectDevice)) << "nothing is reported after the hang-up";
    std::ofstream(dir + "/calls", std::ios::trunc);
  }
}

TEST_F(PppdRasTest, MissingPppdFailsTheDialAtOnce) {
  ras.reset();
  config.pppd = "/nonexistent/pppd";
  ras = std::make_unique<PppdRas>(config);
  ASSERT_EQ(ras->setEntryProperties("e", test::ClientEntry("127.0.0.5", false)), 0u);
  RasHandle h = 0;
  EXPECT_EQ(ras->dial({"e", "", "u", "p", ""}, nullptr, h), RasError::DeviceNotAvailable);
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(ras->dial({"missing", "", "u", "p", ""}, nullptr, h), RasError::CannotFindPhonebookEntry);
}

TEST_F(PppdRasTest, ModeTwoGoesThroughXl2tpdsControlPipe) {
  RasHandle h = dial("success", true);
  ASSERT_TRUE(waitFor([&] { return lastIs(RASCS_Connected) || failure() != 0; }));
  ASSERT_TRUE(lastIs(RASCS_Connected)) << failure() << "\n" << calls();
  RasPppIp ip;
  ASSERT_EQ(ras->getProjection(h, ip), 0u);
  EXPECT_EQ(ip.szIpAddress, "10.9.0.2");
  const std::string c = calls();
  EXPECT_NE(c.find("xl2tpd -D -c " + config.stateDir + "/xl2tpd.conf -C " + config.xl2tpdControl), std::string::npos)
      << c;
  EXPECT_NE(
      c.find("control a 0105930123 lns=127.0.0.5;pppoptfile=" + config.peersDir + "/0105930123;autodial=no;redial=no"),
      std::string::npos)
      << c;
  EXPECT_NE(c.find("control c 0105930123"), std::string::npos) << c;
  EXPECT_EQ(c.find(kPassword), std::string::npos);
  EXPECT_EQ(ras->hangUp(h), 0u);
  ASSERT_TRUE(waitFor([&] { return calls().find("control r 0105930123") != std::string::npos; }));

  events.clear();
  h = dial("exit:19", true, "second");
  ASSERT_TRUE(waitFor([&] { return failure() != 0; }));
  EXPECT_EQ(failure(), 691u);
}

}  // namespace
}  // namespace varonel
