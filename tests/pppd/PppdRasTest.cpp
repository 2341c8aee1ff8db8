#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// A phonebook and state folder of its own, the fake pppd, pptp, ip and xl2tpd (pppd and pptp first on PATH), a
// loop in virtual time for the backend's timers, and the notifications collected on the loop's thread.
class PppdRasTest : public ::testing::Test {
 protected:
  PppdRasTest() {
    char tmpl[] = "/tmp/varonel-pppd-XXXXXX";
    dir = ::mkdtemp(tmpl);
    config.peersDir = dir + "/peers";
    config.stateDir = dir + "/state";
    config.sysClassNet = dir + "/sys";
    config.pppdRunDir = dir + "/run";
    config.ip = std::string(VARONEL_RAS_FAKES) + "/ip";
    config.xl2tpd = VARONEL_FAKE_XL2TPD;
    fs::create_directories(dir + "/run");
    fs::create_directories(dir + "/sys/ppp7/statistics");
    std::ofstream(dir + "/sys/ppp7/statistics/tx_bytes") << "1234\n";
    std::ofstream(dir + "/sys/ppp7/statistics/rx_bytes") << "56789\n";
    oldPath = ::getenv("PATH");
    ::setenv("PATH", (std::string(VARONEL_RAS_FAKES) + ":" + oldPath).c_str(), 1);
    ::setenv("VARONEL_FAKE_LOG", (dir + "/calls").c_str(), 1);
    ::setenv("VARONEL_FAKE_RUNDIR", config.pppdRunDir.c_str(), 1);
    ::unsetenv("VARONEL_FAKE_NOISE");
  }
  ~PppdRasTest() override {
    ras.reset();
    ::setenv("PATH", oldPath.c_str(), 1);
    ::unsetenv("VARONEL_FAKE_NOISE");
    fs::remove_all(dir);
  }
  PppdRas& backend() {
    if (!ras) ras = std::make_unique<PppdRas>(loop, config, log);
    return *ras;
  }

