#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "paysdk/PayRecords.h"
#include "paysdk/vpaysdk.h"

namespace varonel::pay {
namespace {

// The UTF-16LE bytes of an ASCII text.
std::vector<std::uint8_t> utf16le(const std::string& ascii) {
  std::vector<std::uint8_t> out;
  for (char c : ascii) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
  }
  return out;
}

void expectBytes(const std::uint8_t* at, const std::vector<std::uint8_t>& bytes, const char* what) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    EXPECT_EQ(at[i], bytes[i]) << what << " byte " << i;
}

void expectZero(const std::uint8_t* record, std::size_t from, std::size_t to, const char* what) {
  for (std::size_t i = from; i < to; ++i)
    ASSERT_EQ(record[i], 0) << what << " byte " << i;
}

TEST(PayRecords, SizesAreTheLaidOutOnes) {
  EXPECT_EQ(kInitSize, std::size_t{VPAY_INIT_RECORD_SIZE});
  EXPECT_EQ(kRequestSize, std::size_t{VPAY_REQUEST_RECORD_SIZE});
  EXPECT_EQ(kResultSize, std::size_t{VPAY_RESULT_RECORD_SIZE});
  EXPECT_EQ(sizeof(InitBytes), 268u);
  EXPECT_EQ(sizeof(RequestBytes), 3380u);
  EXPECT_EQ(sizeof(ResultBytes), 4380u);
}

TEST(PayRecords, InitialisationRecordByteByByte) {
  const InitBytes b = EncodeInit({"4k52RRTW", 0x0102030405060708});
  expectBytes(b.data(), {0x0C, 0x01, 0x00, 0x00}, "size 268");
  expectBytes(b.data() + 4, utf16le("4k52RRTW"), "application key");
  expectZero(b.data(), 4 + 16, 260, "key terminator and padding");
  expectBytes(b.data() + 260, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}, "application number");
  const auto back = DecodeInit(b.data());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->appKey, "4k52RRTW");
  EXPECT_EQ(back->appNumber, 0x0102030405060708);
}

TEST(PayRecords, PaymentRequestRecordByteByByte) {
  PayRequest r;
  r.orderId = "20261213- 1234567-010203";
  r.amount = 1990;  // 0x07C6
  r.orderTime = 1797123723;
  r.userName = "alice";
  r.productId = "vrwin";
  r.title = "Varonel加速器专版";
  const RequestBytes b = EncodeRequest(r);
  expectBytes(b.data(), {0x34, 0x0D, 0x00, 0x00}, "size 3380");
  expectBytes(b.data() + 4, utf16le(r.orderId), "order identifier");
  expectZero(b.data(), 4 + 48, 84, "order identifier padding");
  expectBytes(b.data() + 84, {0xC6, 0x07, 0x00, 0x00}, "amount");
  expectBytes(b.data() + 88, {0x8B, 0xEE, 0x1D, 0x6B, 0x00, 0x00, 0x00, 0x00}, "order time");
  expectBytes(b.data() + 96, utf16le("alice"), "account name");
  expectZero(b.data(), 96 + 10, 176, "account name padding");
  expectBytes(b.data() + 176, utf16le("vrwin"), "product");
  expectZero(b.data(), 176 + 10, 256, "product padding");
  // "Varonel" then 加 U+52A0, 速 U+901F, 器 U+5668, 专 U+4E13, 版 U+7248.
  std::vector<std::uint8_t> title = utf16le("Varonel");
  for (std::uint8_t x : {0xA0, 0x52, 0x1F, 0x90, 0x68, 0x56, 0x13, 0x4E, 0x48, 0x72})
    title.push_back(x);
  expectBytes(b.data() + 256, title, "title");
  expectZero(b.data(), 256 + title.size(), kRequestSize, "title padding and the zero tail");
  const auto back = DecodeRequest(b.data());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->orderId, r.orderId);
  EXPECT_EQ(back->amount, 1990);
  EXPECT_EQ(back->orderTime, 1797123723);
  EXPECT_EQ(back->userName, "alice");
  EXPECT_EQ(back->productId, "vrwin");
  EXPECT_EQ(back->title, r.title);
}

