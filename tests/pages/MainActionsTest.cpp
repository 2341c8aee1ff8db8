#include <gtest/gtest.h>

#include "client/pages/GamePageCheck.h"
#include "client/pages/GameSelection.h"
#include "client/pages/MainActions.h"
#include "tests/support/ClientHarness.h"

namespace varonel {
namespace {

using test::ClientHarness;

struct ActionsFixture : ::testing::Test {
  ClientHarness h;
  std::vector<PageWindow> pages;
  int purchases = 0, selections = 0;
  std::string chosenFile;
  MainView& view = h.main->view;
  MainActions actions{*h.services, view,
                      MainActionWindows{[this](PageWindow p) { pages.push_back(p); },
                                        [this] { ++purchases; },
                                        {},
                                        [this] { ++selections; },
                                        [this] { return chosenFile; }}};
};

TEST_F(ActionsFixture, BuyButtonOpensTheRechargePageOnlyForReckonTypeTwo) {
  h.ctx.bootstrap.reckontype = "2";
  actions.buybtnClick();
  EXPECT_EQ(pages, std::vector<PageWindow>{PageWindow::Recharge});
  EXPECT_EQ(purchases, 0);
  for (const char* other : {"1", "", "22"}) {
    h.ctx.bootstrap.reckontype = other;
    actions.buybtnClick();
  }
  EXPECT_EQ(pages.size(), 1u);
  EXPECT_EQ(purchases, 3);
}

TEST_F(ActionsFixture, LeftButtonsOpenOnlyWebLinks) {
  h.ctx.bootstrap.leftbtn1url = "https://operator.example/news";
  h.ctx.bootstrap.leftbtn2url = "file:///etc/passwd";
  h.ctx.bootstrap.leftbtn3url = "";
  h.ctx.bootstrap.leftbtn4url = "http://x.example/a b";
  for (int i = 1; i <= 4; ++i)
    actions.leftbtnClick(i);
  EXPECT_EQ(h.shell.opened, std::vector<std::string>{"https://operator.example/news"});
  EXPECT_EQ(h.prompts.texts(), (std::vector<std::string>{"这个链接不是网页地址，没有打开: file:///etc/passwd",
                                                         "这个链接不是网页地址，没有打开: http://x.example/a b"}));
  for (const char* bad : {"javascript:alert(1)", "HTTP:///x", "ftp://x.example/", "-http://x", "http://"})
    EXPECT_FALSE(IsWebLink(bad)) << bad;
  EXPECT_TRUE(IsWebLink("HTTPS://x.example"));
}

TEST_F(ActionsFixture, RungameNeedsAPathThenAConnection) {
  actions.rungameClick();
  view.gamefilepath.text = "/home/u/Games/my \"game\".sh";
  actions.rungameClick();
  h.ctx.accelerating = true;
  actions.rungameClick();
  EXPECT_EQ(h.prompts.texts(), (std::vector<std::string>{"请先选择游戏程序路径", "请先连接线路"}));
  EXPECT_EQ(h.prompts.shown[1].caption, "Varonel加速器专版");
  EXPECT_EQ(h.prompts.shown[1].icon, MessageIcon::Information);
  EXPECT_EQ(h.shell.opened, std::vector<std::string>{"/home/u/Games/my \"game\".sh"});
}

TEST_F(ActionsFixture, ManualChoiceKeepsThePathUnlessTheDialogGaveOne) {
  view.gamefilepath.text = "/old";
  chosenFile = " \t";
  actions.manualchoseClick();
  EXPECT_EQ(view.gamefilepath.text, "/old");
  chosenFile = "/new/game";
  actions.manualchoseClick();
  EXPECT_EQ(view.gamefilepath.text, "/new/game");
}

TEST_F(ActionsFixture, AboutBoxAndAccountSite) {
  h.ctx.uiLanguage = 2;
  actions.N8Click();
  ASSERT_EQ(h.prompts.shown.size(), 1u);
  EXPECT_EQ(h.prompts.shown[0].text, "Varonel Acceler oem");
  EXPECT_EQ(h.prompts.shown[0].caption, "About");
  h.hosts.accountHost = "account.example:8000";
  h.rebuild();
  MainActions again{*h.services, h.main->view, {}};
  again.N3Click();
  EXPECT_EQ(h.shell.opened, std::vector<std::string>{"http://account.example:8000/"});
}

struct SelectionFixture : ::testing::Test {
  ClientHarness h;
  MainView& view = h.main->view;
  GameSelection selection{*h.services, view};
  const std::string message = "请您选择好游戏后，再选择一条合适的线路，最后点击启动加速";
};

TEST_F(SelectionFixture, TheFirstChoiceSetsTheLabelsOnceAndCloses) {
  h.hosts.gameHost = "games.example:8000";
  h.rebuild();
  GameSelection s{*h.services, h.main->view};
  s.FormShow();
  EXPECT_EQ(s.view.wb1.url, "http://games.example:8000/sysadmin/gameapi/hotvr2180.php");
  EXPECT_EQ(s.view.wb2.url, "http://games.example:8000/sysadmin/gameapi/gamelistvr2180.php");
  s.NavigationComplete("http://games.example:8000/sysadmin/gameapi/gamelistvr2180.php?page=2");
  EXPECT_FALSE(s.view.closed);
  s.NavigationComplete("http://g/p?WebGameJqId#id=12#name=%E5%8E%9F%E7%A5%9E#area=%E4%BA%9A%E6%9C%8D#class=RPG");
  // the same choice again (a load finishing after the address change) changes nothing more
  s.NavigationComplete("http://g/p?WebGameJqId#id=13#name=Other#area=B#class=C");
  MainView& v = h.main->view;
  EXPECT_EQ(v.captions["gamenameinfo"], "原神");
  EXPECT_EQ(v.captions["gameareainfo"], "亚服");
  EXPECT_EQ(v.captions["gameclassinfo"], "RPG");
  EXPECT_EQ(v.addgame.caption, "更换游戏");
  EXPECT_EQ(h.ctx.game.id, "12");
  EXPECT_TRUE(s.view.closed);
  EXPECT_EQ(h.prompts.texts(), std::vector<std::string>{message});
}

TEST_F(SelectionFixture, AChoiceThatDoesNotReadKeepsTheLabelsButStillCloses) {
  selection.NavigationComplete("http://g/p?WebGameJqId#id=7#name=Game#area=A");
  EXPECT_EQ(view.captions["gamenameinfo"], "请选择游戏");
  EXPECT_EQ(view.addgame.caption, "选择游戏");
  EXPECT_TRUE(selection.view.closed);
  EXPECT_EQ(h.prompts.texts(), std::vector<std::string>{message});
}

TEST_F(SelectionFixture, AllOtherGames) {
  view.captions["gameareainfo"] = "A";
  h.ctx.uiLanguage = 2;
  selection.sBitBtn1Click();
  EXPECT_EQ(view.captions["gamenameinfo"], "all other games");
  EXPECT_EQ(view.captions["gameareainfo"], "");
  EXPECT_EQ(view.addgame.caption, "ChangeGame");
  EXPECT_EQ(
      h.prompts.texts(),
      std::vector<std::string>{"Please select a good game, then choose a suitable line, and finally click Connect"});
  EXPECT_TRUE(selection.view.closed);
}

TEST(GamePageCheck, ReloadsUnlessATopLevelDocumentAfterTheFirstSaid2022) {
  struct Step {
    bool topLevel;
    std::optional<std::string> value;  // what the page answers when asked
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool reload;
  } cases[] = {
      {"no completion", {}, true},
      {"the first completion is ignored", {{true, "2022"}}, true},
      {"second completion proves it", {{true, "x"}, {true, "2022"}}, false},
      {"a frame's document is not read", {{true, "x"}, {false, "2022"}}, true},
      {"another value", {{true, "x"}, {true, "2021"}}, true},
      {"a failed read keeps the value", {{true, "x"}, {true, "2022"}, {true, std::nullopt}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GamePageCheck check;
    for (const auto& s : c.steps)
      if (check.DocumentComplete(s.topLevel)) check.vrcheckRead(s.value);
    EXPECT_EQ(check.ReloadWanted(), c.reload);
  }
}

}  // namespace
}  // namespace varonel
