#include <gtest/gtest.h>

#include "client/api/Json.h"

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

}  // namespace
}  // namespace varonel
