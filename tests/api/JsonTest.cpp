#include <gtest/gtest.h>

#include "client/api/Json.h"
#include "client/api/Replies.h"

namespace varonel {
namespace {

TEST(ReadJsonObject, StrictObjectsOnly) {
  EXPECT_TRUE(ReadJsonObject(R"({"id":"1"})"));
  for (const char* bad : {"", "ok", "[1,2]", "\"text\"", "{'id':'1'}", "{\"id\":\"1\",}", "{\"id\":1} trailing"}) {
    EXPECT_FALSE(ReadJsonObject(bad)) << bad;
  }
}

TEST(ReadJsonObject, MembersReadAsText) {
  auto o = ReadJsonObject(R"({"s":"x","n":42,"neg":-3,"f":1.5,"b":true,"z":null,"a":[1],"idx":" 7 "})");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->text("s").value(), "x");
  EXPECT_EQ(o->text("n").value(), "42");
  EXPECT_EQ(o->text("neg").value(), "-3");
  EXPECT_EQ(o->text("f").value(), "1.5");
  EXPECT_EQ(o->text("b").value(), "true");
  EXPECT_FALSE(o->text("z"));  // null counts as absent
  EXPECT_FALSE(o->text("missing"));
  EXPECT_EQ(o->text("a").value(), "[1]");
  EXPECT_EQ(o->integer("n").value(), 42);
  EXPECT_EQ(o->integer("idx").value(), 7);
  EXPECT_FALSE(o->integer("s"));
}

struct Fields {
  std::string a = "old-a", b = "old-b", c = "old-c", opt = "old-opt";
  int n = -1;
};

void readFields(Fields& f, JsonMemberReader& r) {
  r.required("a", f.a);
  r.required("n", f.n);
  r.required("b", f.b);
  r.required("c", f.c);
  r.optional("opt", f.opt);
}

TEST(JsonMemberReader, FirstMissingRequiredMemberEndsTheReading) {
  {
    Fields f;
    auto o = ReadJsonObject(R"({"a":"A","n":"5","b":"B","c":"C"})");
    JsonMemberReader r(*o);
    readFields(f, r);
    EXPECT_TRUE(r.complete());
    EXPECT_EQ(f.a + f.b + f.c, "ABC");
    EXPECT_EQ(f.n, 5);
    EXPECT_EQ(f.opt, "");  // an absent optional member clears its field
  }
  {
    Fields f;
    auto o = ReadJsonObject(R"({"a":"A","n":3,"c":"C","opt":"O"})");
    JsonMemberReader r(*o);
    readFields(f, r);
    EXPECT_FALSE(r.complete());
    EXPECT_EQ(r.missing(), "b");
    EXPECT_EQ(f.a, "A");
    EXPECT_EQ(f.n, 3);
    EXPECT_EQ(f.b, "old-b");
    EXPECT_EQ(f.c, "old-c");      // later required members keep their values
    EXPECT_EQ(f.opt, "old-opt");  // and the optional ones are not read
  }
  {
    Fields f;
    auto o = ReadJsonObject(R"({"a":null,"n":1})");
    JsonMemberReader r(*o);
    readFields(f, r);
    EXPECT_EQ(r.missing(), "a");
    EXPECT_EQ(f.n, -1);
  }
}

std::string nested(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

TEST(ReadJsonObject, NestingDeeperThanTheLimitIsUnreadable) {
  // the object itself is the first level
  EXPECT_TRUE(ReadJsonObject("{\"a\":" + nested(kMaxJsonDepth - 1) + "}"));
  EXPECT_FALSE(ReadJsonObject("{\"a\":" + nested(kMaxJsonDepth) + "}"));
  // brackets inside strings do not count
  EXPECT_TRUE(ReadJsonObject("{\"a\":\"" + std::string(1000, '[') + "\\\"{\"}"));

  // a member nested 100000 deep is refused before anything turns it back into text
  ClientContext ctx;
  ctx.bootstrap.userpeerip = "kept";
  EXPECT_FALSE(ReadBootstrapReply("{\"userpeerip\":" + nested(100000) + "}", ctx));
  EXPECT_EQ(ctx.bootstrap.userpeerip, "kept");
  EXPECT_FALSE(ReadUserCheckReply("{\"id\":" + std::string(100000, '{') + "}", ctx));
}

TEST(JsonObject, NumbersOutsideTheIntegerRangeHaveNoIntegerValue) {
  const struct {
    const char* number;
    std::optional<int> value;
  } cases[] = {
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"9223372036854775808", std::nullopt},   // beyond the signed 64-bit range
      {"18446744073709551615", std::nullopt},  // the largest unsigned 64-bit number
      {"18446744073709551651", std::nullopt},  // beyond every integer type: read as a double
      {"1e10", std::nullopt},
      {"-1e10", std::nullopt},
      {"7.9", 7},
      {"-7.9", -7},
      {"2147483647.5", 2147483647},
  };
  for (const auto& c : cases) {
    const auto o = ReadJsonObject(std::string("{\"n\":") + c.number + "}");
    ASSERT_TRUE(o) << c.number;
    EXPECT_EQ(o->integer("n"), c.value) << c.number;
  }
  // a required integer member out of range reads as its fallback, 0
  ClientContext ctx;
  std::string reply = R"({"userpeerip":"a","localiprange":"1","domainnameip":"b","netversion":"c","netversionid":"d",)"
                      R"("reckontype":"e","remindonoff":"f","webdomainname":"g","web2domainname":"h",)"
                      R"("sysdomainname":"i","sys2domainname":"j","ipdomainname":"k","ipqueryonoff":"l",)"
                      R"("wapdomainname":"m","sysdomainname2":"n","autoiponoff":"o","aiareaindex":1e10,)"
                      R"("gfareaindex":18446744073709551651,"autogameonoff":"p","downwebsite":"q","gamewebpre":"r",)"
                      R"("gamewebpage":"s","gamewebpage2":"t"})";
  ctx.bootstrap.aiareaindex = ctx.bootstrap.gfareaindex = 5;
  ASSERT_TRUE(ReadBootstrapReply(reply, ctx));
  EXPECT_EQ(ctx.bootstrap.aiareaindex, 0);
  EXPECT_EQ(ctx.bootstrap.gfareaindex, 0);
  EXPECT_EQ(ctx.bootstrap.gamewebpage2, "t");
}

}  // namespace
}  // namespace varonel
