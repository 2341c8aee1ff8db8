#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "client/api/CurlHttpClient.h"
#include "client/login/LoginWindow.h"
#include "client/netcfg/GameRouteList.h"
#include "tests/support/ClientHarness.h"
#include "tests/support/HostileServer.h"

namespace varonel {
namespace {

using test::HostileServer;
using Shape = HostileServer::Shape;
using Clock = std::chrono::steady_clock;

constexpr const char* kDomainPath = "/api/pc/int/domaincheckztnet2112.php";
constexpr const char* kBootPath = "/api/pc/int/mainnetcheckztnet2112.php";
constexpr const char* kBackupPath = "/api/pc/int/baknetcheckztnet2112.php";
constexpr const char* kUserPath = "/api/pc/int/usercheckztnet2112.php";
constexpr const char* kLinesPath = "/api/pc/int/linelistztnet2112.php";
constexpr const char* kRoutesPath = "/api/pc/int/routelistztnet2112.php";
constexpr const char* kBusy = "服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试";
constexpr const char* kReplacement = "\xEF\xBF\xBD";

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// What a reply shape leaves the client with.
enum class Outcome {
  Normal,      // the reply as sent
  Failed,      // the request failed: no reply
  Unreadable,  // a body arrived that is not a readable reply
  Mangled,     // a readable reply with bytes the code page does not define in one of its texts
};

struct ShapeCase {
  const char* name;
  Outcome outcome;
  // The reply for a stage whose ordinary body is given; mangled is that body with an undefined byte in a text.
  std::function<HostileServer::Reply(const std::string& body, const std::string& mangled)> make;
};

const std::vector<ShapeCase>& shapes() {
  using R = HostileServer::Reply;
  static const std::vector<ShapeCase> cases = {
      {"normal", Outcome::Normal,
       [](auto& b, auto&) {
         return R{Shape::Normal, b};
       }},
      {"longer than said", Outcome::Normal,
       [](auto& b, auto&) {
         return R{Shape::LongerThanSaid, b + b};
       }},
      {"truncated", Outcome::Failed,
       [](auto& b, auto&) {
         return R{Shape::Truncated, b};
       }},
      {"stall", Outcome::Failed,
       [](auto& b, auto&) {
         return R{Shape::Stall, b};
       }},
      {"drip", Outcome::Failed,
       [](auto& b, auto&) {
         return R{Shape::Drip, b, 200, 100};
       }},
      {"huge length", Outcome::Failed,
       [](auto& b, auto&) {
         return R{Shape::HugeLength, b};
       }},
      {"endless", Outcome::Failed,
       [](auto& b, auto&) {
         return R{Shape::Endless, b};
       }},
      {"close at once", Outcome::Failed,
       [](auto& b, auto&) {
         return R{Shape::CloseAtOnce, b};
       }},
      {"not http", Outcome::Failed,
       [](auto& b, auto&) {
         return R{Shape::NotHttp, b};
       }},
      {"error status", Outcome::Failed,
       [](auto& b, auto&) {
         return R{Shape::Normal, b, 500};
       }},
      {"nested 100000 deep", Outcome::Unreadable,
       [](auto&, auto&) {
         return R{Shape::Normal, HostileServer::deeplyNested("id", 100000)};
       }},
      {"nul bytes", Outcome::Unreadable,
       [](auto& b, auto&) {
         return R{Shape::Normal, std::string("\0\0", 2) + b};
       }},
      {"undefined gbk bytes", Outcome::Mangled,
       [](auto&, auto& m) {
         return R{Shape::Normal, m};
       }},
  };
  return cases;
}

// A whole login against a server that answers every request ordinarily, except one stage that answers in the
// shape under test. GETs have a 1000 ms read time-out and 1500 ms in all; POSTs their read time-out plus 500 ms.
class HostileLogin : public ::testing::Test {
 protected:
  HostileServer server;
  std::string deadHost;
  std::unique_ptr<CurlHttpClient> curl;
  std::unique_ptr<test::ClientHarness> h;

  void SetUp() override {
    HostileServer dead;
    deadHost = dead.hostPort();
    dead.stop();
  }

