#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "client/purchase/Amounts.h"
#include "client/purchase/OrderId.h"
#include "tests/purchase/GermanLocale.h"

namespace varonel {
namespace {

struct PriceCase {
  const char* retail;
  std::int32_t fen;
  const char* amountField;
  const char* priceLabel;
};
const PriceCase kPrices[] = {
    {"30", 3000, "30", "30"},    {"19.9", 1990, "19.9", "19.9"}, {"19.99", 1999, "19.99", "19.99"},
    {"0.01", 1, "0.01", "0.01"}, {"0.1", 10, "0.1", "0.1"},
};

void expectPrices() {
  for (const auto& c : kPrices) {
    SCOPED_TRACE(c.retail);
    const auto retail = ReadRetail(c.retail);
    ASSERT_TRUE(retail);
    EXPECT_EQ(FenOf(*retail), c.fen);
    EXPECT_EQ(AmountText(c.fen), c.amountField);
    EXPECT_EQ(PriceText(*retail), c.priceLabel);
  }
}

TEST(Amounts, PricesInFenAndWrittenBack) {
  expectPrices();
}

TEST(Amounts, TheSameUnderAGermanLocale) {
  test::GermanLocale german;
  if (!german.available()) GTEST_SKIP() << test::GermanLocale::kSkipReason;
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 19.9);
  ASSERT_EQ(std::string(probe), "19,9") << "the locale is not in force";
  expectPrices();
}

TEST(Amounts, PricesThatAreNoFiniteNumberInRangeAreRefused) {
  for (const char* text : {"", "abc", "19,9", "19.9x", "0x10"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ReadRetail(text));
  }
  for (const char* text : {"nan", "inf", "-1", "1e300", "21474837"}) {
    SCOPED_TRACE(text);
    const auto v = ReadRetail(text);
    ASSERT_TRUE(v);
    EXPECT_FALSE(FenOf(*v));
  }
  EXPECT_EQ(FenOf(21474836.47), 2147483647);
}

TEST(OrderIdentifier, DateBlankPaddedRandomPartAndTime) {
  ScriptedRandom random;
  random.push(1234567);
  random.push(99999999);
  random.push(0);
  const LocalDateTime t{2026, 12, 3, 4, 5, 6, 789};
  const std::string seven = MakeOrderIdentifier(t, random);
  EXPECT_EQ(seven, "20261203- 1234567-040506");
  EXPECT_EQ(MakeOrderIdentifier(t, random), "20261203-99999999-040506");
  EXPECT_EQ(MakeOrderIdentifier(t, random), "20261203-       0-040506");
  EXPECT_EQ(seven.size(), 24u);
}

}  // namespace
}  // namespace varonel
