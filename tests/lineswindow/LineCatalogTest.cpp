#include <gtest/gtest.h>

#include "client/lines/AddressCodec.h"
#include "client/lines/LineCatalog.h"

namespace varonel {
namespace {

TEST(LineCatalog, ParsesSectionsAndEntriesInOrder) {
  const auto c = LineCatalog::Parse(
      "; the operator's lines\r\n"
      "[ 电信区 ]\r\n"
      " 电信一线 = a,b \r\n"
      "\r\n"
      "NoValue=\r\n"
      "junk line without equals\r\n"
      "[联通区]\n"
      "联通一线=x=y\n"
      "[电信区]\n"
      "电信二线=c\n");
  EXPECT_EQ(c.sectionNames(), (std::vector<std::string>{"电信区", "联通区"}));
  EXPECT_EQ(c.keyNames("电信区"), (std::vector<std::string>{"电信一线", "NoValue", "电信二线"}));
  EXPECT_EQ(c.value("电信区", "电信一线"), "a,b");
  EXPECT_EQ(c.value("电信区", "novalue"), "");
  EXPECT_EQ(c.entryCount("电信区"), 3u);
  EXPECT_EQ(c.value("联通区", "联通一线"), "x=y");
  EXPECT_EQ(c.value("missing", "x"), "");
  EXPECT_TRUE(LineCatalog::Parse("").empty());
  EXPECT_TRUE(LineCatalog::Parse("error").empty());
  const auto latin = LineCatalog::Parse("[Area]\nLine=1\n");
  EXPECT_EQ(latin.value("AREA", "LINE"), "1");
}

TEST(LineCatalog, ManySectionsAreIndexedByName) {
  // 200000 sections, each named twice in different letter case: quadratic reading would not end in any test's time
  constexpr int kSections = 200000;
  std::string text;
  for (int i = 0; i < kSections; ++i)
    text += "[Area" + std::to_string(i) + "]\nL=" + std::to_string(i) + "\n";
  for (int i = 0; i < kSections; ++i)
    text += "[AREA" + std::to_string(i) + "]\nM=x\n";
  const auto c = LineCatalog::Parse(text);
  ASSERT_EQ(c.sections().size(), static_cast<std::size_t>(kSections));
  EXPECT_EQ(c.sections().back().name, "Area199999");
  for (const int i : {0, 1, 99999, kSections - 1}) {
    const std::string area = "area" + std::to_string(i);
    EXPECT_EQ(c.keyNames(area), (std::vector<std::string>{"L", "M"}));
    EXPECT_EQ(c.value(area, "l"), std::to_string(i));
  }
  EXPECT_EQ(c.entryCount("Area200000"), 0u);
}

TEST(LineCatalog, RowFieldsComeFromTheSplitValue) {
  struct Case {
    std::string value, ip, onlinerate, marknum, areaname, zonename;
  };
  const std::string a = ScrambleAddress("127.0.1.5");
  for (const auto& c : {Case{a + ",35%,x,K1,电信区,华东", "127.0.1.5", "35%", "K1", "电信区", "华东"},
                        Case{a + ",,x,K1,电信区", "127.0.1.5", "x", "电信区", "", ""},  // an empty field moves the rest
                        Case{a + ",1,2,3,4,5,6,7,8,9,10,11", "127.0.1.5", "1", "3", "4", "5"},
                        Case{a + ",", "127.0.1.5", "", "", "", ""}}) {
    const ps row = MakeLineRow("L", c.value);
    EXPECT_EQ(row.ip, c.ip) << c.value;
    EXPECT_EQ(row.name, "L");
    EXPECT_EQ(row.delay, "NA");
    EXPECT_EQ(row.losttimes, 0);
    EXPECT_EQ(row.onlinerate, c.onlinerate) << c.value;
    EXPECT_EQ(row.marknum, c.marknum) << c.value;
    EXPECT_EQ(row.areaname, c.areaname) << c.value;
    EXPECT_EQ(row.zonename, c.zonename) << c.value;
  }
}

}  // namespace
}  // namespace varonel
