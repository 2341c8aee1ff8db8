#include <gtest/gtest.h>

#include <thread>

#include "base/ManualEventLoop.h"
#include "platform/RasLoopNotifier.h"
#include "platform/sim/MemoryRegistry.h"
#include "platform/sim/SimRas.h"
#include "tests/ras/RasTestEntries.h"

namespace varonel {
namespace {

class SimRasTest : public ::testing::Test {
 protected:
  SimRasTest() {
    SimServer s;
    s.address = "127.0.0.2";
    s.accounts = {{"alice", "secret"}};
    s.dialDelayMs = 2500;
    s.clientAddress = "10.8.2.2";
    s.serverAddress = "10.8.2.1";
    s.sentBytesPerSecond = 1000;
    s.receivedBytesPerSecond = 8000;
    network.add(s);
    SimServer flaky = s;
    flaky.address = "127.0.0.3";
    flaky.dropAfterMs = 60000;
    network.add(flaky);
    registry.createKey(Hive::LocalMachine, SimNetwork::kRasManParametersKey);
    ras = std::make_unique<SimRas>(loop, network, &registry);
  }

  // Writes the entry and credentials and dials; events collects what reached the loop thread.
  RasHandle dial(const std::string& server, const std::string& password = "secret", bool modeTwo = false) {
    const std::string name = "entry-" + server;
    events.clear();
    EXPECT_EQ(ras->setEntryProperties(name, test::ClientEntry(server, modeTwo)), 0u);
    EXPECT_EQ(ras->setCredentials(name, test::UserPassword("alice", password)), 0u);
    RasCredentials c;
    EXPECT_EQ(ras->getCredentials(name, c), 0u);
    RasDialParams p{name, "", c.szUserName, c.szPassword, ""};
    RasHandle h = 0;
    auto target = [this](const RasDialEvent& e) {
      EXPECT_EQ(std::this_thread::get_id(), loopThread);
      events.push_back(e);
    };
    EXPECT_EQ(ras->dial(p, PostRasNotifier(loop, target), h), 0u);
    EXPECT_NE(h, 0u);
    EXPECT_TRUE(events.empty()) << "no notification inside dial()";
    return h;
  }

  std::uint32_t state(RasHandle h) {
    RasConnStatus s;
    if (std::uint32_t rc = ras->getConnectStatus(h, s)) return rc;
    return s.dwError ? s.dwError : s.rasconnstate;
  }

  std::vector<std::uint32_t> eventStates() const {
    std::vector<std::uint32_t> v;
    for (const auto& e : events)
      v.push_back(e.dwError ? e.dwError : e.rasconnstate);
    return v;
  }

