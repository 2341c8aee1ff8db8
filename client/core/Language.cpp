#include "client/core/Language.h"

#include <algorithm>

#include "client/core/CharTables.h"
#include "client/core/Prompts.h"
#include "client/core/Utf8.h"

namespace varonel {
namespace {

std::string mapChars(const std::string& text, const CharPair* table, std::size_t size) {
  auto cps = Utf8Decode(text);
  for (auto& cp : cps) {
    const CharPair* end = table + size;
    const CharPair* it = std::lower_bound(table, end, cp, [](const CharPair& p, char32_t c) { return p.from < c; });
    if (it != end && it->from == cp) cp = it->to;
  }
  return Utf8Encode(cps);
}

}  // namespace

std::string ToTraditional(const std::string& text) {
  return mapChars(text, kSimplifiedToTraditional, kSimplifiedToTraditionalSize);
}

std::string ToSimplified(const std::string& text) {
  return mapChars(text, kTraditionalToSimplified, kTraditionalToSimplifiedSize);
}

std::string Localised(int uiLanguage, const std::string& chinese, const std::string& english) {
  if (uiLanguage == 2) return english;
  if (uiLanguage == 3) return ToTraditional(chinese);
  return chinese;
}

int SystemLanguageKind(int languageId) {
  switch (languageId) {
    case 0x0409:
      return 0;
    case 0x0804:
      return 1;
    case 0x0404:
      return 2;
    default:
      return 3;
  }
}

const std::vector<CaptionEntry>& CaptionTable() {
  using W = CaptionWindow;
  static const std::vector<CaptionEntry> table = {
      {W::Application, "title", "Varonel Acceler oem", "Varonel加速器专版"},
      {W::Login, "sLabel1", "UserName:", "用户名:"},
      {W::Login, "sLabel2", "Password:", "密  码:"},
      {W::Login, "sLabel3", "Language:", "语  言:"},
      {W::Login, "chkpass", "save pass", "记住密码"},
      {W::Login, "sButton1", "Register", "注册用户"},
      {W::Login, "sButton2", "Top Up", "充值续费"},
      {W::Login, "sButton3", "Website", "官方网站"},
      {W::Login, "sButton4", "Service QQ", "客服QQ"},
      {W::Login, "btn_login", "Login", "登  录"},
      {W::Login, "btn_exit", "Cancel", "关  闭"},
      {W::Login, "Label3", "Welcome to use Varonel Acceler oem", "欢迎使用Varonel加速器专版"},
      {W::Login, "sGroupBox1", "Login", "登录"},
      {W::Login, "caption", "Varonel Acceler oem", "Varonel加速器专版"},
      {W::Main, "caption", "Varonel Acceler oem", "Varonel加速器专版"},
      {W::Main, "sLabel2", "Area:", "地区:"},
      {W::Main, "sLabel3", "Line:", "线路:"},
      {W::Main, "sLabel4", "Mode:", "模式:"},
      {W::Main, "sLabel5", "GameName:", "游戏名称:"},
      {W::Main, "sLabel6", "LineArea:", "线路区域:"},
      {W::Main, "sLabel7", "GameClass:", "游戏区服:"},
      {W::Main, "addgame", "SelectGame", "选择游戏"},
      {W::Main, "gamenameinfo", "please select game", "请选择游戏"},
      {W::Main, "sTabSheet1", "GameSpeed", "游戏加速"},
      {W::Main, "sTabSheet2", "TotalApp", "综合应用"},
      {W::Main, "rb_pptp", "Mode1", "模式一"},
      {W::Main, "rb_lp2p", "Mode2", "模式二"},
      {W::Main, "rb_mod3", "Mode3", "模式三"},
      {W::Main, "rb_mod4", "Mode4", "模式四"},
      {W::Main, "routetype", "global", "全部游戏"},
      {W::Main, "sCheckBox1", "128bit Encryption", "增强加密"},
      {W::Main, "btn_speed", "Bat Speed", "批量测速"},
      {W::Main, "cesu", "Speed test", "单个测速"},
      {W::Main, "statuslabel", "Disconnected", "未连接"},
      {W::Main, "protocollabel", "Mode: auto", "连接方式: 自动"},
      {W::Main, "vt1.column0", "Line name", "线路名称"},
      {W::Main, "vt1.column1", "Delay", "延时"},
      {W::Main, "vt1.column2", "overload", "负载"},
      {W::Main, "N2", "User Management", "用户管理"},
      {W::Main, "N11", "Register", "注册用户"},
      {W::Main, "N3", "Top Up", "充值续费"},
      {W::Main, "N4", "Update Password", "修改密码"},
      {W::Main, "H1", "Help", "使用帮助"},
      {W::Main, "V1", "Tutorial", "使用教程"},
      {W::Main, "A1", "FAQ", "常见问题"},
      {W::Main, "N12", "Readme", "用户须知"},
      {W::Main, "N13", "News", "新闻公告"},
      {W::Main, "N1", "About", "关于"},
      {W::Main, "O1", "Refresh line", "刷新线路"},
      {W::Main, "N14", "Refresh line", "刷新线路"},
      {W::Main, "N15", "Advanced settings", "高级设置"},
      {W::Main, "N16", "Advanced settings", "高级设置"},
      {W::Main, "N17", "Speed test", "单个测速"},
      {W::Main, "N18", "Connect", "启动加速"},
      {W::Main, "N19", "copy line name", "复制线路名称"},
      {W::Main, "N9", "Show Main Window", "显示主界面"},
      {W::Main, "N7", "Exit", "退出"},
      {W::Main, "N8", "About", "关于"},
      {W::Main, "btn_conn", "Connect", "启动加速"},
      {W::Main, "btn_disconn", "Disconnect", "停止加速"},
      {W::Main, "linenamesearch", "Search", "搜索"},
  };
  return table;
}

const std::vector<std::string>& LanguageListItems() {
  static const std::vector<std::string> items = {"简体中文", "English", "繁体中文"};
  return items;
}

bool ApplyLanguage(ClientContext& ctx, int languageIndex, const CaptionSink& sink) {
  if (languageIndex < 0 || languageIndex > 2) return false;
  ctx.uiLanguage = languageIndex + 1;
  for (const auto& e : CaptionTable()) {
    std::string text = languageIndex == 1 ? e.english : languageIndex == 2 ? ToTraditional(e.chinese) : e.chinese;
    if (sink) sink(e.window, e.control, text);
  }
  return true;
}

void LanguageDiagnostic(int systemLanguageId, Prompts& prompts, const std::string& caption) {
  if (SystemLanguageKind(systemLanguageId) == 1) {
    prompts.message("是简体", caption, MessageIcon::None);
    prompts.message(ToTraditional("汉字繁简转换"), caption, MessageIcon::None);
    prompts.message(ToSimplified("漢字繁簡轉換"), caption, MessageIcon::None);
  } else {
    prompts.message("其它", caption, MessageIcon::None);
  }
}

}  // namespace varonel
