/*
 * Tests of the login endpoints: the domain check, the bootstrap on the main and backup ports, the
 * user check and the account refresh, plus a raw exchange that inspects the reply's code page.
 * Requests go through the fixture with check codes from ComputeCheckCodes, and last() reports the
 * endpoint name, port, status and refusal reason the service recorded. The bootstrap tests parse
 * the JSON for member values but check member order on the raw text. Another test restarts the
 * service with changed data to show how null members and per-account overrides shape the
 * bootstrap.
 */
#include <gtest/gtest.h>

#include "client/api/Json.h"
#include "devservice/AccountReplies.h"
#include "tests/devservice/ServiceFixture.h"

namespace varonel {
namespace {

using test::ServiceFixture;

class LoginEndpoints : public ServiceFixture {};

TEST_F(LoginEndpoints, DomainCheckHandsOutTheServiceItself) {
  HttpReply r = post(Endpoint::DomainCheck, {"415297"});
  ASSERT_TRUE(r.ok);
  // A right code points both domains at the service's own host and port, so every later call from
  // the client comes back to it.
  EXPECT_EQ(r.body, R"({"id":"1","webdomainname":")" + service().hostPort() + R"(","sysdomainname":")" +
                        service().hostPort() + R"("})");
  EXPECT_EQ(last().endpoint, "domain check");
  EXPECT_EQ(last().port, service().port());
  EXPECT_EQ(last().refusal, "");

  r = post(Endpoint::DomainCheck, {"415298"});
  EXPECT_TRUE(r.ok);
  // A wrong code still answers with HTTP success; only the id of 0 and the recorded refusal show
  // the failure.
  EXPECT_EQ(r.body, R"({"id":"0"})");
  EXPECT_EQ(last().refusal, "wrong domain check code \"415298\"");
}

TEST_F(LoginEndpoints, BootstrapCarriesEveryMemberInTableOrder) {
  const std::string body = get(Endpoint::Bootstrap, {"demo", codes("demo", "").accountCheckCode});
  auto json = ReadJsonObject(body);
  ASSERT_TRUE(json) << body;
  std::vector<std::string> keys;
  for (const auto& [key, value] : json->raw().items())
    keys.push_back(key);
  // nlohmann::json sorts keys, so the order is checked on the text.
  std::size_t at = 0;
  const auto table = DemoData::defaultBootstrap();
  for (const auto& [key, value] : table.items()) {
    // Searching for the quoted key followed by a colon matches the member name and not the same
    // word inside a value.
    const auto pos = body.find("\"" + key + "\":");
    ASSERT_NE(pos, std::string::npos) << key;
    // Positions must strictly increase in the order of the default table; the +1 lets the first
    // comparison against 0 pass. For example, keys at 1 and 20 set at to 2, then require 21 > 2.
    EXPECT_GT(pos + 1, at) << key << " out of order";
    at = pos + 1;
  }
  // 36 members in all, counted from the parsed object.
  EXPECT_EQ(keys.size(), 36u);
  const std::string self = service().hostPort();
  EXPECT_EQ(*json->text("userpeerip"), "127.0.0.1");
  for (const char* d :
       {"webdomainname", "web2domainname", "sysdomainname", "sys2domainname", "ipdomainname", "wapdomainname"}) {
    // All six domain members name the main host and port, while sysdomainname2 below names the
    // backup one.
    EXPECT_EQ(*json->text(d), self) << d;
  }
  EXPECT_EQ(*json->text("sysdomainname2"), service().backupHostPort());
  EXPECT_EQ(*json->integer("gfareaindex"), 0);
  // aiareaindex is only checked to be a number, not for a value.
  EXPECT_TRUE(json->raw().at("aiareaindex").is_number());
  EXPECT_EQ(*json->text("gamewebpage"), "http://" + self + "/api/pc/ztnetclient2112/game.php");
  EXPECT_EQ(*json->text("netversion"), "2.1.12");
  EXPECT_EQ(*json->text("advset"), "2");
}

TEST_F(LoginEndpoints, BackupBootstrapAnswersOnTheBackupPort) {
  const std::string body = get(Endpoint::BackupBootstrap, {"demo", codes("demo", "").accountCheckCode});
  EXPECT_NE(body.find("\"sysdomainname2\":\"" + service().backupHostPort() + "\""), std::string::npos) << body;
  // The backup bootstrap is served on the backup port and recorded under its own endpoint name.
  EXPECT_EQ(last().port, service().backupPort());
  EXPECT_EQ(last().endpoint, "backup bootstrap");
}

TEST_F(LoginEndpoints, BootstrapWithAWrongCodeIsEmpty) {
  // A wrong check code gives an empty body with status 200, so only the refusal tells it apart.
  EXPECT_EQ(get(Endpoint::Bootstrap, {"demo", "00000"}), "");
  EXPECT_EQ(last().status, 200);
  EXPECT_EQ(last().refusal, "wrong check code \"00000\" for \"demo\"");
}

TEST_F(LoginEndpoints, BootstrapLeavesOutNullMembersAndTakesAccountOverrides) {
  DemoData d = test::DemoFileData();
  d.bootstrap["netversion"] = nullptr;
  d.accounts[0].bootstrap["netversionid"] = "3";
  d.accounts[0].bootstrap["leftbtn3url"] = nullptr;
  // startWith stops the running service and starts one with this data: a null in the shared table
  // drops the member for all accounts, and an account entry replaces a value or drops a member for
  // that account only.
  startWith(d);
  const std::string demo = get(Endpoint::Bootstrap, {"demo", codes("demo", "").accountCheckCode});
  EXPECT_EQ(demo.find("\"netversion\""), std::string::npos);
  EXPECT_NE(demo.find("\"netversionid\":\"3\""), std::string::npos);
  EXPECT_EQ(demo.find("leftbtn3url"), std::string::npos);
  const std::string other = get(Endpoint::Bootstrap, {"nogame", codes("nogame", "").accountCheckCode});
  // Other accounts keep the default netversionid "1" and the member that the demo account dropped.
  EXPECT_NE(other.find("\"netversionid\":\"1\""), std::string::npos);
  EXPECT_NE(other.find("leftbtn3url"), std::string::npos);
}

