#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <functional>
#include <map>

#include "client/lines/AddressCodec.h"
#include "client/lines/window/LatencyTester.h"
#include "client/lines/window/LinesWindow.h"
#include "client/login/LoginWindow.h"
#include "client/pages/MainActions.h"
#include "client/ui/MainWindowQt.h"
#include "platform/sim/SimPinger.h"
#include "tests/support/ClientHarness.h"
#include "tests/ui/QtTestApp.h"

namespace varonel {
namespace {

using test::Child;

class MainWindowScreen : public ::testing::Test {
 protected:
  void SetUp() override { test::WidgetsApp(); }

  test::ClientHarness h;
  MainView& v = h.main->view;
};

TEST_F(MainWindowScreen, NoToTheCloseQuestionMinimisesOnceAndARestoreFromTheTaskbarStays) {
  MainWindowQt w(*h.main);
  w.show();
  h.ctx.accelerating = true;
  h.prompts.answers = {false};
  EXPECT_FALSE(w.close());
  ASSERT_EQ(h.prompts.shown.size(), 1u);
  EXPECT_EQ(h.prompts.shown[0].text, "VPN正在连接,关闭将断开VPN连接,您确定要关闭吗");
  EXPECT_TRUE(w.isMinimized());
  EXPECT_TRUE(v.minimized);

  // the taskbar restores it: 500 ms of refresh ticks leave it restored
  w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
  EXPECT_FALSE(v.minimized);
  for (int tick = 0; tick < 5; ++tick)
    w.render();
  EXPECT_FALSE(w.isMinimized());

  // the user minimises it: the view follows; a second "No" minimises it again after a restore
  w.showMinimized();
  EXPECT_TRUE(v.minimized);
  w.showNormal();
  EXPECT_FALSE(v.minimized);
  h.prompts.answers = {false};
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isMinimized());
}

TEST_F(MainWindowScreen, EveryShowEventRunsTheShowSequence) {
  h.ctx.bootstrap.gamewebpre = "http://game.test/pre.php";
  MainWindowQt w(*h.main);
  w.show();
  h.loop.advance(100);
  EXPECT_EQ(v.web1.navigations, 1);
  EXPECT_EQ(v.web2.navigations, 2);
  EXPECT_FALSE(h.main->mainshow().enabled());

  // a restore from the taskbar is not a show event
  w.showMinimized();
  w.showNormal();
  h.loop.advance(100);
  EXPECT_EQ(v.web1.navigations, 1);

  // hidden, then "显示主界面" from the tray: the whole sequence again
  w.hide();
  EXPECT_FALSE(v.visible);
  Child<QAction>(w, "N9")->trigger();
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(v.visible);
  EXPECT_TRUE(h.main->mainshow().enabled());
  h.loop.advance(100);
  EXPECT_EQ(v.web1.navigations, 2);
  EXPECT_EQ(v.web2.navigations, 4);
}

TEST_F(MainWindowScreen, TheAppliedLanguageReachesEveryCaption) {
  struct Case {
    int index;
    std::string btn_speed, linenamesearch, cesu, rb_pptp, N9, column0;
  };
  for (const Case& c : {Case{1, "Bat Speed", "Search", "Speed test", "Mode1", "Show Main Window", "Line name"},
                        Case{2, "批量測速", "搜索", "單個測速", "模式一", "顯示主界面", "線路名稱"},
                        Case{0, "批量测速", "搜索", "单个测速", "模式一", "显示主界面", "线路名称"}}) {
    LoginWindow login(*h.services, *h.main);
    login.langChange(c.index);
    MainWindowQt w(*h.main);
    EXPECT_EQ(Child<QPushButton>(w, "btn_speed")->text().toStdString(), c.btn_speed) << c.index;
    EXPECT_EQ(Child<QPushButton>(w, "linenamesearch")->text().toStdString(), c.linenamesearch) << c.index;
    EXPECT_EQ(Child<QPushButton>(w, "cesu")->text().toStdString(), c.cesu) << c.index;
    EXPECT_EQ(Child<QAbstractButton>(w, "rb_pptp")->text().toStdString(), c.rb_pptp) << c.index;
    EXPECT_EQ(Child<QAction>(w, "N9")->text().toStdString(), c.N9) << c.index;
    EXPECT_EQ(Child<QTableWidget>(w, "vt1")->horizontalHeaderItem(0)->text().toStdString(), c.column0) << c.index;
  }
}

// A pinger that lets the test look at the window while each echo of the speed test is out.
class WatchedPinger : public SimPinger {
 public:
  std::function<void()> onEcho;
  EchoResult echo(const std::string& target, int payloadSize, int ttl, int timeoutMs) override {
    if (onEcho) onEcho();
    return SimPinger::echo(target, payloadSize, ttl, timeoutMs);
  }
};

TEST_F(MainWindowScreen, TheSpeedTestDisablesCesuWhileItsSevenEchoesRun) {
  WatchedPinger pinger;
  pinger.setReply("127.0.0.1", 23);
  LinesWindow lines(*h.services, *h.main);
  LatencyTester latency(*h.services, *h.main, lines, pinger);
  lines.load("[A]\nfast=" + ScrambleAddress("127.0.0.1") + ",10,x,K1,area,zone\n");
  lines.RebuildAreaBar();
  lines.ShowArea(0);
  lines.rowClick(0, false);
  MainWindowQt w(*h.main, &lines, &latency);
  auto* cesu = Child<QPushButton>(w, "cesu");
  std::vector<bool> enabledDuringEchoes;
  pinger.onEcho = [&] {
    w.render();
    enabledDuringEchoes.push_back(v.cesu.enabled || cesu->isEnabled());
  };
  Child<QAction>(w, "N17")->trigger();  // the line menu's "单个测速"
  EXPECT_EQ(enabledDuringEchoes, std::vector<bool>(7, false));
  EXPECT_TRUE(v.cesu.enabled);
  EXPECT_TRUE(cesu->isEnabled());
  EXPECT_TRUE(cesu->isHidden());
  auto* dialog = Child<QDialog>(w, "TForm1");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle().toStdString(), "速度测试");
  auto* list = Child<QListWidget>(*dialog, "list");
  ASSERT_EQ(list->count(), 7);
  EXPECT_EQ(list->item(6)->text().toStdString(), "fast:  time=23 ms");
}

