#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace varonel {

// Prices and amounts, read and written the same way whatever the process's locale: a price of "19.9" is 1990 fen
// under a German locale too.

// A price in yuan as the service writes it ("30", "19.9", "19.99", also "1e1"); nullopt when the text is not a
// whole decimal number.
std::optional<double> ReadRetail(const std::string& text);
// The price in fen, rounded to the nearest whole number; nullopt when the price is not a finite number from 0 to
// the largest 32-bit amount.
std::optional<std::int32_t> FenOf(double retail);
// The price in the shortest decimal form that reads back as the same number: 30, 19.9, 19.99.
std::string PriceText(double retail);
// The order's amount field from fen: no decimals for whole yuan (3000 -> "30"), one when the hundredths digit is 0
// (1990 -> "19.9"), two otherwise (1999 -> "19.99").
std::string AmountText(std::int32_t fen);

}  // namespace varonel
