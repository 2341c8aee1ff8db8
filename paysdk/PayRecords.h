#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The payment library's records in C++: building them byte for byte and reading them back, with every copy bounded
// by its field and every read bounded even when the field holds no terminator. Shared by the library and the
// client that calls it.
namespace varonel::pay {

inline constexpr std::size_t kInitSize = 268;
inline constexpr std::size_t kRequestSize = 3380;
inline constexpr std::size_t kResultSize = 4380;

// Offsets and sizes in bytes.
namespace init {
inline constexpr std::size_t kAppKey = 4, kAppKeyBytes = 256, kAppNumber = 260;
}
namespace request {
inline constexpr std::size_t kOrderId = 4, kOrderIdBytes = 80, kAmount = 84, kOrderTime = 88, kUser = 96,
                             kUserBytes = 80, kProduct = 176, kProductBytes = 80, kTitle = 256, kTitleBytes = 800;
}
namespace result {
inline constexpr std::size_t kPaymentNumber = 4, kError = 8, kPayText = 268, kPayTextBytes = 4096;
}

using InitBytes = std::array<std::uint8_t, kInitSize>;
using RequestBytes = std::array<std::uint8_t, kRequestSize>;
using ResultBytes = std::array<std::uint8_t, kResultSize>;

// UTF-8 and UTF-16. Malformed input becomes U+FFFD.
std::u16string Utf16FromUtf8(const std::string& text);
std::string Utf8FromUtf16(const std::u16string& text);

// Little-endian integers at p.
void PutU32(std::uint8_t* p, std::uint32_t v);
void PutI64(std::uint8_t* p, std::int64_t v);
std::uint32_t GetU32(const std::uint8_t* p);
std::int64_t GetI64(const std::uint8_t* p);

// Writes text into a field of fieldBytes bytes: at most fieldBytes / 2 - 1 code units (never half of a surrogate
// pair), a terminator, zeros after it.
void PutText(std::uint8_t* field, std::size_t fieldBytes, const std::u16string& text);
// Reads a field up to its terminator or its end, whichever comes first.
std::u16string GetText(const std::uint8_t* field, std::size_t fieldBytes);

struct InitRecord {
  std::string appKey;  // UTF-8
  std::int64_t appNumber = 0;
};
struct PayRequest {
  std::string orderId;
  std::int32_t amount = 0;  // fen
  std::int64_t orderTime = 0;
  std::string userName;
  std::string productId;
  std::string title;
};
struct PayResult {
  std::uint32_t paymentNumber = 0;
  std::int32_t error = 0;
  std::string payText;
};

InitBytes EncodeInit(const InitRecord& r);
RequestBytes EncodeRequest(const PayRequest& r);
// An empty result record: the size set, the rest zero.
ResultBytes EmptyResult();
void FillResult(std::uint8_t* record, const PayResult& r);  // keeps the size field as the caller set it

// nullopt when the record's size field is not its laid-out size.
std::optional<InitRecord> DecodeInit(const std::uint8_t* record);
std::optional<PayRequest> DecodeRequest(const std::uint8_t* record);
std::optional<PayResult> DecodeResult(const std::uint8_t* record);

}  // namespace varonel::pay