TEST_F(LoginEndpoints, UserCheckReportsEachAccountState) {
  struct Case {
    const char* user;
    const char* password;
    const char* reply;
  };
  // Each account state shows in one field: expired sets expire and remainstr, usedup sets useup,
  // unverified sets realnamevalue to 1, overlimit sets exceedsim, shutdown sets delrequestvalue to
  // 2, and suspended sets statusvalue to 2.
  const Case cases[] = {
      {"demo", "demo123",
       R"({"id":"1","expire":"0","useup":"0","realnamevalue":"2","remainstr":"到期时间: 2099-12-31","statusvalue":"1","delrequestvalue":"1","exceedsim":"0"})"},
      {"expired", "expired123",
       R"({"id":"1","expire":"1","useup":"0","realnamevalue":"2","remainstr":"已过期","statusvalue":"1","delrequestvalue":"1","exceedsim":"0"})"},
      {"usedup", "usedup123",
       R"({"id":"1","expire":"0","useup":"1","realnamevalue":"2","remainstr":"剩余时间: 0分钟","statusvalue":"1","delrequestvalue":"1","exceedsim":"0"})"},
      {"unverified", "unverified123",
       R"({"id":"1","expire":"0","useup":"0","realnamevalue":"1","remainstr":"到期时间: 2099-12-31","statusvalue":"1","delrequestvalue":"1","exceedsim":"0"})"},
      {"overlimit", "overlimit123",
       R"({"id":"1","expire":"0","useup":"0","realnamevalue":"2","remainstr":"到期时间: 2099-12-31","statusvalue":"1","delrequestvalue":"1","exceedsim":"1"})"},
      {"shutdown", "shutdown123",
       R"({"id":"1","expire":"0","useup":"0","realnamevalue":"2","remainstr":"到期时间: 2099-12-31","statusvalue":"1","delrequestvalue":"2","exceedsim":"0"})"},
      {"suspended", "suspended123",
       R"({"id":"1","expire":"0","useup":"0","realnamevalue":"2","remainstr":"到期时间: 2099-12-31","statusvalue":"2","delrequestvalue":"1","exceedsim":"0"})"},
  };
  for (const auto& c : cases) {
    HttpReply r = post(Endpoint::UserCheck, {c.user, c.password, codes(c.user, "").accountCheckCode});
    ASSERT_TRUE(r.ok) << c.user;
    EXPECT_EQ(r.body, c.reply) << c.user;
  }
}

TEST_F(LoginEndpoints, UserCheckRefusesWrongNamesPasswordsAndCodes) {
  // Every refusal gets this same short body; only the recorded reason differs, and "Demo" shows
  // that user names are matched with case.
  const std::string no = R"({"id":"0","expire":"0","useup":"0","realnamevalue":"1","remainstr":""})";
  const std::tuple<const char*, const char*, std::string, const char*> cases[] = {
      {"demo", "wrong", codes("demo", "").accountCheckCode, "wrong password for \"demo\""},
      {"nobody", "demo123", codes("nobody", "").accountCheckCode, "unknown user \"nobody\""},
      {"demo", "demo123", "abcde", "wrong check code \"abcde\" for \"demo\""},
      {"Demo", "demo123", codes("Demo", "").accountCheckCode, "unknown user \"Demo\""},
  };
  for (const auto& [user, password, code, why] : cases) {
    HttpReply r = post(Endpoint::UserCheck, {user, password, code});
    EXPECT_EQ(r.body, no) << user;
    EXPECT_EQ(last().refusal, why);
  }
}

TEST_F(LoginEndpoints, AccountRefreshHasNoExceedsim) {
  HttpReply r = post(Endpoint::AccountRefresh, {"shutdown", "shutdown123", codes("shutdown", "").accountCheckCode});
  // The refresh reply is the user check reply without exceedsim, and a wrong password gives the
  // same short refusal body.
  EXPECT_EQ(
      r.body,
      R"({"id":"1","expire":"0","useup":"0","realnamevalue":"2","remainstr":"到期时间: 2099-12-31","statusvalue":"1","delrequestvalue":"2"})");
  r = post(Endpoint::AccountRefresh, {"shutdown", "shutdown124", codes("shutdown", "").accountCheckCode});
  EXPECT_EQ(r.body, R"({"id":"0","expire":"0","useup":"0","realnamevalue":"1","remainstr":""})");
}

TEST_F(LoginEndpoints, RepliesLeaveInTheCodePage) {
  const std::string body = "UserID=demo&Upassword=demo123&checkcode=" + codes("demo", "").accountCheckCode;
  // The raw exchange skips the client transport's decoding, so the body can be checked for GBK
  // bytes: the encoded text is found, the UTF-8 text is not, and the header declares charset=GBK.
  auto raw = test::RawExchange(service().port(), test::IndyPost("/api/pc/int/usercheckztnet2112.php", body));
  EXPECT_EQ(raw.status, 200);
  EXPECT_NE(raw.body.find(CodePage("GBK").encode("到期时间")), std::string::npos);
  EXPECT_EQ(raw.body.find("到期时间"), std::string::npos);
  EXPECT_NE(raw.head.find("charset=GBK"), std::string::npos);
}

}  // namespace
}  // namespace varonel
