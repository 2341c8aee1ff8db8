#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "client/ui/PurchaseDialog.h"
#include "tests/purchase/FakePayLibrary.h"
#include "tests/purchase/ZbarDecode.h"
#include "tests/support/ClientHarness.h"
#include "tests/ui/QtTestApp.h"

namespace varonel {
namespace {

using test::Child;

// The 180 x 180 picture read back pixel by pixel through zbar.
std::optional<std::string> Scan(const QImage& image) {
  QrMatrix pixels;
  pixels.size = image.width();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x)
      pixels.dark.push_back(qGray(image.pixel(x, y)) < 128 ? 1 : 0);
  }
  return test::DecodeQr(pixels, 2);
}

TEST(PurchaseDialog, TheQrPictureCoversTheWholePictureAndReadsBack) {
  test::WidgetsApp();
  QrPicture p;
  p.text = "http://127.0.0.1:8000/pay/qr.php?token=0123456789abcdef";
  p.modules = *EncodeQr(p.text);
  const QImage image = QrImage(p);
  EXPECT_EQ(image.size(), QSize(180, 180));
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));  // the quiet zone
  EXPECT_EQ(Scan(image), p.text);
  EXPECT_EQ(QrImage(QrPicture{}).pixel(90, 90), qRgb(255, 255, 255));
}

TEST(PurchaseDialog, RendersTheViewAndForwardsThePay) {
  test::WidgetsApp();
  test::ClientHarness h;
  h.ctx.userName = "alice";
  h.ctx.domains.wapdomainname = "wap.test";
  h.fakeHttp.reply(
      "/api/pc/redar360/getmeal360.php",
      R"({"code":"1","data":[{"name":"月卡","id":"m30","retail":"30"},{"name":"季卡","id":"q90","retail":"19.9"}]})");
  h.fakeHttp.reply("/api/pc/redar360/create360.php", R"({"id":"ok"})");
  test::FakePayLibrary lib;
  const PayEntryPoints entry = lib.entry();
  PurchaseState state(*h.services, [&](std::string&) { return &entry; });
  state.SetUpLibrary();
  PurchaseWindow logic(*h.services, state, {});
  logic.FormShow();
  PurchaseDialog dialog(logic);
  dialog.render();
  EXPECT_EQ(dialog.windowTitle(), "充值续费");
  EXPECT_EQ(Child<QLabel>(dialog, "usernamelabel")->text(), "用户名: alice");
  auto* combo = Child<QComboBox>(dialog, "ComboBoxPackages");
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->currentText(), "月卡");
  EXPECT_TRUE(Child<QCheckBox>(dialog, "myagree")->isChecked());
  combo->setCurrentIndex(1);
  emit combo->activated(1);
  EXPECT_EQ(Child<QLabel>(dialog, "menustatuslabel")->text(), "需支付金额: 19.9");
  Child<QPushButton>(dialog, "submitbtn")->click();
  EXPECT_EQ(Child<QLabel>(dialog, "paystatuslabel")->text(), "请使用微信或支付宝扫码支付");
  EXPECT_EQ(Scan(Child<QLabel>(dialog, "ImageQRCode")->pixmap().toImage()), lib.payText);
}

}  // namespace
}  // namespace varonel