  RasHandle dial(const std::string& scenario, bool modeTwo = false, const std::string& name = "0105930123",
                 const std::string& server = "127.0.0.5") {
    std::ofstream(dir + "/calls.scenario", std::ios::trunc) << scenario;
    EXPECT_EQ(backend().setEntryProperties(name, test::ClientEntry(server, modeTwo)), 0u);
    EXPECT_EQ(backend().setCredentials(name, test::UserPassword("vuzuvured03\\alice", kPassword)), 0u);
    RasCredentials c;
    EXPECT_EQ(backend().getCredentials(name, c), 0u);
    RasHandle h = 0;
    auto target = [this](const RasDialEvent& e) {
      EXPECT_EQ(std::this_thread::get_id(), loopThread);
      events.push_back(e);
    };
    EXPECT_EQ(backend().dial({name, "", c.szUserName, c.szPassword, ""}, PostRasNotifier(loop, target), h), 0u);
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
  std::uint32_t state(RasHandle h) {
    RasConnStatus st;
    return backend().getConnectStatus(h, st) == 0 ? (st.dwError ? st.dwError : st.rasconnstate) : 0;
  }
  std::string calls() { return ReadFile(dir + "/calls"); }
  bool called(const std::string& line) { return calls().find(line + "\n") != std::string::npos; }
  pid_t fakePid() {
    auto pids = LinesStartingWith(calls(), "pid ");
    return pids.empty() ? -1 : std::stoi(pids.back().substr(4));
  }
  // Waits (in real time) until the process has gone.
  static bool gone(pid_t pid) {
    for (int i = 0; i < 300; ++i) {
      if (::kill(pid, 0) != 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::vector<std::string> controls() { return LinesStartingWith(calls(), "control "); }

  static constexpr const char* kPassword = "s3cr3t-PW";
  std::string dir, oldPath;
  PppdRasConfig config;
  ManualEventLoop loop;
  MemoryLog log;
  std::thread::id loopThread = std::this_thread::get_id();
  std::unique_ptr<PppdRas> ras;
  std::vector<RasDialEvent> events;
};

TEST_F(PppdRasTest, EntryFilesKeepThePasswordPrivate) {
  RasEntry e = test::ClientEntry("127.0.0.5", false);
  ASSERT_EQ(backend().validateEntryName("0105930123"), 0u);
  ASSERT_EQ(backend().setEntryProperties("0105930123", e), 0u);
  ASSERT_EQ(backend().setCredentials("0105930123", test::UserPassword("alice", kPassword)), 0u);
  EXPECT_EQ(backend().validateEntryName("0105930123"), RasError::AlreadyExists);
  RasEntry back;
  ASSERT_EQ(backend().getEntryProperties("0105930123", back), 0u);
  EXPECT_EQ(back, e);
  RasCredentials c;
  ASSERT_EQ(backend().getCredentials("0105930123", c), 0u);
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

  ASSERT_EQ(backend().deleteEntry("0105930123"), 0u);
  EXPECT_FALSE(fs::exists(peers));
  EXPECT_FALSE(fs::exists(config.stateDir + "/0105930123.secrets"));
  EXPECT_EQ(backend().validateEntryName("0105930123"), 0u);
  EXPECT_EQ(backend().deleteEntry("0105930123"), RasError::CannotFindPhonebookEntry);
}

TEST_F(PppdRasTest, ForeignPeersFilesAndUnusableServersAreLeftAlone) {
  fs::create_directories(config.peersDir);
  std::ofstream(config.peersDir + "/provider") << "# someone else's\n";
  EXPECT_EQ(backend().validateEntryName("provider"), RasError::AlreadyExists);
  EXPECT_EQ(backend().setEntryProperties("provider", test::ClientEntry("127.0.0.5", false)), RasError::AlreadyExists);
  EXPECT_EQ(backend().deleteEntry("provider"), RasError::CannotFindPhonebookEntry);
  EXPECT_EQ(ReadFile(config.peersDir + "/provider"), "# someone else's\n");
  for (const char* server : {"1.2.3.4; reboot", "::1"})
    EXPECT_EQ(backend().setEntryProperties("e", test::ClientEntry(server, false)), RasError::InvalidParameter)
        << server;
  EXPECT_EQ(backend().validateEntryName("../x"), RasError::InvalidName);
}

TEST_F(PppdRasTest, ModeOneDialComesUpAndReportsInOrderOnTheLoopThread) {
  RasHandle h = dial("success");
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(waitFor([&] { return lastIs(RASCS_Connected) && called("pptp 127.0.0.5 --nolaunchpppd"); }));
  std::vector<std::uint32_t> states;
  for (const auto& e : events)
    states.push_back(e.rasconnstate);
  EXPECT_EQ(states, (std::vector<std::uint32_t>{RASCS_OpenPort, RASCS_PortOpened, RASCS_ConnectDevice,
                                                RASCS_DeviceConnected, RASCS_AllDevicesConnected, RASCS_Authenticate,
                                                RASCS_Authenticated, RASCS_Projected, RASCS_Connected}));
  RasPppIp ip;
  ASSERT_EQ(backend().getProjection(h, ip), 0u);
  EXPECT_EQ(ip.szIpAddress, "10.9.0.2");
  EXPECT_EQ(ip.szServerIpAddress, "10.9.0.1");
  RasStatistics s;
  ASSERT_EQ(backend().getConnectionStatistics(h, s), 0u);
  EXPECT_EQ(s.dwBytesXmited, 1234u);
  EXPECT_EQ(s.dwBytesRcved, 56789u);
  ASSERT_EQ(backend().enumConnections().size(), 1u);

  EXPECT_TRUE(called("pppd file " + config.peersDir + "/0105930123")) << calls();
  EXPECT_TRUE(called("pptp 127.0.0.5 --nolaunchpppd")) << calls();
  EXPECT_TRUE(called("secrets read")) << calls();
  EXPECT_EQ(calls().find(kPassword), std::string::npos) << "no password on a command line";
}

// SIGTERM reaches pppd alone: pptp is ended by pppd after its terminate requests, not by a signal to the group.
// The connection reads as ended only once pppd has exited; then pptp's host route to the server goes.
TEST_F(PppdRasTest, HangUpSignalsPppdAloneAndEndsOnlyWhenItHasExited) {
  RasHandle h = dial("success");
  ASSERT_TRUE(waitFor([&] { return lastIs(RASCS_Connected) && called("pptp 127.0.0.5 --nolaunchpppd"); }));
  const std::size_t reported = events.size();
  pid_t pid = fakePid();
  EXPECT_EQ(backend().hangUp(h), 0u);
  EXPECT_TRUE(backend().enumConnections().empty()) << "a connection being hung up is not listed";
  const std::uint32_t ending = state(h);
  EXPECT_TRUE(ending == RASCS_Interactive || ending == RASCS_Disconnected) << "never up once hung up: " << ending;
  EXPECT_EQ(backend().hangUp(h), 0u);
  ASSERT_TRUE(gone(pid));
  ASSERT_TRUE(waitFor([&] { return state(h) == RASCS_Disconnected; }));
  const std::string c = calls();
  EXPECT_TRUE(called("pppd TERM")) << c;
  EXPECT_TRUE(called("pptp ended by pppd")) << c;
  EXPECT_FALSE(called("pptp TERM")) << c;
  EXPECT_TRUE(called("ip route del 127.0.0.5/32")) << c;
  EXPECT_EQ(events.size(), reported) << "nothing is reported after the hang-up";
}

// What a helper that died left up, its successor ends: the pppd its pid file names, and nothing else.
TEST_F(PppdRasTest, ALinkLeftUpByAnEarlierRunIsEndedThroughItsPidFile) {
  dial("success");
  ASSERT_TRUE(waitFor([&] { return lastIs(RASCS_Connected); }));
  const pid_t pid = fakePid();
  ASSERT_GT(pid, 0);
  PppdRas successor(loop, config, log);
  EXPECT_FALSE(successor.endLeftoverLink("no-such-entry"));
  EXPECT_FALSE(successor.endLeftoverLink("../run/x"));
  // A pid file whose number now names another process is left alone.
  std::ofstream(config.pppdRunDir + "/ppp-other.pid") << ::getpid() << "\n";
  EXPECT_FALSE(successor.endLeftoverLink("other"));
  EXPECT_TRUE(successor.endLeftoverLink("0105930123"));
  EXPECT_TRUE(gone(pid));
  EXPECT_TRUE(called("pppd TERM")) << calls();
}

// pppd may take about 9 s of terminate requests: it gets 10 s (virtual time) before SIGKILL, and the connection
// does not read as ended while it runs.
TEST_F(PppdRasTest, APppdThatIgnoresTermIsKilledTenSecondsLater) {
  for (bool modeTwo : {false, true}) {
    events.clear();
    const std::string name = modeTwo ? "stubborn2" : "stubborn1";
    RasHandle h = dial("stubborn", modeTwo, name);
    ASSERT_TRUE(waitFor([&] { return fakePid() > 0 && lastIs(RASCS_ConnectDevice); }));
    pid_t pid = fakePid();
    EXPECT_EQ(backend().hangUp(h), 0u);
    ASSERT_TRUE(waitFor([&] { return called("pppd TERM"); })) << calls();
    loop.advance(9999);
    EXPECT_EQ(::kill(pid, 0), 0) << "still given time";
    EXPECT_EQ(state(h), RASCS_ConnectDevice) << "not over while pppd runs";
    loop.advance(1);
    EXPECT_TRUE(gone(pid)) << modeTwo;
    ASSERT_TRUE(waitFor([&] { return state(h) == RASCS_Disconnected; })) << modeTwo;
    EXPECT_TRUE(lastIs(RASCS_ConnectDevice)) << "nothing is reported after the hang-up";
    std::ofstream(dir + "/calls", std::ios::trunc);
  }
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(PppdRasTest, TheFailurePppdNamesIsTheDialError) {
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"exit:19", 691}, {"exit:8", 800}, {"exit:15", 619}, {"exit:16", 619}, {"exit:4", 633},
      {"exit:10", 720}, {"auth", 691},   {"mppe", 742},    {"lcp", 619},
  };
  for (auto [scenario, code] : cases) {
    events.clear();
    std::string name = std::string("e") + scenario;
    std::replace(name.begin(), name.end(), ':', '-');
    RasHandle h = dial(scenario, false, name);
    ASSERT_TRUE(waitFor([&] { return failure() != 0; })) << scenario;
    EXPECT_EQ(failure(), code) << scenario;
    RasConnStatus st;
    ASSERT_EQ(backend().getConnectStatus(h, st), 0u);
    EXPECT_EQ(st.dwError, code);
    EXPECT_TRUE(backend().enumConnections().empty());
    EXPECT_EQ(backend().hangUp(h), 0u);
    EXPECT_EQ(backend().getConnectStatus(h, st), RasError::InvalidHandle);
  }
  // Mode two learns it from pppd's log file.
  events.clear();
  dial("auth", true, "second");
  ASSERT_TRUE(waitFor([&] { return failure() != 0; }));
  EXPECT_EQ(failure(), 691u);
}

TEST_F(PppdRasTest, MissingPppdAndUnknownNamesFailTheDialAtOnce) {
  config.pppd = "/nonexistent/pppd";
  ASSERT_EQ(backend().setEntryProperties("e", test::ClientEntry("127.0.0.5", false)), 0u);
  RasHandle h = 0;
  EXPECT_EQ(backend().dial({"e", "", "u", "p", ""}, nullptr, h), RasError::DeviceNotAvailable);
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(backend().dial({"missing", "", "u", "p", ""}, nullptr, h), RasError::CannotFindPhonebookEntry);
  EXPECT_EQ(backend().dial({"e", "fe80::1", "u", "p", ""}, nullptr, h), RasError::InvalidParameter);
}

// xl2tpd takes one read of its pipe as one command: every command goes alone, with a result file, and waits for its
// answer, so none is lost or merged with the next. A host name is resolved before the add command.
TEST_F(PppdRasTest, ModeTwoSendsOneCommandAtATimeToItsOwnXl2tpd) {
  RasHandle h = dial("success", true, "0105930123", "localhost");
  ASSERT_TRUE(waitFor([&] { return lastIs(RASCS_Connected) || failure() != 0; }));
  ASSERT_TRUE(lastIs(RASCS_Connected)) << failure() << "\n" << calls();
  RasPppIp ip;
  ASSERT_EQ(backend().getProjection(h, ip), 0u);
  EXPECT_EQ(ip.szIpAddress, "10.9.0.2");
  EXPECT_EQ(backend().hangUp(h), 0u);
  ASSERT_TRUE(waitFor([&] { return state(h) == RASCS_Disconnected; }));

  const std::string x = config.xl2tpdDir();
  EXPECT_TRUE(called(std::string("xl2tpd -D -l -c ") + x + "/xl2tpd.conf -s " + x + "/l2tp-secrets -p " + x +
                     "/xl2tpd.pid -C " + x + "/l2tp-control"))
      << calls();
  EXPECT_EQ(controls(), (std::vector<std::string>{
                            "control a 0105930123 lns=127.0.0.1;pppoptfile=" + config.peersDir +
                                "/0105930123;autodial=no;redial=no",
                            "control c 0105930123",
                            "control d 0105930123",
                            "control r 0105930123",
                        }));
  EXPECT_TRUE(called("pppd passive nodetach : file " + config.peersDir + "/0105930123")) << calls();
  EXPECT_TRUE(called("pppd TERM")) << "pppd ends its link before the tunnel goes";
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(calls().find(kPassword), std::string::npos);
  EXPECT_EQ(calls().find("ip route"), std::string::npos) << "xl2tpd adds no route to remove";

  // The daemon started once serves the next dial.
  events.clear();
  dial("success", true, "again");
  ASSERT_TRUE(waitFor([&] { return lastIs(RASCS_Connected); }));
  EXPECT_EQ(LinesStartingWith(calls(), "xl2tpd ").size(), 1u);
}

TEST_F(PppdRasTest, AnXl2tpdThatWritesMegabytesKeepsAnswering) {
  ::setenv("VARONEL_FAKE_NOISE", "1", 1);
  for (const char* name : {"n1", "n2", "n3"}) {
    events.clear();
    RasHandle h = dial("success", true, name);
    ASSERT_TRUE(waitFor([&] { return lastIs(RASCS_Connected) || failure() != 0; })) << name;
    ASSERT_TRUE(lastIs(RASCS_Connected)) << name << " " << failure();
    EXPECT_EQ(backend().hangUp(h), 0u);
    ASSERT_TRUE(waitFor([&] { return state(h) == RASCS_Disconnected; }));
  }
  EXPECT_EQ(controls().size(), 12u);
}

// A control pipe left by a dead daemon opens with ENXIO: that is "not running", and a fresh daemon replaces it.
TEST_F(PppdRasTest, AStaleControlPipeMeansNoDaemon) {
  fs::create_directories(config.xl2tpdDir());
  ASSERT_EQ(::mkfifo(config.xl2tpdControlPath().c_str(), 0600), 0);
  std::ofstream(config.xl2tpdPidPath()) << "999999\n";
  dial("success", true);
  ASSERT_TRUE(waitFor([&] { return lastIs(RASCS_Connected) || failure() != 0; }));
  EXPECT_TRUE(lastIs(RASCS_Connected)) << failure() << "\n" << calls();
  EXPECT_EQ(LinesStartingWith(calls(), "xl2tpd ").size(), 1u);
}

TEST_F(PppdRasTest, AConnectXl2tpdRefusesFailsTheDialWithItsAnswerInTheLog) {
  RasHandle h = dial("refuse", true, "refused");
  ASSERT_TRUE(waitFor([&] { return failure() != 0; }));
  EXPECT_EQ(failure(), RasError::DeviceError);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"xl2tpd, connecting the tunnel of refused: 01 Error: tunnel refused refused"}));
  EXPECT_EQ(controls().back(), "control r refused");
  EXPECT_EQ(backend().hangUp(h), 0u);
}

