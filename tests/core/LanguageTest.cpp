/*
 * Tests conversion between Simplified and Traditional Chinese text, choosing a string by UI
 * language, and applying a language to every caption through a callback. It also tests the
 * diagnostic prompts for a system language id. The length checks show that conversion keeps the
 * character count of captions and messages.
 */
#include <gtest/gtest.h>

#include "client/core/Language.h"
#include "client/core/Utf8.h"
#include "tests/support/RecordingPrompts.h"

namespace varonel {
namespace {

TEST(ToTraditional, MapsCharacterByCharacterAndKeepsTheLength) {
  EXPECT_EQ(ToTraditional("汉字繁简转换"), "漢字繁簡轉換");
  EXPECT_EQ(ToTraditional("登  录"), "登  錄");
  EXPECT_EQ(ToTraditional("当前节点："), "當前節點：");
  // Characters without a Traditional form, Latin text and invalid bytes pass unchanged.
  EXPECT_EQ(ToTraditional("Varonel 2.1.12 \xff"), "Varonel 2.1.12 \xff");
  EXPECT_EQ(ToSimplified("漢字繁簡轉換"), "汉字繁简转换");
}

TEST(ToTraditional, KeepsTheLengthOfEveryCaption) {
  // Lengths are compared in characters by Utf8Length, not in bytes, for every entry of the caption
  // table.
  for (const auto& e : CaptionTable()) {
    const std::string t = ToTraditional(e.chinese);
    EXPECT_EQ(Utf8Length(t), Utf8Length(e.chinese)) << e.control;
  }
  for (const char* message : {"请阅读并同意用户协议和隐私政策", "服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试",
                              "VPN正在连接,关闭将断开VPN连接,您确定要关闭吗", "用户名或密码错误"}) {
    EXPECT_EQ(Utf8Length(ToTraditional(message)), Utf8Length(message)) << message;
  }
}

TEST(Localised, FollowsUiLanguage) {
  struct Case {
    int lang;
    std::string expected;
  };
  // Languages 0 and 1 give the Simplified text, 2 the English one, and 3 the Simplified text
  // converted to Traditional.
  for (const auto& c : {Case{0, "未连接"}, Case{1, "未连接"}, Case{2, "Disconnected"}, Case{3, "未連接"}}) {
    EXPECT_EQ(Localised(c.lang, "未连接", "Disconnected"), c.expected) << c.lang;
  }
}

TEST(ApplyLanguage, SetsUiLanguageAndEveryCaption) {
  struct Case {
    int index;
    int uiLanguage;
    std::string title, loginButton, mainArea;
  };
  // Indexes 0, 1 and 2 set uiLanguage to 1, 2 and 3, selecting the Simplified, English and
  // Traditional captions.
  for (const auto& c : {Case{0, 1, "Varonel加速器专版", "登  录", "地区:"},
                        Case{1, 2, "Varonel Acceler oem", "Login", "Area:"},
                        Case{2, 3, "Varonel加速器專版", "登  錄", "地區:"}}) {
    ClientContext ctx;
    std::map<std::string, std::string> got;
    std::vector<std::string> order;
    // The callback runs once per caption table entry; here each call is keyed by window number and
    // control name.
    ASSERT_TRUE(ApplyLanguage(ctx, c.index, [&](CaptionWindow w, const std::string& control, const std::string& t) {
      const std::string key = std::to_string(static_cast<int>(w)) + "." + control;
      got[key] = t;
      order.push_back(key);
    }));
    EXPECT_EQ(ctx.uiLanguage, c.uiLanguage);
    EXPECT_EQ(got["0.title"], c.title);
    EXPECT_EQ(got["1.btn_login"], c.loginButton);
    EXPECT_EQ(got["2.sLabel2"], c.mainArea);
    EXPECT_EQ(got["1.caption"], c.title);
    EXPECT_EQ(got["2.caption"], c.title);
    EXPECT_EQ(order.size(), CaptionTable().size());
    EXPECT_EQ(order.front(), "0.title");  // title first, then login, then window captions, then the main window
  }
}

TEST(ApplyLanguage, UnknownIndexChangesNothing) {
  ClientContext ctx;
  int calls = 0;
  EXPECT_FALSE(ApplyLanguage(ctx, 7, [&](CaptionWindow, const std::string&, const std::string&) { ++calls; }));
  // An invalid index returns false without calling the callback, so a null one is never reached.
  EXPECT_FALSE(ApplyLanguage(ctx, -1, nullptr));
  EXPECT_EQ(ctx.uiLanguage, 0);
  EXPECT_EQ(calls, 0);
}

TEST(LanguageDiagnostic, ShowsConversionsOnASimplifiedSystemAndOtherwiseOneBox) {
  // The English id gives 0, the Simplified id 1, the Traditional id 2, and any other id 3.
  EXPECT_EQ(SystemLanguageKind(0x0409), 0);
  EXPECT_EQ(SystemLanguageKind(0x0804), 1);
  EXPECT_EQ(SystemLanguageKind(0x0404), 2);
  EXPECT_EQ(SystemLanguageKind(0x0407), 3);

  test::RecordingPrompts zh;
  // Only the Simplified id shows the three conversion prompts; the English id gets a single
  // prompt.
  LanguageDiagnostic(0x0804, zh, "Varonel加速器专版");
  EXPECT_EQ(zh.texts(), (std::vector<std::string>{"是简体", "漢字繁簡轉換", "汉字繁简转换"}));
  test::RecordingPrompts en;
  LanguageDiagnostic(0x0409, en, "Varonel加速器专版");
  EXPECT_EQ(en.texts(), (std::vector<std::string>{"其它"}));
}

}  // namespace
}  // namespace varonel
