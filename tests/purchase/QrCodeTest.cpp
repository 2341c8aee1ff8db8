#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "client/purchase/QrCode.h"
#include "tests/purchase/ZbarDecode.h"

namespace varonel {
namespace {

TEST(QrCode, DecodedBackItIsThePaymentText) {
  const std::string texts[] = {
      "http://127.0.0.1:8000/pay/qr.php?token=0123456789abcdef",
      "weixin://wxpay/bizpayurl?pr=AbC123" + std::string(300, 'x'),
      "12345678901234567890",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    const auto qr = EncodeQr(text);
    ASSERT_TRUE(qr);
    EXPECT_EQ(test::DecodeQr(*qr), text);
  }
}

TEST(QrCode, AQuietZoneOfFourLightModules) {
  const auto qr = EncodeQr("http://pay.test/qr");
  ASSERT_TRUE(qr);
  ASSERT_EQ((qr->size - 2 * kQrQuietZone - 21) % 4, 0) << "a QR code is 21 + 4k modules wide";
  for (int i = 0; i < qr->size; ++i) {
    for (int k = 0; k < kQrQuietZone; ++k) {
      EXPECT_FALSE(qr->at(i, k));
      EXPECT_FALSE(qr->at(k, i));
      EXPECT_FALSE(qr->at(i, qr->size - 1 - k));
      EXPECT_FALSE(qr->at(qr->size - 1 - k, i));
    }
  }
  EXPECT_TRUE(qr->at(kQrQuietZone, kQrQuietZone));  // the finder pattern's corner
}

TEST(QrCode, NoCodeForNothingOrTooMuch) {
  EXPECT_FALSE(EncodeQr(""));
  EXPECT_FALSE(EncodeQr(std::string(8000, 'x')));
}

TEST(QrCode, HalfBlocksTwoRowsALineLightModulesDrawn) {
  QrMatrix m;
  m.size = 3;
  m.dark = {1, 0, 1,  //
            1, 1, 0,  //
            0, 1, 0};
  EXPECT_EQ(HalfBlockText(m),
            " ▀▄\n"
            "▀ ▀\n");
  const auto qr = EncodeQr("http://pay.test/qr");
  const std::string text = HalfBlockText(*qr);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), (qr->size + 1) / 2);
}

}  // namespace
}  // namespace varonel
