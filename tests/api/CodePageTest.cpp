#include <gtest/gtest.h>

#include "client/api/CodePage.h"

namespace varonel {
namespace {

TEST(CodePage, GbkRoundTripAndBadBytes) {
  const CodePage gbk("GBK");
  const std::string bytes = "\xD5\xFD\xD4\xDA\xBC\xD3\xD4\xD8";  // 正在加载 in GBK
  EXPECT_EQ(gbk.decode(bytes), "正在加载");
  EXPECT_EQ(gbk.encode("正在加载"), bytes);
  EXPECT_EQ(gbk.decode("ok"), "ok");
  // an undefined byte becomes U+FFFD and decoding goes on
  EXPECT_EQ(gbk.decode("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // a truncated double-byte character at the end
  EXPECT_EQ(gbk.decode("a\xD5"), "a\xEF\xBF\xBD");
  // a character GBK cannot hold
  EXPECT_EQ(gbk.encode("a😀b"), "a?b");
  const CodePage utf8("UTF-8");
  EXPECT_EQ(utf8.decode("正"), "正");
  EXPECT_EQ(utf8.decode("a\xFF"), "a\xEF\xBF\xBD");
  EXPECT_TRUE(CodePage::supported("GBK"));
  EXPECT_FALSE(CodePage::supported("NO-SUCH-CODE-PAGE"));
}

}  // namespace
}  // namespace varonel
