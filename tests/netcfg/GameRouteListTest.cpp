/*
 * Tests GameRouteList, which posts the account to the route-list path on the sys2 host and keeps a
 * GameRouteState built from the JSON reply. The fixture's fetch queues a reply, starts the
 * request, runs the loop's pending work and returns the state. One GameRouteList serves every
 * fetch, so each check also shows that a new reply replaces the earlier state. The last test uses
 * real threads to show that a start while one is running is refused and that the result reaches
 * the state only through the loop.
 */
#include <gtest/gtest.h>

#include "client/netcfg/GameRouteList.h"
#include "tests/support/ClientHarness.h"

namespace varonel {
namespace {

constexpr const char* kPath = "/api/pc/int/routelistztnet2112.php";

struct GameRouteListTest : ::testing::Test {
  test::ClientHarness h;
  GameRouteList games{h.ctx, h.loop, h.fakeHttp, h.hosts, h.workers};
  // Counts calls of onFetchStarted, which each accepted start makes once.
  int smartChoiceCleared = 0;

  GameRouteListTest() {
    h.ctx.userName = "alice";
    h.ctx.userPassword = "pw";
    h.ctx.codes.accountCheckCode = "ab12c";
    h.ctx.domains.sys2domainname = "sys2.example:8000";
    games.onFetchStarted = [this] { ++smartChoiceCleared; };
  }
  const GameRouteState& fetch(const std::string& body) {
    h.fakeHttp.reply(kPath, body);
    // A start is accepted only when no request is running, and each previous one here has already
    // finished.
    EXPECT_TRUE(games.FetchGameRoutes());
    h.loop.processPending();
    return games.state();
  }
};

TEST_F(GameRouteListTest, PostsTheAccountToTheRouteListWithItsTimeout) {
  fetch(R"({"id":"7"})");
  ASSERT_EQ(h.fakeHttp.calls.size(), 1u);
  const auto& call = h.fakeHttp.calls[0];
  EXPECT_EQ(call.method, "POST");
  EXPECT_EQ(call.host, "sys2.example:8000");
  EXPECT_EQ(call.path, kPath);
  // The form fields come from the account name, password and check code set in the constructor.
  EXPECT_EQ(call.fields, (std::vector<std::string>{"UserID=alice", "Upassword=pw", "checkcode=ab12c"}));
  EXPECT_EQ(call.timeoutMs, 2000);
  EXPECT_EQ(smartChoiceCleared, 1);
}

TEST_F(GameRouteListTest, RepliesSetTheGameState) {
  // An id of "7" gives ready with noGame "2", and "3" gives errorState "2". A numeric id with an
  // inistr gives ready and the game name. Unparsable or empty bodies leave every flag at "1".
  // simstr is copied when present and is "1" otherwise.
  const struct {
    const char* body;
    bool ready;
    const char* noGame;
    const char* error;
    const char* simstr;
    const char* name;
  } cases[] = {
      {R"({"id":"7","simstr":"3"})", true, "2", "1", "3", ""},
      {R"({"id":"3"})", false, "1", "2", "1", ""},
      {R"({"id":1,"inistr":"[gameinfo]\\r\\nname=G\\r\\narea=A"})", true, "1", "1", "1", "G"},
      {"not json", false, "1", "1", "1", ""},
      {"", false, "1", "1", "1", ""},
  };
  for (const auto& c : cases) {
    const auto& s = fetch(c.body);
    EXPECT_EQ(s.ready, c.ready) << c.body;
    EXPECT_EQ(s.noGame, c.noGame) << c.body;
    EXPECT_EQ(s.errorState, c.error) << c.body;
    EXPECT_EQ(s.simstr, c.simstr) << c.body;
    EXPECT_EQ(s.name, c.name) << c.body;
  }
}

// After JSON decoding the inistr still holds the text backslash-r backslash-n, so the sections and
// names below load only if these are turned into line breaks before the INI is parsed.
TEST_F(GameRouteListTest, TheEscapedListIsLoadedWithItsGameInfo) {
  const auto& s = fetch(
      R"({"id":"1","inistr":"[gameinfo]\\r\\nname=天涯明月刀\\r\\narea=电信区\\r\\nregion=华东\\r\\nzone=z3\\r\\n)"
      R"([routeinfo]\\r\\nx=10.1.0.0|255.255.0.0\\r\\ny=10.2.0.0|255.255.0.0"})");
  ASSERT_TRUE(s.list);
  EXPECT_EQ(s.name, "天涯明月刀");
  EXPECT_EQ(s.area, "电信区");
  EXPECT_EQ(s.region, "华东");
  EXPECT_EQ(s.zone, "z3");
  // Keys come back in file order, not sorted.
  EXPECT_EQ(s.list->keyNames("routeinfo"), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(s.list->value("routeinfo", "y"), "10.2.0.0|255.255.0.0");
}

// A failed request after a loaded game must drop the list and the name, not keep the last good
// reply.
TEST_F(GameRouteListTest, AFailedRequestAfterAGameClearsTheEarlierState) {
  fetch(R"({"id":"1","inistr":"[gameinfo]\\r\\nname=G"})");
  h.fakeHttp.fail(kPath);
  games.FetchGameRoutes();
  h.loop.processPending();
  EXPECT_FALSE(games.state().ready);
  EXPECT_FALSE(games.state().list);
  EXPECT_EQ(games.state().name, "");
}

TEST(GameRouteListWorker, AStartWhileRunningIsIgnoredAndTheResultArrivesOnTheLoop) {
  test::ClientHarness h;
  ThreadTaskRunner threads;
  GameRouteList games{h.ctx, h.loop, h.fakeHttp, h.hosts, threads};
  std::mutex gate;
  // The handler blocks on this mutex on the worker thread, so the first request is still running
  // when the second start is tried.
  gate.lock();
  h.fakeHttp.on("/api/pc/int/routelistztnet2112.php", [&](const test::FakeHttpClient::Call&) {
    std::lock_guard<std::mutex> wait(gate);
    return HttpReply{true, 200, R"({"id":"7"})", ""};
  });
  EXPECT_TRUE(games.FetchGameRoutes());
  // The second start returns false, and the state stays unready until the gate opens and the loop
  // delivers the result.
  EXPECT_FALSE(games.FetchGameRoutes());
  EXPECT_FALSE(games.state().ready);
  gate.unlock();
  // runUntil returns true once the state becomes ready.
  EXPECT_TRUE(h.loop.runUntil([&] { return games.state().ready; }));
  EXPECT_EQ(games.state().noGame, "2");
}

}  // namespace
}  // namespace varonel