// Counts the style changes a widget goes through (every setStyleSheet is one).
class StyleChanges : public QObject {
 public:
  std::map<std::string, int> counts;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::StyleChange) ++counts[o->objectName().toStdString()];
    return false;
  }
};

TEST_F(MainWindowScreen, RenderTouchesOnlyWhatChanged) {
  v.statuslabel.text = "未连接";
  v.datalabel.text = "已加速: 0KB/0KB";
  MainWindowQt w(*h.main);
  StyleChanges styles;
  for (QWidget* widget : w.findChildren<QWidget*>()) {
    if (qobject_cast<QLabel*>(widget) || qobject_cast<QFrame*>(widget)) widget->installEventFilter(&styles);
  }
  auto* datalabel = Child<QLabel>(w, "datalabel");
  const QChar* shownText = datalabel->text().constData();
  for (int tick = 0; tick < 5; ++tick)
    w.render();
  EXPECT_TRUE(styles.counts.empty());
  EXPECT_EQ(datalabel->text().constData(), shownText);

  // new traffic figures change the text only; a red status restyles the status label only
  v.datalabel.text = "已加速: 12KB/30KB";
  v.statuslabel.color = colors::kRed;
  w.render();
  w.render();
  EXPECT_EQ(datalabel->text().toStdString(), "已加速: 12KB/30KB");
  EXPECT_NE(Child<QLabel>(w, "statuslabel")->styleSheet().indexOf("#ff0000"), -1);
  EXPECT_EQ(styles.counts, (std::map<std::string, int>{{"statuslabel", 1}}));
}

// The account and game buttons and the menus reach what they open through the actions; the help entries without a
// page stay hidden.
TEST_F(MainWindowScreen, ButtonsAndMenusOpenTheirWindows) {
  std::vector<std::string> opened;
  MainActions actions(*h.services, v,
                      MainActionWindows{[&](PageWindow p) { opened.push_back(PlanPage(p, h.ctx, h.hosts).form); },
                                        [&] { opened.push_back("TreckonForm"); },
                                        [&] { opened.push_back("TForm7"); },
                                        {},
                                        [] { return std::string("/games/run.sh"); }});
  MainWindowQt w(*h.main);
  w.setActions(&actions);
  h.ctx.bootstrap.reckontype = "2";
  h.ctx.bootstrap.leftbtn2url = "https://operator.example/";
  for (const char* button : {"userinfobtn", "reckonlogbtn", "buybtn", "adset", "leftbtn2", "manualchose"})
    Child<QPushButton>(w, button)->click();
  h.ctx.bootstrap.reckontype = "1";
  Child<QPushButton>(w, "buybtn")->click();
  Child<QAction>(w, "N8")->trigger();
  EXPECT_EQ(opened, (std::vector<std::string>{"TForm9", "TForm10", "TForm8", "TForm7", "TreckonForm"}));
  EXPECT_EQ(h.shell.opened, std::vector<std::string>{"https://operator.example/"});
  EXPECT_EQ(v.gamefilepath.text, "/games/run.sh");
  EXPECT_EQ(h.prompts.texts(), std::vector<std::string>{"Varonel加速器专版"});
  for (const char* hidden : {"V1", "A1", "N12", "N13"})
    EXPECT_FALSE(Child<QAction>(w, hidden)->isVisible()) << hidden;
  EXPECT_TRUE(Child<QAction>(w, "N1")->isVisible());
}

}  // namespace
}  // namespace varonel