// pppd runs passive in mode two and would wait for ever: the dial fails on its own time-out, with the tunnel's
// state asked through the result channel (never up: 800), and the LAC goes.
TEST_F(PppdRasTest, AModeTwoDialThatNeverComesUpFailsAfterItsTimeOut) {
  RasHandle h = dial("never", true, "never");
  ASSERT_TRUE(waitFor([&] { return controls().size() == 2 && lastIs(RASCS_ConnectDevice); }));
  loop.advance(14999);
  EXPECT_TRUE(lastIs(RASCS_ConnectDevice));
  EXPECT_EQ(state(h), RASCS_ConnectDevice);
  loop.advance(1);
  ASSERT_TRUE(waitFor([&] { return failure() != 0; }));
  EXPECT_EQ(failure(), RasError::VpnConnectFailed);
  EXPECT_EQ(state(h), RasError::VpnConnectFailed);
  ASSERT_TRUE(waitFor([&] { return controls().size() == 5; }));
  EXPECT_EQ(controls(),
            (std::vector<std::string>{
                "control a never lns=127.0.0.5;pppoptfile=" + config.peersDir + "/never;autodial=no;redial=no",
                "control c never",
                "control s never",
                "control d never",
                "control r never",
            }));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0],
            "L2TP dial never: not up after 15000 ms (error 800); tunnel status: 00 OK\ntunnel never state=wait-reply");
  EXPECT_EQ(backend().hangUp(h), 0u);
}

// The tunnel came up (xl2tpd started pppd) but PPP never finished: 718, and pppd is ended before the tunnel goes.
TEST_F(PppdRasTest, AModeTwoDialWhosePppNeverFinishesFailsWithThePppTimeOut) {
  RasHandle h = dial("hang", true, "slow");
  ASSERT_TRUE(waitFor([&] { return fakePid() > 0 && lastIs(RASCS_ConnectDevice); }));
  loop.advance(15000);
  ASSERT_TRUE(waitFor([&] { return failure() != 0; }));
  EXPECT_EQ(failure(), RasError::PppTimeout);
  ASSERT_TRUE(waitFor([&] { return controls().size() == 5; })) << calls();
  EXPECT_TRUE(called("pppd TERM"));
  EXPECT_EQ(controls()[2], "control s slow");
  EXPECT_EQ(controls()[3], "control d slow");
  EXPECT_EQ(state(h), RasError::PppTimeout) << "the failure stays after pppd's end";
  EXPECT_EQ(backend().hangUp(h), 0u);
}

}  // namespace
}  // namespace varonel
