#include <gtest/gtest.h>

#include "client/lines/SplitFields.h"

namespace varonel {
namespace {

struct SplitCase {
  const char* text;
  const char* separator;
  std::vector<std::string> expected;  // the leading fields; the rest must be empty
};

TEST(SplitFields, FollowsTheSkipRuleForEveryShape) {
  const std::vector<SplitCase> cases = {
      {"a,b,c", ",", {"a", "b", "c"}},
      {"a,,x", ",", {"a", "x"}},  // an empty inner part moves later fields forward
      {"a,", ",", {"a", ""}},     // the rest after the last separator is kept, even empty
      {",a", ",", {"a"}},         // a leading empty part is skipped
      {",,,", ",", {""}},         // only the empty rest remains
      {"", ",", {""}},            // no separator: the whole text is field 1
      {"abc", ",", {"abc"}},      //
      {"1,2,3,4,5,6,7,8,9,10,11,12", ",", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {"1,2,3,4,5,6,7,8,9,10,", ",", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {"10.1.0.0|255.255.0.0|x", "|", {"10.1.0.0", "255.255.0.0", "x"}},
      {"剩余天数::2", ":", {"剩余天数", "2"}},
      {"XXSEPYY", "SEP", {"XX", "YY"}},
      {"SEPYY", "SEP", {"YY"}},  // the first piece is dropped, so YY is piece 1
      {"XXSEP", "SEP", {"XX", ""}},
      {"a,b", "", {"a,b"}},  // an empty separator never matches
  };
  for (const auto& c : cases) {
    const auto fields = SplitFields(c.text, c.separator);
    ASSERT_EQ(fields.size(), 10u) << c.text;
    for (std::size_t i = 0; i < 10; ++i) {
      const std::string want = i < c.expected.size() ? c.expected[i] : "";
      EXPECT_EQ(fields[i], want) << "text \"" << c.text << "\" field " << i + 1;
    }
  }
}

TEST(SplitFields, ReadsALineValueByPosition) {
  const auto f = SplitFields("k5RelVVNUTRHcEJkVTFSNA==,35,0,2,华东,sh,0,0,0,0", ",");
  EXPECT_EQ(f[0], "k5RelVVNUTRHcEJkVTFSNA==");
  EXPECT_EQ(f[1], "35");
  EXPECT_EQ(f[3], "2");
  EXPECT_EQ(f[4], "华东");
  EXPECT_EQ(f[5], "sh");
}

}  // namespace
}  // namespace varonel