  ManualEventLoop loop;
  std::thread::id loopThread = std::this_thread::get_id();
  SimNetwork network;
  MemoryRegistry registry;
  std::unique_ptr<SimRas> ras;
  std::vector<RasDialEvent> events;
};

TEST_F(SimRasTest, PhonebookEntriesAndCredentials) {
  RasEntry e = test::ClientEntry("127.0.0.2", true);
  EXPECT_EQ(ras->validateEntryName("0105930123"), 0u);
  EXPECT_EQ(ras->validateEntryName(""), RasError::InvalidName);
  EXPECT_EQ(ras->setEntryProperties("", e), RasError::InvalidName);
  EXPECT_EQ(ras->setCredentials("0105930123", test::UserPassword("a", "b")), RasError::CannotFindPhonebookEntry);
  ASSERT_EQ(ras->setEntryProperties("0105930123", e), 0u);
  EXPECT_EQ(ras->validateEntryName("0105930123"), RasError::AlreadyExists);
  RasEntry back;
  ASSERT_EQ(ras->getEntryProperties("0105930123", back), 0u);
  EXPECT_EQ(back, e);

  ASSERT_EQ(ras->setCredentials("0105930123", test::UserPassword("vuzuvured03\\alice", "pw")), 0u);
  // Only the members named by the mask change.
  ASSERT_EQ(ras->setCredentials("0105930123", RasCredentials{RASCM_Password, "ignored", "pw2", ""}), 0u);
  RasCredentials c;
  ASSERT_EQ(ras->getCredentials("0105930123", c), 0u);
  EXPECT_EQ(c, (RasCredentials{RASCM_UserName | RASCM_Password, "vuzuvured03\\alice", "pw2", ""}));

  EXPECT_EQ(ras->deleteEntry("0105930123"), 0u);
  EXPECT_EQ(ras->deleteEntry("0105930123"), RasError::CannotFindPhonebookEntry);
  EXPECT_EQ(ras->validateEntryName("0105930123"), 0u);
  EXPECT_EQ(ras->getCredentials("0105930123", c), RasError::CannotFindPhonebookEntry);
}

TEST_F(SimRasTest, SuccessfulDialRunsInVirtualTimeAndNotifiesTheLoopInOrder) {
  RasHandle h = dial("127.0.0.2");
  EXPECT_EQ(state(h), RASCS_OpenPort);
  loop.processPending();  // the dial's first task
  loop.processPending();  // the notifications it handed to the loop
  EXPECT_EQ(eventStates(), (std::vector<std::uint32_t>{RASCS_OpenPort, RASCS_PortOpened, RASCS_ConnectDevice}));
  loop.advance(2499);
  EXPECT_EQ(state(h), RASCS_ConnectDevice);
  RasPppIp ip;
  EXPECT_EQ(ras->getProjection(h, ip), RasError::Pending);
  ASSERT_EQ(ras->enumConnections().size(), 1u);
  EXPECT_EQ(ras->enumConnections()[0].szEntryName, "entry-127.0.0.2");
  loop.advance(1);
  EXPECT_EQ(state(h), RASCS_Connected);
  EXPECT_EQ(eventStates(),
            (std::vector<std::uint32_t>{RASCS_OpenPort, RASCS_PortOpened, RASCS_ConnectDevice, RASCS_DeviceConnected,
                                        RASCS_AllDevicesConnected, RASCS_Authenticate, RASCS_Authenticated,
                                        RASCS_Projected, RASCS_Connected}));
  for (const auto& e : events)
    EXPECT_EQ(e.handle, h);
  ASSERT_EQ(ras->getProjection(h, ip), 0u);
  EXPECT_EQ(ip.szIpAddress, "10.8.2.2");
  EXPECT_EQ(ip.szServerIpAddress, "10.8.2.1");
  RasConnStatus st;
  ASSERT_EQ(ras->getConnectStatus(h, st), 0u);
  EXPECT_EQ(st.szPhoneNumber, "127.0.0.2");
  EXPECT_EQ(st.szDeviceType, "vpn");

  // The entry may go while the link stays up.
  EXPECT_EQ(ras->deleteEntry("entry-127.0.0.2"), 0u);
  EXPECT_EQ(state(h), RASCS_Connected);
}

TEST_F(SimRasTest, StatisticsGrowWithVirtualTimeSinceTheLinkCameUp) {
  RasHandle h = dial("127.0.0.2");
  RasStatistics s;
  loop.advance(2000);
  ASSERT_EQ(ras->getConnectionStatistics(h, s), 0u);
  EXPECT_EQ(s.dwBytesXmited, 0u);
  loop.advance(500 + 4000);
  ASSERT_EQ(ras->getConnectionStatistics(h, s), 0u);
  EXPECT_EQ(s.dwBytesXmited, 4000u);
  EXPECT_EQ(s.dwBytesRcved, 32000u);
  EXPECT_EQ(s.dwConnectDuration, 4000u);
  loop.advance(218000);
  ASSERT_EQ(ras->getConnectionStatistics(h, s), 0u);
  EXPECT_EQ(s.dwBytesXmited, 222000u);
}

TEST_F(SimRasTest, FailuresArriveAsErrorNotifications) {
  struct Case {
    const char* what;
    std::string server;
    std::string password;
    bool modeTwo;
    bool prohibitIpSec;
    std::uint32_t error;
    std::uint32_t failedAt;
  } cases[] = {
      {"wrong password", "127.0.0.2", "bad", false, false, 691, RASCS_Authenticate},
      {"mode two without ProhibitIpSec", "127.0.0.2", "secret", true, false, 789, RASCS_ConnectDevice},
      {"mode two with ProhibitIpSec", "127.0.0.2", "secret", true, true, 0, RASCS_Connected},
      {"unlisted server", "127.0.0.77", "secret", false, false, 800, RASCS_ConnectDevice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    registry.writeInteger(Hive::LocalMachine, SimNetwork::kRasManParametersKey, "ProhibitIpSec",
                          c.prohibitIpSec ? 1 : 0);
    RasHandle h = dial(c.server, c.password, c.modeTwo);
    loop.advance(5000);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().dwError, c.error);
    EXPECT_EQ(events.back().rasconnstate, c.failedAt);
    EXPECT_EQ(state(h), c.error ? c.error : RASCS_Connected);
    // A failed dial is no active connection, but keeps its handle until it is hung up.
    EXPECT_EQ(ras->enumConnections().size(), c.error ? 0u : 1u);
    EXPECT_EQ(ras->hangUp(h), 0u);
    EXPECT_EQ(ras->enumConnections().size(), 0u);
  }
}

TEST_F(SimRasTest, HangUpEndsTheDialAndForgetsTheHandle) {
  RasHandle h = dial("127.0.0.2");
  loop.advance(1000);
  std::size_t before = events.size();
  EXPECT_EQ(ras->hangUp(h), 0u);
  loop.advance(5000);
  EXPECT_EQ(events.size(), before) << "a hung-up dial reports no more";
  RasConnStatus s;
  EXPECT_EQ(ras->getConnectStatus(h, s), RasError::InvalidHandle);
  RasStatistics st;
  EXPECT_EQ(ras->getConnectionStatistics(h, st), RasError::InvalidHandle);
  EXPECT_EQ(ras->hangUp(h), RasError::InvalidHandle);
  EXPECT_TRUE(ras->enumConnections().empty());
  EXPECT_EQ(ras->hangUp(0), RasError::InvalidHandle);

  // Hung up before the loop even started it: nothing is reported at all.
  events.clear();
  RasHandle h2 = dial("127.0.0.2");
  EXPECT_EQ(ras->hangUp(h2), 0u);
  loop.advance(5000);
  EXPECT_TRUE(events.empty());
}

TEST_F(SimRasTest, DialRefusals) {
  RasHandle h = 0;
  EXPECT_EQ(ras->dial(RasDialParams{"missing", "", "u", "p", ""}, nullptr, h), RasError::CannotFindPhonebookEntry);
  EXPECT_EQ(h, 0u);
  RasHandle first = dial("127.0.0.2");
  ASSERT_NE(first, 0u);
  EXPECT_EQ(ras->dial(RasDialParams{"entry-127.0.0.2", "", "alice", "secret", ""}, nullptr, h),
            RasError::DialAlreadyInProgress);
}

TEST_F(SimRasTest, TheServerMayDropTheLinkAndAnExplicitDropWorksToo) {
  RasHandle h = dial("127.0.0.3");
  loop.advance(2500);
  EXPECT_EQ(state(h), RASCS_Connected);
  loop.advance(59999);
  EXPECT_EQ(state(h), RASCS_Connected);
  loop.advance(1);
  EXPECT_EQ(state(h), RASCS_Disconnected);
  EXPECT_TRUE(ras->enumConnections().empty());
  RasStatistics s1, s2;
  ras->getConnectionStatistics(h, s1);
  loop.advance(10000);
  ras->getConnectionStatistics(h, s2);
  EXPECT_EQ(s1.dwBytesXmited, 60000u);
  EXPECT_EQ(s2.dwBytesXmited, s1.dwBytesXmited) << "counters stop at the drop";

  RasHandle h2 = dial("127.0.0.2");
  loop.advance(2500);
  EXPECT_TRUE(ras->dropConnection(h2));
  EXPECT_EQ(state(h2), RASCS_Disconnected);
  EXPECT_FALSE(ras->dropConnection(h2));
}

}  // namespace
}  // namespace varonel
