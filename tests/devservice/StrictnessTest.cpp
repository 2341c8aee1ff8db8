/*
 * Tests of the service's strict request checks, using raw requests built by hand. Each case
 * changes one detail of a well-formed user check, bootstrap or line list request and expects a
 * given status, a body made of the refusal reason plus a newline, and the same reason in last().
 * The unchanged request is then shown to pass, with its recorded method, version, path, body,
 * headers and arrival time, and so are requests made by the client's own transport.
 */
#include <gtest/gtest.h>

#include "tests/devservice/ServiceFixture.h"

namespace varonel {
namespace {

using test::IndyPost;
using test::RawExchange;
using test::ServiceFixture;

class Strictness : public ServiceFixture {};

const char* kUserCheck = "/api/pc/int/usercheckztnet2112.php";

// Replaces the first occurrence only; if from is absent, find gives npos and replace throws
// std::out_of_range.
std::string withHeader(std::string request, const std::string& from, const std::string& to) {
  const auto at = request.find(from);
  return request.replace(at, from.size(), to);
}

TEST_F(Strictness, MalformedRequestsAreRefusedWithTheReason) {
  const std::string code = codes("demo", "").accountCheckCode;
  const std::string good = "UserID=demo&Upassword=demo123&checkcode=" + code;
  const std::string bootstrap = "/api/pc/int/mainnetcheckztnet2112.php?UserID=demo&checkcode=" + code;
  struct Case {
    std::string name, request;
    int status;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"get instead of post", "GET " + std::string(kUserCheck) + " HTTP/1.0\r\nUser-Agent: iisuser_class\r\n\r\n", 405,
       "method GET not allowed: the user check takes a form POST"},
      {"http 1.1", withHeader(IndyPost(kUserCheck, good), "HTTP/1.0", "HTTP/1.1\r\nConnection: close"), 400,
       "the user check is posted over HTTP/1.0, got HTTP/1.1"},
      {"content type", withHeader(IndyPost(kUserCheck, good), "x-www-form-urlencoded", "json"), 400,
       "header Content-Type must be \"application/x-www-form-urlencoded\", got \"application/json\""},
      {"accept", withHeader(IndyPost(kUserCheck, good), "Accept: text/html, */*\r\n", ""), 400,
       "header Accept must be \"text/html, */*\", got \"\""},
      {"user agent", withHeader(IndyPost(kUserCheck, good), "Indy Library", "curl"), 400,
       "header User-Agent must be \"Mozilla/3.0 (compatible; Indy Library)\", got \"Mozilla/3.0 (compatible; curl)\""},
      {"field order", IndyPost(kUserCheck, "Upassword=demo123&UserID=demo&checkcode=" + code), 400,
       "form body field 1 must be \"UserID\", got \"Upassword\""},
      {"field name case", IndyPost(kUserCheck, "UserID=demo&UPassword=demo123&checkcode=" + code), 400,
       "form body field 2 must be \"Upassword\", got \"UPassword\""},
      {"missing field", IndyPost(kUserCheck, "UserID=demo&Upassword=demo123"), 400,
       "form body must be UserID=...&Upassword=...&checkcode=... (3 fields), got 2"},
      {"extra field", IndyPost(kUserCheck, good + "&x=1"), 400,
       "form body must be UserID=...&Upassword=...&checkcode=... (3 fields), got 4"},
      {"raw blank", IndyPost(kUserCheck, "UserID=de mo&Upassword=demo123&checkcode=" + code), 400,
       "form body field \"UserID\" is not percent-encoded: \"de mo\""},
      {"plus for blank", IndyPost(kUserCheck, "UserID=de+mo&Upassword=demo123&checkcode=" + code), 400,
       "form body field \"UserID\" is not percent-encoded: \"de+mo\""},
      {"query on a post", IndyPost(std::string(kUserCheck) + "?a=1", good), 400, "the user check takes no query"},
      {"bootstrap posted", IndyPost("/api/pc/int/mainnetcheckztnet2112.php", "UserID=demo"), 405,
       "method POST not allowed: the bootstrap is a GET"},
      {"bootstrap user agent", "GET " + bootstrap + " HTTP/1.0\r\nUser-Agent: Mozilla/5.0\r\n\r\n", 400,
       "header User-Agent must be \"iisuser_class\", got \"Mozilla/5.0\""},
      {"bootstrap keys",
       "GET /api/pc/int/mainnetcheckztnet2112.php?checkcode=" + code +
           "&UserID=demo HTTP/1.0\r\nUser-Agent: iisuser_class\r\n\r\n",
       400, "query field 1 must be \"UserID\", got \"checkcode\""},
      {"line list with single ampersands",
       "GET /api/pc/int/linelistztnet2112.php?viewstr=" + codes("demo", "demo123").viewCode +
           "&viewuser=demo&localiprange=1 HTTP/1.0\r\nUser-Agent: iisuser_class\r\n\r\n",
       400, "query must be viewstr=...&&viewuser=...&&localiprange=... (3 fields), got 1"},
      {"unknown path", IndyPost("/api/pc/int/nosuchztnet2112.php", good), 404,
       "no such path /api/pc/int/nosuchztnet2112.php"},
  };
  for (const auto& c : cases) {
    const auto reply = RawExchange(service().port(), c.request);
    EXPECT_EQ(reply.status, c.status) << c.name;
    // Refusals end their body with a newline that the recorded reason does not have.
    EXPECT_EQ(reply.body, c.refusal + "\n") << c.name;
    EXPECT_EQ(last().refusal, c.refusal) << c.name;
  }
}

TEST_F(Strictness, TheWellFormedRequestOfTheSameShapeIsAccepted) {
  const std::string good = "UserID=demo&Upassword=demo123&checkcode=" + codes("demo", "").accountCheckCode;
  const auto reply = RawExchange(service().port(), IndyPost(kUserCheck, good));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body.rfind(R"({"id":"1",)", 0), 0u) << reply.body;
  const auto r = last();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.version, "HTTP/1.0");
  EXPECT_EQ(r.path, kUserCheck);
  EXPECT_EQ(r.body, good);
  // The header is found under a lower-case name, so the lookup ignores case.
  EXPECT_EQ(r.header("user-agent"), "Mozilla/3.0 (compatible; Indy Library)");
  EXPECT_FALSE(r.hasHeader("REMOTE_ADDR"));
  // The arrival time equals the fixture's clock because nothing moves it during the test.
  EXPECT_EQ(r.arrivalMs, m_clock->load());
}

TEST_F(Strictness, TheClientTransportPassesEveryCheck) {
  // What the client's own transport sends is what the service expects, for a POST and a "&&" GET.
  EXPECT_TRUE(post(Endpoint::DomainCheck, {"415297"}).ok);
  EXPECT_EQ(last().refusal, "");
  EXPECT_EQ(last().body, "checkcode=415297");
  EXPECT_NE(get(Endpoint::LineList, {codes("demo", "demo123").viewCode, "demo", "1"}), "");
  EXPECT_EQ(last().refusal, "");
  // The client joins this GET's fields with "&&", as the strict check requires.
  EXPECT_EQ(last().query, "viewstr=" + codes("demo", "demo123").viewCode + "&&viewuser=demo&&localiprange=1");
}

}  // namespace
}  // namespace varonel
