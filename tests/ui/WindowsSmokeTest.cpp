#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "client/login/LoginWindow.h"
#include "client/ui/BrowserWidget.h"
#include "client/ui/LoginDialog.h"
#include "client/ui/MainWindowQt.h"
#include "tests/support/ClientHarness.h"
#include "tests/ui/QtTestApp.h"

namespace varonel {
namespace {

using test::WidgetsApp;

template <typename T>
T* child(QWidget& w, const char* name) {
  return test::Child<T>(w, name);
}

TEST(WindowsSmoke, LoginDialogShowsAndFeedsBackItsViewState) {
  WidgetsApp();
  test::ClientHarness h;
  LoginWindow logic(*h.services, *h.main);
  logic.view.edt_user.text = "demo";
  logic.view.Label3 = Label{"请稍候", true, true, colors::kWhite};
  LoginDialog dialog(logic);
  dialog.render();
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Varonel加速器专版");
  EXPECT_EQ(child<QLineEdit>(dialog, "edt_user")->text().toStdString(), "demo");
  EXPECT_EQ(child<QLineEdit>(dialog, "edt_pass")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(child<QPushButton>(dialog, "btn_login")->text().toStdString(), "登  陆");
  EXPECT_EQ(child<QCheckBox>(dialog, "chkpass")->text().toStdString(), "记住密码");
  EXPECT_EQ(child<QLabel>(dialog, "Label3")->text().toStdString(), "请稍候");
  EXPECT_NE(child<QLabel>(dialog, "userservice")->styleSheet().indexOf("#ffff00"), -1);
  EXPECT_EQ(child<BrowserWidget>(dialog, "wb1")->url().rfind("about:<head>", 0), 0u);

  // typing and the agreement toggle reach the logic
  child<QLineEdit>(dialog, "edt_pass")->setText("");
  child<QLineEdit>(dialog, "edt_pass")->insert("secret");
  EXPECT_EQ(logic.view.edt_pass.text, "secret");
  child<QCheckBox>(dialog, "myagree")->click();
  EXPECT_TRUE(logic.view.myagree.checked);
  child<QCheckBox>(dialog, "myagree")->click();
  EXPECT_FALSE(logic.view.myagree.checked);

  // a click on "关  闭" closes the window and writes the boxes
  child<QPushButton>(dialog, "btn_exit")->click();
  EXPECT_TRUE(logic.view.closed);
  EXPECT_TRUE(h.registry.valueExists(Hive::CurrentUser, "Software\\varonelztclient", "readmyagree"));
}

TEST(WindowsSmoke, MainWindowShowsTheAccountLabels) {
  WidgetsApp();
  test::ClientHarness h;
  MainView& v = h.main->view;
  v.caption = "Varonel加速器专版";
  v.usernamelabel.text = "demo";
  v.userrzlabel = Label{"[未认证]", true, true, colors::kRed, 9, true};
  v.statuslabel.text = "未连接";
  v.web2.navigate("http://game.test/new.php?userid=demo&checkcode=862ea");
  MainWindowQt w(*h.main);
  w.render();
  EXPECT_EQ(w.windowTitle().toStdString(), "Varonel加速器专版");
  EXPECT_EQ(child<QLabel>(w, "usernamelabel")->text().toStdString(), "demo");
  EXPECT_EQ(child<QLabel>(w, "userrzlabel")->text().toStdString(), "[未认证]");
  EXPECT_NE(child<QLabel>(w, "userrzlabel")->styleSheet().indexOf("#ff0000"), -1);
  EXPECT_EQ(child<QLabel>(w, "statuslabel")->text().toStdString(), "未连接");
  EXPECT_EQ(child<QPushButton>(w, "btn_conn")->text().toStdString(), "启动加速");
  EXPECT_EQ(child<BrowserWidget>(w, "web2")->url(), "http://game.test/new.php?userid=demo&checkcode=862ea");
  EXPECT_NE(child<QWidget>(w, "sPanel1")->styleSheet().indexOf("#353b4a"), -1);
}

}  // namespace
}  // namespace varonel
