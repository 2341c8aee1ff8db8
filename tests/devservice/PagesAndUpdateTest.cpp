/*
 * Tests of the HTML pages, the game list pages and the update endpoints, fetched mostly with
 * getUrl on the main port. Account pages take UserName and secstr in that order, with secstr set
 * to the account check code; a wrong secstr gives an error page with a refusal, and swapped
 * parameters give 400. The real-name test follows the page's own link and then sees the changed
 * state through the user check. The update test compares the description JSON and serves the
 * listed file byte for byte over raw GET and HEAD.
 */
#include <gtest/gtest.h>

#include "client/api/Url.h"
#include "tests/devservice/ServiceFixture.h"

namespace varonel {
namespace {

using test::ServiceFixture;

class PagesAndUpdate : public ServiceFixture {};

TEST_F(PagesAndUpdate, EveryPageAnswers) {
  const std::string code = codes("demo", "").accountCheckCode;
  // secstr carries the account check code, the same code the login endpoints take.
  const std::string q = "?UserName=demo&secstr=" + code;
  const std::pair<std::string, std::string> pages[] = {
      {"/api/pc/ztnetclient2112/top.htm", "Varonel加速器"},
      {"/api/pc/ztnetclient2112/maintop.htm", "欢迎使用"},
      {"/api/pc/ztnetclient2112/service.htm", "<h3>用户协议</h3>"},
      {"/api/pc/ztnetclient2112/privacy.htm", "<h3>隐私政策</h3>"},
      {"/api/pc/ztnetclient2112/renew.htm", "<h3>续费服务协议</h3>"},
      {"/api/pc/ztnetpc/reckon_wap_appztnet.php" + q, "<li>季卡 90天 79.9元</li>"},
      {"/api/pc/ztnetpc/realname_wap_appztnet.php" + q, "<p id=\"realname\">已认证</p>"},
      {"/api/pc/ztnetpc/reckonlog_wap_appztnet.php" + q, "<ul id=\"log\">"},
      {"/api/pc/ztnetpc/userinfo_wap_appztnet.php" + q, "<p id=\"remain\">到期时间: 2099-12-31</p>"},
      {"/api/pc/ztnetclient2112/gamepre.htm", "正在加载游戏页面"},
      {"/api/pc/ztnetclient2112/game.php?userid=demo&checkcode=" + code,
       "<input type=\"hidden\" id=\"vrcheck\" value=\"2022\">"},
      {"/api/pc/ztnetclient2112/game2.php?userid=demo&checkcode=" + code, "id=\"vrcheck\" value=\"2022\""},
      {"/", "Varonel 帐户中心"},
      {"/download.htm", "2.1.13"},
      {"/help.htm", "启动加速"},
  };
  // Each page is matched on one marker substring, and no refusal may be recorded for it.
  for (const auto& [path, text] : pages) {
    HttpReply r = getUrl(path);
    EXPECT_TRUE(r.ok) << path;
    EXPECT_NE(r.body.find(text), std::string::npos) << path << "\n" << r.body;
    EXPECT_EQ(last().refusal, "") << path;
  }
}

TEST_F(PagesAndUpdate, AccountPagesRefuseAWrongSecstr) {
  HttpReply r = getUrl("/api/pc/ztnetpc/userinfo_wap_appztnet.php?UserName=demo&secstr=00000");
  EXPECT_NE(r.body.find("参数错误"), std::string::npos);
  EXPECT_EQ(last().refusal, "wrong secstr \"00000\" for \"demo\"");
  r = getUrl("/api/pc/ztnetclient2112/game.php?userid=demo&checkcode=00000");
  EXPECT_EQ(r.body.find("vrcheck"), std::string::npos);
  // The same values with the parameters swapped get 400, so parameter order is part of the check.
  r = getUrl("/api/pc/ztnetpc/userinfo_wap_appztnet.php?secstr=00000&UserName=demo");
  EXPECT_EQ(r.status, 400);
}

TEST_F(PagesAndUpdate, RealNamePageVerifiesTheAccount) {
  const std::string code = codes("unverified", "").accountCheckCode;
  HttpReply r = getUrl("/api/pc/ztnetpc/realname_wap_appztnet.php?UserName=unverified&secstr=" + code);
  const std::string link =
      "http://" + service().hostPort() + "/api/pc/ztnetpc/realname_done.php?UserName=unverified&amp;secstr=" + code;
  ASSERT_NE(r.body.find(link), std::string::npos) << r.body;
  // Fetching the done URL verifies the account, so the user check now reports realnamevalue "2"
  // where it reported "1" before.
  getUrl("/api/pc/ztnetpc/realname_done.php?UserName=unverified&secstr=" + code);
  EXPECT_NE(post(Endpoint::UserCheck, {"unverified", "unverified123", code}).body.find("\"realnamevalue\":\"2\""),
            std::string::npos);
}

TEST_F(PagesAndUpdate, GamePagesLinkToGameChoiceUrls) {
  const std::string self = service().hostPort();
  // The game API pages are fetched by full URL; the hot list must link game 101 but not 103, while
  // the full list links both.
  const std::string hot = m_http.get("http://" + self + "/sysadmin/gameapi/hotvr2180.php").body;
  const std::string all = m_http.get("http://" + self + "/sysadmin/gameapi/gamelistvr2180.php").body;
  // The choice URL carries the game's details after '#', so only WebGameJqId reaches the server,
  // as the bare fetch at the end confirms.
  const std::string lol =
      "http://" + self + "/sysadmin/gameapi/choose.php?WebGameJqId=101#id=101#name=英雄联盟#area=电信一区#class=MOBA";
  const std::string wow = "http://" + self + "/sysadmin/gameapi/choose.php?WebGameJqId=103#id=103#name=魔兽世界";
  EXPECT_NE(hot.find("href=\"" + lol + "\""), std::string::npos) << hot;
  EXPECT_EQ(hot.find(wow), std::string::npos);
  EXPECT_NE(all.find(lol), std::string::npos);
  EXPECT_NE(all.find(wow), std::string::npos);
  EXPECT_TRUE(m_http.get("http://" + self + "/sysadmin/gameapi/choose.php?WebGameJqId=101").ok);
}

TEST_F(PagesAndUpdate, UpdateDescriptionAndItsFiles) {
  const std::string self = service().hostPort();
  // The description is given only when the two posted values are equal; "aa" and "bb" give the
  // error object.
  HttpReply r = post(Endpoint::UpdateDescription, {"aa", "aa"});
  EXPECT_EQ(r.body,
            R"({"id":"1","data":[{"filename":"changelog.txt","fileurl":"http://)" + self +
                R"(/update/file.php?name=changelog.txt"}],"updateset":"1","data2":[{"info":"1. 修复断线重拨的问题"},)"
                R"({"info":"2. 新增香港线路"}],"netversion":"2.1.13","mainfile":"dravik","forceupdate":"0"})");
  // The fileurl in the description points at the service's own host, and the file it names is
  // fetched next.
  EXPECT_EQ(post(Endpoint::UpdateDescription, {"aa", "bb"}).body, R"({"msg":"error"})");

  const std::string content = "2.1.13\n- 修复断线重拨的问题\n- 新增香港线路\n";
  // A raw HTTP/1.0 exchange is used so the body is compared as exact bytes.
  auto raw = test::RawExchange(service().port(), "GET /update/file.php?name=changelog.txt HTTP/1.0\r\n\r\n");
  EXPECT_EQ(raw.status, 200);
  EXPECT_EQ(raw.body, content) << "files are served byte for byte";
  raw = test::RawExchange(service().port(), "HEAD /update/file.php?name=changelog.txt HTTP/1.0\r\n\r\n");
  EXPECT_EQ(raw.status, 200);
  // HEAD reports the same Content-Length as the GET body and sends no body.
  EXPECT_NE(raw.head.find("Content-Length: " + std::to_string(content.size())), std::string::npos) << raw.head;
  EXPECT_EQ(raw.body, "");
  // A name not in the description's file list, even the mainfile, gives 404.
  EXPECT_EQ(getUrl("/update/file.php?name=dravik").status, 404);
}

}  // namespace
}  // namespace varonel
