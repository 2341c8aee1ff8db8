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
  EXPECT_EQ(gbk.decode("a\xFF"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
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

TEST(CodePageDecoder, PiecesDecodeLikeTheWholeBody) {
  // double-byte characters, an undefined byte, a lone lead byte inside and a truncated character at the end
  const std::string body = "ok \xD5\xFD\xD4\xDA x\xFF\xD5 a \xBC\xD3\xD4\xD8\xD5";
  for (const char* name : {"GBK", "UTF-8"}) {
    const CodePage page(name);
    const std::string whole = page.decode(body);
    for (std::size_t cut = 0; cut <= body.size(); ++cut) {
      CodePageDecoder decoder(page);
      std::string out;
      decoder.feed(std::string_view(body).substr(0, cut), out);
      decoder.feed(std::string_view(body).substr(cut), out);
      decoder.finish(out);
      EXPECT_EQ(out, whole) << name << " cut at " << cut;
    }
  }
  EXPECT_EQ(CodePage("GBK").decode(body), "ok 正在 x\xEF\xBF\xBD\xEF\xBF\xBD a 加载\xEF\xBF\xBD");
}

}  // namespace
}  // namespace varonel
