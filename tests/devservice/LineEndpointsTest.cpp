/*
 * Tests of the line endpoints, each run against a fresh development service that ServiceFixture
 * starts with the demo data. The line list tests read the catalogue text back the way the client
 * does and match every area header and line against DemoFileData. The line query tests split
 * replies with the client's own separators and decode the dial credentials. The route list and
 * exit address tests compare whole JSON bodies for each kind of account. Refusals are checked
 * through last(), which gives the reason the service recorded for the most recent request.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "client/api/DialCredentials.h"
#include "client/lines/AddressCodec.h"
#include "client/lines/SplitFields.h"
#include "devservice/LineReplies.h"
#include "tests/devservice/ServiceFixture.h"

namespace varonel {
namespace {

using test::ServiceFixture;

class LineEndpoints : public ServiceFixture {
 protected:
  // The connect check code is computed from the same user and password that are sent, so a wrong
  // password travels with a code that matches it, and the service refuses on the password rather
  // than on the code.
  HttpReply query(const std::string& address, const std::string& user = "demo",
                  const std::string& password = "demo123") {
    return post(Endpoint::LineQuery, {address, user, password, codes(user, password).connectCheckCode});
  }
};

TEST_F(LineEndpoints, LineListDecodesBackToTheData) {
  // Both list endpoints take the same three values: the view code derived from user and password,
  // the user, and "1".
  const std::string view = codes("demo", "demo123").viewCode;
  for (Endpoint e : {Endpoint::LineList, Endpoint::LineListRefresh}) {
    const std::string text = get(e, {view, "demo", "1"});
    // rfind with position 0 only succeeds at the start, so this is a prefix check: the body must
    // open with the first area header and its first line, each ended by CRLF.
    ASSERT_EQ(text.rfind("[华东]\r\n上海电信01=k5VelVVNUTRHcEJkVTFSNA==,35,0,1,华东,sh,0,0,0,0\r\n", 0), 0u) << text;
    // Walk the catalogue as the client reads it.
    std::istringstream in(text);
    std::string line, area;
    std::size_t areaIndex = 0, lineIndex = 0, lines = 0;
    const DemoData data = test::DemoFileData();
    // getline splits on '\n' only, so every record must still end in '\r'; asserting that proves
    // CRLF endings before pop_back strips the '\r'.
    while (std::getline(in, line)) {
      ASSERT_FALSE(line.empty());
      ASSERT_EQ(line.back(), '\r');
      line.pop_back();
      if (line.front() == '[') {
        // substr(1, size - 2) drops both brackets, so "[华东]" gives "华东"; areaIndex then points one
        // past the current area.
        area = line.substr(1, line.size() - 2);
        ASSERT_EQ(area, data.areas.at(areaIndex++).name);
        lineIndex = 0;
        continue;
      }
      // areaIndex - 1 because the header has already advanced it; a line before any header makes
      // at() throw std::out_of_range and fails the test.
      const DemoLine& want = data.areas.at(areaIndex - 1).lines.at(lineIndex++);
      const auto eq = line.find('=');
      EXPECT_EQ(line.substr(0, eq), want.name);
      // The count includes lines whose data carries a literal value, since it is taken before that
      // branch.
      ++lines;
      if (want.value) {
        EXPECT_EQ(line.substr(eq + 1), *want.value);
        continue;
      }
      // Field 0 is the scrambled address, compared after UnscrambleAddress; then 1 is the load, 3
      // the mark, 4 the area name repeated from the header, and 5 the zone. The other fields are
      // not checked; in the prefix above, field 1 is "35" and field 5 is "sh".
      const auto f = SplitFields(line.substr(eq + 1), ",");
      EXPECT_EQ(UnscrambleAddress(f[0]), want.address) << want.name;
      EXPECT_EQ(f[1], want.load);
      EXPECT_EQ(f[3], want.mark);
      EXPECT_EQ(f[4], area);
      EXPECT_EQ(f[5], want.zone);
    }
    EXPECT_EQ(areaIndex, data.areas.size());
    EXPECT_EQ(lines, 13u);
  }
}

// Both refusals give an empty body: a wrong password yields a view code rejected for a known user,
// and an unknown user is named as such.
TEST_F(LineEndpoints, LineListRefusesAWrongViewCodeWithAnEmptyBody) {
  EXPECT_EQ(get(Endpoint::LineList, {codes("demo", "wrong").viewCode, "demo", "1"}), "");
  EXPECT_EQ(last().refusal, "wrong view code \"" + codes("demo", "wrong").viewCode + "\" for \"demo\"");
  EXPECT_EQ(get(Endpoint::LineListRefresh, {codes("x", "y").viewCode, "x", "1"}), "");
  EXPECT_EQ(last().refusal, "unknown user \"x\"");
}

TEST_F(LineEndpoints, LineQueryAnswersInTheFormOfTheLine) {
  EXPECT_EQ(query("127.0.1.2").body, kLineQueryOwnAccount);

  const std::string s1 = query("127.0.1.3").body;
  auto pieces = SplitFields(s1, kLineQueryUserAndPassword);
  EXPECT_EQ(DecodeDialUser(pieces[0]), "vpnline0103");
  EXPECT_EQ(DecodeDialPassword(pieces[1]), "Lp0103x");
  EXPECT_EQ(DecodeDialPassword(SplitFields(query("127.0.3.1").body, kLineQueryUserAndPassword)[1]), "Hk01pass");

  const std::string s2 = query("127.0.1.4").body;
  EXPECT_EQ(SplitFields(s2, kLineQueryUserAndPassword)[1], "") << "the S2 form must fall through the S1 split";
  EXPECT_EQ(DecodeDialUser(SplitFields(s2, kLineQueryUserOnly)[1]), "vpnline0104");

  // A known line can answer "error" with no refusal recorded, and the recorded body shows the
  // exact field names and their order.
  EXPECT_EQ(query("127.0.3.3").body, "error");
  EXPECT_EQ(last().refusal, "");
  const auto r = last();
  EXPECT_EQ(r.body, "serverip=127.0.3.3&username=demo&Upassword=demo123&checkcode=" +
                        codes("demo", "demo123").connectCheckCode);
}

TEST_F(LineEndpoints, LineQueryRefusals) {
  EXPECT_EQ(query("127.0.9.9").body, "error");
  EXPECT_EQ(last().refusal, "no line has the address \"127.0.9.9\"");
  EXPECT_EQ(query("127.0.1.3", "demo", "nope").body, "error");
  EXPECT_EQ(last().refusal, "unknown user or wrong password \"demo\"");
  // An account check code sent where the connect check code belongs is refused, so the two codes
  // differ for the same account.
  HttpReply r = post(Endpoint::LineQuery, {"127.0.1.3", "demo", "demo123", codes("demo", "demo123").accountCheckCode});
  EXPECT_EQ(r.body, "error");
  EXPECT_EQ(last().refusal,
            "wrong connect check code \"" + codes("demo", "demo123").accountCheckCode + "\" for \"demo\"");
}

TEST_F(LineEndpoints, RouteListForEachAccountKind) {
  auto routes = [&](const std::string& user, const std::string& password) {
    // The code is computed with an empty password, so the case with password "bad" below fails on
    // the password and not on the code.
    return post(Endpoint::RouteList, {user, password, codes(user, "").accountCheckCode}).body;
  };
  EXPECT_EQ(routes("demo", "demo123"),
            R"({"id":"1","inistr":"[gameinfo]\\r\\nname=英雄联盟\\r\\narea=电信一区\\r\\nregion=华东\\r\\nzone=sh)"
            R"(\\r\\n[routeinfo]\\r\\n1=198.51.100.0|255.255.255.0\\r\\n2=203.0.113.0|255.255.255.0"})");
  // Each account kind maps to one reply: id 7 without a game, id 7 with simstr "2" when over the
  // limit, id 3 for the faulty account and id 0 for a wrong password.
  EXPECT_EQ(routes("nogame", "nogame123"), R"({"id":"7"})");
  EXPECT_EQ(routes("overlimit", "overlimit123"), R"({"id":"7","simstr":"2"})");
  EXPECT_EQ(routes("faulty", "faulty123"), R"({"id":"3"})");
  EXPECT_EQ(routes("demo", "bad"), R"({"id":"0"})");
  EXPECT_EQ(post(Endpoint::RouteList, {"demo", "demo123", "zzzzz"}).body, R"({"id":"0"})");
  EXPECT_EQ(last().refusal, "wrong check code \"zzzzz\" for \"demo\"");
}

TEST_F(LineEndpoints, GameIniUsesLiteralEscapes) {
  DemoGame g{"G", "A", "R", "Z", {"10.1.0.0|255.255.0.0"}};
  // GameIniText writes "\r\n" as the two-character escapes, not as CR LF, and numbers routes from
  // 1.
  EXPECT_EQ(
      GameIniText(g),
      "[gameinfo]\\r\\nname=G\\r\\narea=A\\r\\nregion=R\\r\\nzone=Z\\r\\n[routeinfo]\\r\\n1=10.1.0.0|255.255.0.0");
}

TEST_F(LineEndpoints, ExitAddress) {
  const std::string code = codes("demo", "").accountCheckCode;
  // Only a known application name and version answer id 1; the reported exit address is the
  // loopback peer the test connects from.
  EXPECT_EQ(post(Endpoint::ExitAddress, {"demo", code, "dravik", "2.1.12"}).body,
            R"({"id":"1","ipremote":"127.0.0.1"})");
  EXPECT_EQ(post(Endpoint::ExitAddress, {"demo", code, "other", "2.1.12"}).body, R"({"id":"0"})");
  EXPECT_EQ(last().refusal, "unknown application \"other\" \"2.1.12\"");
  EXPECT_EQ(post(Endpoint::ExitAddress, {"demo", "bad00", "dravik", "2.1.12"}).body, R"({"id":"0"})");
}

}  // namespace
}  // namespace varonel