TEST(PayRecords, ResultRecordByteByByte) {
  ResultBytes b = EmptyResult();
  expectBytes(b.data(), {0x1C, 0x11, 0x00, 0x00}, "size 4380");
  expectZero(b.data(), 4, kResultSize, "an empty result");
  FillResult(b.data(), PayResult{7, 5, "http://x/qr"});
  expectBytes(b.data(), {0x1C, 0x11, 0x00, 0x00}, "size kept");
  expectBytes(b.data() + 4, {7, 0, 0, 0}, "payment number");
  expectBytes(b.data() + 8, {5, 0, 0, 0}, "error code");
  expectZero(b.data(), 12, 268, "unused");
  expectBytes(b.data() + 268, utf16le("http://x/qr"), "payment text");
  expectZero(b.data(), 268 + 22, kResultSize, "text padding and unused tail");
  const auto back = DecodeResult(b.data());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->paymentNumber, 7u);
  EXPECT_EQ(back->error, 5);
  EXPECT_EQ(back->payText, "http://x/qr");
}

TEST(PayRecords, CopiesStopAtTheFieldLeavingRoomForTheTerminator) {
  PayRequest r;
  r.orderId = std::string(60, '7');
  r.title = std::string(500, 't');
  const RequestBytes b = EncodeRequest(r);
  EXPECT_EQ(DecodeRequest(b.data())->orderId, std::string(39, '7'));
  EXPECT_EQ(DecodeRequest(b.data())->title, std::string(399, 't'));
  expectZero(b.data(), 4 + 78, 84, "order identifier terminator");
  expectZero(b.data(), 1056, kRequestSize, "the zero tail");

  ResultBytes res = EmptyResult();
  FillResult(res.data(), PayResult{1, 0, std::string(3000, 'q')});
  EXPECT_EQ(DecodeResult(res.data())->payText, std::string(2047, 'q'));
  expectZero(res.data(), 4364, kResultSize, "after the payment text");

  // A character outside the basic plane is never cut in half: "a" + U+1F600 in a field of 3 units keeps "a".
  std::uint8_t field[6];
  PutText(field, sizeof field, u"a\U0001F600");
  EXPECT_EQ(GetText(field, sizeof field), u"a");
}

TEST(PayRecords, ReadsStopAtTheFieldEndWithoutATerminator) {
  ResultBytes b = EmptyResult();
  for (std::size_t i = 268; i < 4364; i += 2)
    b[i] = 'Z';
  b[4364] = 'X';  // past the field: never read as part of the text
  EXPECT_EQ(DecodeResult(b.data())->payText, std::string(2048, 'Z'));

  InitBytes init{};
  PutU32(init.data(), 268);
  for (std::size_t i = 4; i < 260; i += 2)
    init[i] = 'k';
  EXPECT_EQ(DecodeInit(init.data())->appKey, std::string(128, 'k'));
}

TEST(PayRecords, AWrongSizeFieldIsNoRecord) {
  InitBytes init = EncodeInit({"k", 1});
  PutU32(init.data(), 267);
  EXPECT_FALSE(DecodeInit(init.data()));
  RequestBytes req = EncodeRequest({});
  PutU32(req.data(), 4380);
  EXPECT_FALSE(DecodeRequest(req.data()));
  EXPECT_FALSE(DecodeResult(nullptr));
}

TEST(PayRecords, MalformedTextBecomesReplacementCharacters) {
  EXPECT_EQ(Utf16FromUtf8("a\xFF"
                          "b"),
            u"a\uFFFDb");
  EXPECT_EQ(Utf16FromUtf8("\xE5\x8A"), u"\uFFFD\uFFFD");  // cut short
  EXPECT_EQ(Utf8FromUtf16(u"x\xD800y"), "x\xEF\xBF\xBDy");
  EXPECT_EQ(Utf8FromUtf16(Utf16FromUtf8("支付成功\U0001F600")), "支付成功\U0001F600");
}

}  // namespace
}  // namespace varonel::pay
