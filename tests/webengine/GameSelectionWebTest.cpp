// The game selection window with a real web engine, offscreen, against the development service's game pages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdlib>

#include "client/core/Environment.h"
#include "client/ui/BrowserWidget.h"
#include "client/ui/GameSelectionDialog.h"
#include "devservice/DevService.h"
#include "tests/support/ClientHarness.h"

namespace varonel {
namespace {

void WebApp() {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::unsetenv("VARONEL_WEB");
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--renderer-process-limit=1 --disable-gpu", 0);
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "webengine_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: tearing down the web engine at process exit is not needed by a test.
  new QApplication(argc, argv);
}

// Runs the application's events until done() or 60 s of real time (a web engine process starts and loads pages).
bool PumpUntil(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 60000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

TEST(GameSelectionWeb, FollowingAGameLinkSetsTheLabelsOnceAndCloses) {
  WebApp();
  DemoData data = DemoData::fromFile(VARONEL_DEMO_DATA);
  DevService service{data};
  service.start();
  test::ClientHarness h;
  h.hosts.gameHost = "127.0.0.1:" + std::to_string(service.port());
  h.rebuild();
  GameSelection logic(*h.services, h.main->view);
  GameSelectionDialog dialog(logic);
  bool listLoaded = false;
  auto* wb2 = dialog.findChild<BrowserWidget*>("wb2");
  ASSERT_NE(wb2, nullptr);
  dialog.show();
  QWebEngineView* view = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    view = wb2->findChild<QWebEngineView*>();
    return view != nullptr;
  }));
  QObject::connect(view, &QWebEngineView::loadFinished, [&](bool ok) { listLoaded = ok; });
  ASSERT_TRUE(PumpUntil([&] { return listLoaded; })) << "the game list did not load";
  EXPECT_FALSE(logic.view.closed);
  // The user clicks the first game of the list.
  view->page()->runJavaScript("document.querySelector('#games a').click();");
  ASSERT_TRUE(PumpUntil([&] { return logic.view.closed; })) << "no game choice arrived";
  EXPECT_FALSE(dialog.isVisible());
  MainView& v = h.main->view;
  EXPECT_EQ(v.captions["gamenameinfo"], "英雄联盟");
  EXPECT_EQ(v.captions["gameareainfo"], "电信一区");
  EXPECT_EQ(v.captions["gameclassinfo"], "MOBA");
  EXPECT_EQ(v.addgame.caption, "更换游戏");
  EXPECT_EQ(h.ctx.game.id, "101");
  // The address change and the finished load of the same choice give one message.
  EXPECT_EQ(h.prompts.texts(), std::vector<std::string>{"请您选择好游戏后，再选择一条合适的线路，最后点击启动加速"});
}

// The service picks the game page by the browser's major version: the engine reports Chromium's, 12 or more, so
// the newer page is shown and no emulation value is written.
TEST(GameSelectionWeb, TheEngineReportsABrowserOfTwelveOrMore) {
  WebApp();
  EXPECT_GE(MajorVersion(BrowserWidget::engineVersion()), 12) << BrowserWidget::engineVersion();
}

}  // namespace
}  // namespace varonel
