#include "client/purchase/Amounts.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace varonel {

std::optional<double> ReadRetail(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && (*begin == ' ' || *begin == '\t'))
    ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t'))
    --end;
  if (begin == end) return std::nullopt;
  double v = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, v, std::chars_format::general);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return v;
}

std::optional<std::int32_t> FenOf(double retail) {
  if (!std::isfinite(retail) || retail < 0) return std::nullopt;
  const double fen = std::round(retail * 100.0);
  if (fen > static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
  return static_cast<std::int32_t>(fen);
}

std::string PriceText(double retail) {
  char buf[64];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, retail);
  if (ec != std::errc()) return {};
  return std::string(buf, ptr);
}

std::string AmountText(std::int32_t fen) {
  const std::int64_t v = fen;
  const std::string sign = v < 0 ? "-" : "";
  const std::int64_t a = v < 0 ? -v : v;
  std::string text = sign + std::to_string(a / 100);
  const std::int64_t cents = a % 100;
  if (cents == 0) return text;
  if (cents % 10 == 0) return text + "." + std::to_string(cents / 10);
  return text + "." + (cents < 10 ? "0" : "") + std::to_string(cents);
}

}  // namespace varonel