  std::string bootstrap(const std::string& peer) const {
    const std::string hp = server.hostPort();
    return R"({"userpeerip":")" + peer +
           R"(","localiprange":"1","domainnameip":"127.0.0.9","netversion":"2.1.12",)"
           R"("netversionid":"1","reckontype":"1","remindonoff":"1","webdomainname":")" +
           hp + R"(","web2domainname":")" + hp + R"(","sysdomainname":")" + hp + R"(","sys2domainname":")" + hp +
           R"(","ipdomainname":")" + hp + R"(","ipqueryonoff":"1","wapdomainname":")" + hp + R"(","sysdomainname2":")" +
           deadHost +
           R"(","autoiponoff":"1","aiareaindex":1,"gfareaindex":2,"autogameonoff":"1","downwebsite":"",)"
           R"("gamewebpre":"","gamewebpage":"","gamewebpage2":""})";
  }
  static std::string user(const std::string& remain) {
    return R"({"id":"1","expire":"0","useup":"0","realnamevalue":"2","remainstr":")" + remain + R"("})";
  }
  static std::string lines(const std::string& name) { return "[East]\r\n" + name + "=abc,1,x,K1,East,Z\r\n"; }
  static std::string routes(const std::string& game) {
    return R"({"id":"1","inistr":"[gameinfo]\r\nname=)" + game + R"(\r\n[routeinfo]\r\nr1=10.1.0.0|255.255.0.0"})";
  }
  std::string domainCheck(const std::string& id) const {
    return R"({"id":")" + id + R"(","webdomainname":"banner.test","sysdomainname":")" + server.hostPort() + "\"}";
  }

  void serveNormally() {
    server.on(kDomainPath, {Shape::Normal, domainCheck("1")});
    server.on(kBootPath, {Shape::Normal, bootstrap("203.0.113.7")});
    server.on(kBackupPath, {Shape::Normal, bootstrap("203.0.113.8")});
    server.on(kUserPath, {Shape::Normal, user("30")});
    server.on(kLinesPath, {Shape::Normal, lines("line1")});
    server.on(kRoutesPath, {Shape::Normal, routes("game1")});
  }

  // A fresh client world talking to the server.
  void freshClient() {
    TransportLimits limits;
    limits.getReadTimeoutMs = 1000;
    limits.getDeadlineMs = 1500;
    limits.postDeadlineMarginMs = 500;
    curl = std::make_unique<CurlHttpClient>(CodePage("GBK"), limits);
    h = std::make_unique<test::ClientHarness>();
    h->http = curl.get();
    h->hosts.seedHost = server.hostPort();
    h->hosts.backupSeedHost = server.hostPort();
    h->rebuild();
  }

  // Shows the login window, logs in; the time both took.
  long long login(LoginView* seen = nullptr) {
    const auto start = Clock::now();
    LoginWindow w(*h->services, *h->main);
    w.FormShow();
    w.view.edt_user.text = "demo";
    w.view.edt_pass.text = "demo123";
    w.view.myagree.checked = true;
    w.btn_loginClick();
    if (seen) *seen = w.view;
    return msSince(start);
  }
};

TEST_F(HostileLogin, DomainCheck) {
  for (const auto& c : shapes()) {
    SCOPED_TRACE(c.name);
    serveNormally();
    server.on(kDomainPath, c.make(domainCheck("1"), domainCheck("1\xFF")));
    freshClient();
    LoginView seen;
    EXPECT_LT(login(&seen), 2000 + 500 + 1500);
    // the login goes on whatever the domain check gave; the banner shows on the seed host without an answer
    EXPECT_TRUE(h->ctx.loggedIn);
    EXPECT_TRUE(h->prompts.shown.empty());
    const bool answered = c.outcome == Outcome::Normal || c.outcome == Outcome::Mangled;
    EXPECT_EQ(seen.wb1.url, "http://" + (answered ? std::string("banner.test") : server.hostPort()) +
                                "/api/pc/ztnetclient2112/top.htm");
  }
}

TEST_F(HostileLogin, Bootstrap) {
  for (const auto& c : shapes()) {
    SCOPED_TRACE(c.name);
    serveNormally();
    server.on(kBootPath, c.make(bootstrap("203.0.113.7"), bootstrap("203.0.113.\xFF")));
    server.on(kBackupPath, c.make(bootstrap("203.0.113.7"), bootstrap("203.0.113.\xFF")));
    freshClient();
    const int backupRequests = server.requests(kBackupPath);
    EXPECT_LT(login(), 2 * 1500 + 1500);
    switch (c.outcome) {
      case Outcome::Failed:
        // both bootstraps failed: the busy message, no login
        EXPECT_EQ(h->prompts.texts(), std::vector<std::string>{kBusy});
        EXPECT_FALSE(h->ctx.loggedIn);
        break;
      case Outcome::Unreadable:
        // an unreadable reply is ignored: the login goes on with the seed host
        EXPECT_TRUE(h->ctx.loggedIn);
        EXPECT_EQ(h->main->view.localiplabel.text, "本地IP为：");
        EXPECT_EQ(server.requests(kBackupPath), backupRequests);
        break;
      case Outcome::Normal:
        EXPECT_TRUE(h->ctx.loggedIn);
        EXPECT_EQ(h->main->view.localiplabel.text, "本地IP为：203.0.113.7");
        break;
      case Outcome::Mangled:
        EXPECT_TRUE(h->ctx.loggedIn);
        EXPECT_EQ(h->main->view.localiplabel.text, std::string("本地IP为：203.0.113.") + kReplacement);
        break;
    }
  }
}

