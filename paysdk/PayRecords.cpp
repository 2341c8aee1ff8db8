#include "paysdk/PayRecords.h"

#include <algorithm>
#include <cstring>

namespace varonel::pay {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (cp >> 10));
    out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
  }
}

bool isHigh(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool isLow(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

std::u16string Utf16FromUtf8(const std::string& text) {
  std::u16string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    int extra = 0;
    char32_t cp = 0;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3;
      cp = b & 0x07;
    } else {
      appendUtf16(out, kReplacement);
      ++i;
      continue;
    }
    if (i + static_cast<std::size_t>(extra) >= n) {  // fewer continuation bytes than the lead byte announces
      appendUtf16(out, kReplacement);
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char c = s[i + static_cast<std::size_t>(k)];
      if ((c & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (!ok || cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      appendUtf16(out, kReplacement);
      ++i;
      continue;
    }
    appendUtf16(out, cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string Utf8FromUtf16(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (isHigh(u) && i + 1 < text.size() && isLow(text[i + 1])) {
      appendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (isHigh(u) || isLow(u)) {
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, u);
    }
  }
  return out;
}

void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutI64(std::uint8_t* p, std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i)
    p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | p[i];
  return v;
}

std::int64_t GetI64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i)
    v = (v << 8) | p[i];
  return static_cast<std::int64_t>(v);
}

void PutText(std::uint8_t* field, std::size_t fieldBytes, const std::u16string& text) {
  std::memset(field, 0, fieldBytes);
  if (fieldBytes < 2) return;
  std::size_t units = std::min(text.size(), fieldBytes / 2 - 1);
  if (units > 0 && units < text.size() && isHigh(text[units - 1])) --units;
  for (std::size_t i = 0; i < units; ++i) {
    field[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
    field[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
  }
}

std::u16string GetText(const std::uint8_t* field, std::size_t fieldBytes) {
  std::u16string out;
  for (std::size_t i = 0; i + 1 < fieldBytes; i += 2) {
    const auto u = static_cast<char16_t>(field[i] | (field[i + 1] << 8));
    if (u == 0) break;
    out += u;
  }
  return out;
}

InitBytes EncodeInit(const InitRecord& r) {
  InitBytes b{};
  PutU32(b.data(), kInitSize);
  PutText(b.data() + init::kAppKey, init::kAppKeyBytes, Utf16FromUtf8(r.appKey));
  PutI64(b.data() + init::kAppNumber, r.appNumber);
  return b;
}

RequestBytes EncodeRequest(const PayRequest& r) {
  using namespace request;
  RequestBytes b{};
  PutU32(b.data(), kRequestSize);
  PutText(b.data() + kOrderId, kOrderIdBytes, Utf16FromUtf8(r.orderId));
  PutU32(b.data() + kAmount, static_cast<std::uint32_t>(r.amount));
  PutI64(b.data() + kOrderTime, r.orderTime);
  PutText(b.data() + kUser, kUserBytes, Utf16FromUtf8(r.userName));
  PutText(b.data() + kProduct, kProductBytes, Utf16FromUtf8(r.productId));
  PutText(b.data() + kTitle, kTitleBytes, Utf16FromUtf8(r.title));
  return b;
}

ResultBytes EmptyResult() {
  ResultBytes b{};
  PutU32(b.data(), kResultSize);
  return b;
}

void FillResult(std::uint8_t* record, const PayResult& r) {
  std::memset(record + 4, 0, kResultSize - 4);
  PutU32(record + result::kPaymentNumber, r.paymentNumber);
  PutU32(record + result::kError, static_cast<std::uint32_t>(r.error));
  PutText(record + result::kPayText, result::kPayTextBytes, Utf16FromUtf8(r.payText));
}

std::optional<InitRecord> DecodeInit(const std::uint8_t* record) {
  if (!record || GetU32(record) != kInitSize) return std::nullopt;
  return InitRecord{Utf8FromUtf16(GetText(record + init::kAppKey, init::kAppKeyBytes)),
                    GetI64(record + init::kAppNumber)};
}

std::optional<PayRequest> DecodeRequest(const std::uint8_t* record) {
  using namespace request;
  if (!record || GetU32(record) != kRequestSize) return std::nullopt;
  PayRequest r;
  r.orderId = Utf8FromUtf16(GetText(record + kOrderId, kOrderIdBytes));
  r.amount = static_cast<std::int32_t>(GetU32(record + kAmount));
  r.orderTime = GetI64(record + kOrderTime);
  r.userName = Utf8FromUtf16(GetText(record + kUser, kUserBytes));
  r.productId = Utf8FromUtf16(GetText(record + kProduct, kProductBytes));
  r.title = Utf8FromUtf16(GetText(record + kTitle, kTitleBytes));
  return r;
}

std::optional<PayResult> DecodeResult(const std::uint8_t* record) {
  if (!record || GetU32(record) != kResultSize) return std::nullopt;
  PayResult r;
  r.paymentNumber = GetU32(record + result::kPaymentNumber);
  r.error = static_cast<std::int32_t>(GetU32(record + result::kError));
  r.payText = Utf8FromUtf16(GetText(record + result::kPayText, result::kPayTextBytes));
  return r;
}

}  // namespace varonel::pay
