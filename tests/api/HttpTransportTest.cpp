/*
 * Checks what CurlHttpClient puts on the wire, using a fixture server that records each request.
 * It covers the POST's protocol version, headers and encoded body, and the GET's user agent,
 * redirect and GBK decoding. It also checks what failures return and how PostWithBackupHost
 * retries on the second system domain.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "client/api/CurlHttpClient.h"
#include "client/api/ServiceCalls.h"
#include "tests/support/HttpFixture.h"

namespace varonel {
namespace {

using test::HttpFixture;

TEST(HttpPost, SendsHttp10WithTheThreeHeadersAndTheEncodedBody) {
  HttpFixture server;
  server.on("/p", HttpFixture::Reply{200, "ok", {}, false});
  CurlHttpClient http;
  // The '&' in the first value and the extra '=' in the second are percent-encoded, and the last
  // value goes out as UTF-8 percent escapes.
  HttpReply r = http.postForm(server.url("/p"), {"UserID=a b&c", "Upassword=x=y", "name=张"}, 2000);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.body, "ok");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  const auto& q = reqs[0];
  EXPECT_EQ(q.requestLine, "POST /p HTTP/1.0");
  EXPECT_EQ(q.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(q.header("Accept"), "text/html, */*");
  EXPECT_EQ(q.header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
  // The Expect header must be absent or empty.
  EXPECT_EQ(q.header("Expect"), "");
  EXPECT_EQ(q.body, "UserID=a%20b%26c&Upassword=x%3Dy&name=%E5%BC%A0");
}

TEST(HttpPost, SingleFieldIsSentAlone) {
  HttpFixture server;
  server.on("/d", HttpFixture::Reply{200, "{}", {}, false});
  CurlHttpClient http;
  EXPECT_TRUE(http.postForm(server.url("/d"), {"checkcode=415297"}, 2000).ok);
  EXPECT_EQ(server.requests().at(0).body, "checkcode=415297");
}

TEST(HttpPost, SilentServerFailsAfterTheReadTimeout) {
  HttpFixture server;
  server.on("/slow", HttpFixture::Reply{200, "", {}, true});
  CurlHttpClient http;
  const auto start = std::chrono::steady_clock::now();
  // The third argument is the read time-out: a server that never answers makes the POST fail no
  // sooner than 400 ms, with an empty body.
  HttpReply r = http.postForm(server.url("/slow"), {"a=1"}, 400);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "");
  EXPECT_GE(ms, 400);
  EXPECT_LT(ms, 5000);
}

TEST(HttpPost, ErrorStatusIsAFailure) {
  HttpFixture server;
  server.on("/e", HttpFixture::Reply{500, "oops", {}, false});
  CurlHttpClient http;
  HttpReply r = http.postForm(server.url("/e"), {"a=1"}, 2000);
  // A 500 status is a failure that keeps the status but drops the body.
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "");
}

TEST(HttpGet, SendsItsUserAgentFollowsRedirectsAndDecodesGbk) {
  HttpFixture server;
  server.on("/old", HttpFixture::Reply{302, "", {{"Location", "/new?x=1"}}, false});
  server.on("/new", HttpFixture::Reply{200, "\xD5\xFD\xD4\xDA", {}, false});
  CurlHttpClient http;
  EXPECT_EQ(http.getText(server.url("/old")), "正在");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].header("User-Agent"), "iisuser_class");
  // The second request goes to the Location target, query included.
  EXPECT_EQ(reqs[1].target, "/new?x=1");
}

TEST(HttpGet, FailuresGiveTheEmptyText) {
  HttpFixture server;
  server.on("/e", HttpFixture::Reply{404, "missing", {}, false});
  server.on("/slow", HttpFixture::Reply{200, "", {}, true});
  CurlHttpClient http(CodePage("GBK"), 300);
  // getText turns each kind of failure into the empty text: an error status, a silent server, a
  // closed port and a URL without a host.
  EXPECT_EQ(http.getText(server.url("/e")), "");
  EXPECT_EQ(http.getText(server.url("/slow")), "");
  const int closedPort = server.port();
  server.stop();
  EXPECT_EQ(http.getText("http://127.0.0.1:" + std::to_string(closedPort) + "/x"), "");
  EXPECT_EQ(http.getText("http:///no-host"), "");
}

TEST(BackupHost, RepeatsOnSysdomainname2AndKeepsItWhenItAnswers) {
  HttpFixture good;
  good.on("/api/pc/int/usercheckztnet2112.php", HttpFixture::Reply{200, R"({"id":"1"})", {}, false});
  HttpFixture dead;
  const std::string deadHost = dead.hostPort();
  // Stopped after taking its address, so deadHost names a port nothing listens on.
  dead.stop();

  CurlHttpClient http;
  ServerDomains d;
  d.sysdomainname = deadHost;
  d.sysdomainname2 = good.hostPort();
  // The user check first goes to the dead sysdomainname and is then repeated on sysdomainname2.
  // Because the second host answered, d.sysdomainname is set to it.
  HttpReply r = PostWithBackupHost(http, d, HostConfig::builtIn(), Endpoint::UserCheck, {"demo", "pw", "862ea"});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.body, R"({"id":"1"})");
  EXPECT_EQ(d.sysdomainname, good.hostPort());
  EXPECT_EQ(good.requests().at(0).body, "UserID=demo&Upassword=pw&checkcode=862ea");
}

TEST(BackupHost, BothFailingLeavesTheDomainsAlone) {
  HttpFixture a, b;
  a.on("/api/pc/int/datecheckztnet2112.php", HttpFixture::Reply{500, "", {}, false});
  b.on("/api/pc/int/datecheckztnet2112.php", HttpFixture::Reply{500, "", {}, false});
  CurlHttpClient http;
  ServerDomains d;
  d.sysdomainname = a.hostPort();
  d.sysdomainname2 = b.hostPort();
  // Both hosts answer 500: the call fails, each host is asked exactly once, and sysdomainname
  // stays as it was.
  EXPECT_FALSE(PostWithBackupHost(http, d, HostConfig::builtIn(), Endpoint::AccountDateCheck, {"demo", "pw"}).ok);
  EXPECT_EQ(d.sysdomainname, a.hostPort());
  EXPECT_EQ(a.requests().size(), 1u);
  EXPECT_EQ(b.requests().size(), 1u);
}

}  // namespace
}  // namespace varonel