TEST_F(HostileLogin, UserCheck) {
  for (const auto& c : shapes()) {
    SCOPED_TRACE(c.name);
    serveNormally();
    server.on(kUserPath, c.make(user("30"), user("3\xFF")));
    freshClient();
    const int userRequests = server.requests(kUserPath);
    EXPECT_LT(login(), 2000 + 500 + 1500);
    switch (c.outcome) {
      case Outcome::Failed:
        // repeated once on sysdomainname2 (a closed port here), then the busy message
        EXPECT_EQ(h->prompts.texts(), std::vector<std::string>{kBusy});
        EXPECT_FALSE(h->ctx.loggedIn);
        EXPECT_EQ(server.requests(kUserPath), userRequests + 1);
        break;
      case Outcome::Unreadable:
        // the verdict comes from the user check's own reply: an unreadable one is a refusal
        EXPECT_EQ(h->prompts.texts(), std::vector<std::string>{"用户名或密码错误"});
        EXPECT_FALSE(h->ctx.loggedIn);
        break;
      case Outcome::Normal:
        EXPECT_TRUE(h->ctx.loggedIn);
        EXPECT_EQ(h->main->view.usertimelabel.text, "30");
        break;
      case Outcome::Mangled:
        EXPECT_TRUE(h->ctx.loggedIn);
        EXPECT_EQ(h->main->view.usertimelabel.text, std::string("3") + kReplacement);
        break;
    }
  }
}

TEST_F(HostileLogin, LineList) {
  for (const auto& c : shapes()) {
    SCOPED_TRACE(c.name);
    serveNormally();
    server.on(kLinesPath, c.make(lines("line1"), lines("line\xFF")));
    freshClient();
    EXPECT_LT(login(), 1500 + 1500);
    // the catalogue is whatever text arrived, the empty text when nothing did; no message either way
    EXPECT_TRUE(h->ctx.loggedIn);
    EXPECT_TRUE(h->prompts.shown.empty());
    switch (c.outcome) {
      case Outcome::Failed:
        EXPECT_EQ(h->main->lineListText, "");
        break;
      case Outcome::Unreadable:
        EXPECT_NE(h->main->lineListText, "");
        break;
      case Outcome::Normal:
        EXPECT_EQ(h->main->lineListText, lines("line1"));
        break;
      case Outcome::Mangled:
        EXPECT_EQ(h->main->lineListText, lines(std::string("line") + kReplacement));
        break;
    }
  }
}

TEST_F(HostileLogin, GameRouteList) {
  for (const auto& c : shapes()) {
    SCOPED_TRACE(c.name);
    serveNormally();
    server.on(kRoutesPath, c.make(routes("game1"), routes("game\xFF")));
    freshClient();
    login();
    ASSERT_TRUE(h->ctx.loggedIn);
    GameRouteList games(h->ctx, h->loop, *curl, h->hosts, h->workers);
    const auto start = Clock::now();
    ASSERT_TRUE(games.FetchGameRoutes());
    h->loop.processPending();
    EXPECT_LT(msSince(start), 2000 + 500 + 1000);
    const GameRouteState& s = games.state();
    if (c.outcome == Outcome::Normal || c.outcome == Outcome::Mangled) {
      EXPECT_TRUE(s.ready);
      ASSERT_TRUE(s.list);
      EXPECT_EQ(s.name, c.outcome == Outcome::Normal ? "game1" : std::string("game") + kReplacement);
      EXPECT_EQ(s.list->entries("routeinfo").size(), 1u);
    } else {
      // nothing understood: not ready, no list, and no error reported by the service either
      EXPECT_FALSE(s.ready);
      EXPECT_FALSE(s.list);
      EXPECT_EQ(s.errorState, "1");
    }
  }
}

}  // namespace
}  // namespace varonel
