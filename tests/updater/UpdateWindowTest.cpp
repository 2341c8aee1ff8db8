#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "base/ManualEventLoop.h"
#include "client/api/CurlHttpClient.h"
#include "platform/sim/RecordingShell.h"
#include "tests/updater/UpdaterSession.h"
#include "updater/ui/UpdateWindowQt.h"

namespace varonel {
namespace {

class UpdateWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "updater_window_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
  }

  test::TempFolder m_dir;
  ManualEventLoop m_loop;
  InlineTaskRunner m_workers;
  CurlHttpClient m_http;
  RecordingShell m_shell;
  ProgramFolder m_folder{m_dir.path()};
  int m_exit = -1;
};

TEST_F(UpdateWindow, ShowsTheViewAndForwardsTheButtons) {
  UpdateWindowQt* window = nullptr;
  UpdateMain logic(UpdaterParts{m_loop,
                                m_workers,
                                m_http,
                                m_folder,
                                m_shell,
                                HostConfig{},
                                [this](int c) { m_exit = c; },
                                [&window] {
                                  if (window) window->render();
                                },
                                {}});
  logic.FormCreate();
  UpdateWindowQt w(logic);
  window = &w;
  EXPECT_EQ(w.size(), QSize(476, 270));
  EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Varonel加速器专版更新"));
  auto* start = w.findChild<QPushButton*>("startupdate");
  auto* cancel = w.findChild<QPushButton*>("cancelupdate");
  ASSERT_TRUE(start && cancel);
  EXPECT_EQ(start->text(), QString::fromUtf8("现在更新"));
  EXPECT_EQ(cancel->text(), QString::fromUtf8("取消更新"));
  EXPECT_TRUE(w.findChild<QLabel*>("ProgressLabel1")->isHidden());
  EXPECT_TRUE(w.findChild<QProgressBar*>("ProgressBar1")->isHidden());
  EXPECT_EQ(w.findChild<QLabel*>("titlelabel")->text(), "");

  logic.view.titlelabel.text = "发现新版本: 2.1.13";
  logic.view.contentlabel.text = "\r\n\r\n2. 新增香港线路";
  logic.view.ProgressLabel1 = {"正在更新 dravik: 50.00%", true};
  logic.view.ProgressBar1 = {2000, 1000, true};
  w.render();
  EXPECT_EQ(w.findChild<QLabel*>("titlelabel")->text(), QString::fromUtf8("发现新版本: 2.1.13"));
  EXPECT_EQ(w.findChild<QLabel*>("contentlabel")->text(), QString::fromUtf8("\n\n2. 新增香港线路"));
  EXPECT_FALSE(w.findChild<QLabel*>("ProgressLabel1")->isHidden());
  EXPECT_EQ(w.findChild<QProgressBar*>("ProgressBar1")->value(), 500);

  // No description (the fixture's update host is empty): "取消更新" ends without starting anything.
  logic.FormShow();
  m_loop.processPending();
  ASSERT_EQ(logic.stage(), UpdateMain::Stage::Waiting);
  cancel->click();
  EXPECT_EQ(m_exit, 1);
  EXPECT_TRUE(m_shell.opened.empty());
}

}  // namespace
}  // namespace varonel
