#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <set>

#include "client/ui/PasswordDialog.h"
#include "client/ui/RegistrationDialog.h"
#include "tests/support/ClientHarness.h"
#include "tests/ui/QtTestApp.h"

namespace varonel {
namespace {

using test::Child;
using test::WidgetsApp;

TEST(AccountDialogs, CaptchaPictureFollowsThePlan) {
  WidgetsApp();
  CaptchaPicture p;
  p.text = "W8";
  p.glyphs = {CaptchaGlyph{"W", 18, 0xC00000, true, 1, 1}, CaptchaGlyph{"8", 9, 0x0000C0, false, 0, 0}};
  const QImage image = CaptchaImage(p);
  EXPECT_EQ(image.width(), 65);
  EXPECT_EQ(image.height(), 24);
  EXPECT_EQ(image.logicalDpiX(), 96);
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
  // The glyphs' own colours are on the picture, the big red "W" left of the small blue "8", and nothing is drawn
  // left of the pen's start.
  int redLeft = 65, blueLeft = 65, inkLeft = 65;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      if (c != qRgb(255, 255, 255)) inkLeft = std::min(inkLeft, x);
      if (c == qRgb(0xC0, 0, 0)) redLeft = std::min(redLeft, x);
      if (c == qRgb(0, 0, 0xC0)) blueLeft = std::min(blueLeft, x);
    }
  }
  EXPECT_LT(redLeft, blueLeft);
  EXPECT_LT(blueLeft, 65);
  EXPECT_GE(inkLeft, 2);
}

TEST(AccountDialogs, RegistrationDialogShowsItsViewAndFeedsBackInput) {
  WidgetsApp();
  test::ClientHarness h;
  h.ctx.domains.sysdomainname = "sys.test";
  h.fakeHttp.reply("/api/pc/int/user_self_new_saveztnet2112.php", "2");
  Registration logic(*h.services);
  RegistrationDialog dialog(logic);
  EXPECT_EQ(dialog.windowTitle().toStdString(), "帐户注册");
  EXPECT_EQ(Child<QLabel>(dialog, "UserIDLabel")->text().toStdString(), "用户名:");
  EXPECT_EQ(Child<QLineEdit>(dialog, "Upassword")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Child<QLineEdit>(dialog, "Upassword2")->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(Child<QLineEdit>(dialog, "User_True")->isVisibleTo(&dialog));
  EXPECT_EQ(Child<QPushButton>(dialog, "sButton1")->text().toStdString(), "注册");
  EXPECT_NE(Child<QLabel>(dialog, "userprivacy")->styleSheet().indexOf("#ffff00"), -1);
  QLabel* picture = Child<QLabel>(dialog, "Image1");
  EXPECT_EQ(picture->pixmap().size(), QSize(65, 24));
  EXPECT_EQ(picture->cursor().shape(), Qt::PointingHandCursor);

  for (const auto& [name, text] : std::vector<std::pair<const char*, const char*>>{
           {"UserID", "demo"}, {"Upassword", "secret12"}, {"Upassword2", "secret12"}, {"yzmstr", "0000"}})
    Child<QLineEdit>(dialog, name)->insert(text);
  Child<QCheckBox>(dialog, "myagree")->click();
  EXPECT_TRUE(logic.view.myagree.checked);
  Child<QPushButton>(dialog, "sButton1")->click();
  EXPECT_EQ(h.prompts.texts(), (std::vector<std::string>{"用户名已经存在，请重新输入用户名"}));
  EXPECT_EQ(h.fakeHttp.calls.back().fields[0], "UserID=demo");
  EXPECT_FALSE(logic.view.closed);

  Child<QPushButton>(dialog, "sButton2")->click();
  EXPECT_TRUE(logic.view.closed);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(AccountDialogs, PasswordDialogShowsItsViewAndFeedsBackInput) {
  WidgetsApp();
  test::ClientHarness h;
  h.ctx.uiLanguage = 2;
  h.fakeHttp.reply("/api/pc/sysadmin/useradmin/mypass_savevr2180.php", "ok");
  PasswordChange logic(*h.services);
  PasswordDialog dialog(logic);
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Update Password");
  EXPECT_EQ(Child<QLabel>(dialog, "Upassword1Label")->text().toStdString(), "New Password:");
  EXPECT_EQ(Child<QPushButton>(dialog, "sButton1")->text().toStdString(), "Submit");
  for (const char* name : {"Upassword", "Upassword1", "Upassword2"})
    EXPECT_EQ(Child<QLineEdit>(dialog, name)->echoMode(), QLineEdit::Password);

  for (const auto& [name, text] : std::vector<std::pair<const char*, const char*>>{
           {"UserID", "demo"}, {"Upassword", "demo123"}, {"Upassword1", "newpass1"}, {"Upassword2", "newpass1"}})
    Child<QLineEdit>(dialog, name)->insert(text);
  Child<QPushButton>(dialog, "sButton1")->click();
  EXPECT_EQ(h.prompts.texts(), (std::vector<std::string>{"Successfully updated"}));
  EXPECT_TRUE(logic.view.closed);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace varonel
