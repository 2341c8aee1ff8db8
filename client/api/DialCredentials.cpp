/*
 * Implements byte-level Base64 and the block swap from which the dial credential chains are built,
 * then composes them. A user name goes through two Base64 layers. A password goes through four
 * Base64 layers and four swap-and-decode rounds, with eight filler characters in the middle. Each
 * Encode function applies the Decode steps in reverse order, using their inverses Base64Encode and
 * UnswapBlocks.
 */
#include "client/api/DialCredentials.h"

#include <cstdint>
#include <stdexcept>

namespace varonel {
namespace {

constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The -1 returned for a character outside the alphabet becomes all ones once cast to uint32_t.
std::int32_t sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// This returns empty when from is at or past the end, and substr clamps count to what remains.
std::string_view part(std::string_view text, std::size_t from, std::size_t count) {
  if (from >= text.size()) return {};
  return text.substr(from, count);
}

}  // namespace

std::string Base64Decode(std::string_view text) {
  for (int i = 0; i < 2 && !text.empty() && text.back() == '='; ++i)
    text.remove_suffix(1);
  std::string out;
  out.reserve(text.size() * 3 / 4 + 2);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const std::size_t group = std::min<std::size_t>(4, text.size() - i);
    // A lone trailing character holds only 6 bits, less than a byte, so it yields nothing.
    if (group < 2) break;
    // Two's complement arithmetic, so that a -1 sets every bit it is shifted over.
    std::uint32_t x = 0;
    for (std::size_t k = 0; k < group; ++k) {
      // The shifts 18, 12, 6 and 0 place the sextets in the low 24 bits. For example, "TWE" gives
      // 19, 22 and 4, which decode to the bytes "Ma".
      x |= static_cast<std::uint32_t>(sextet(text[i + k])) << (18 - 6 * k);
    }
    out.push_back(static_cast<char>((x >> 16) & 0xFF));
    if (group >= 3) out.push_back(static_cast<char>((x >> 8) & 0xFF));
    if (group == 4) out.push_back(static_cast<char>(x & 0xFF));
  }
  return out;
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t group = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t x = 0;
    for (std::size_t k = 0; k < group; ++k)
      x |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + k])) << (16 - 8 * k);
    out.push_back(kAlphabet[(x >> 18) & 63]);
    out.push_back(kAlphabet[(x >> 12) & 63]);
    // A group of one byte gets "==" and a group of two bytes gets "=".
    out.push_back(group >= 2 ? kAlphabet[(x >> 6) & 63] : '=');
    out.push_back(group == 3 ? kAlphabet[x & 63] : '=');
  }
  return out;
}

std::string SwapBlocks(std::string_view text, std::size_t n) {
  std::string out;
  out.reserve(text.size());
  // For example, with "abcdefg" and n = 2 the result is "cd" + "ab" + "efg", which gives
  // "cdabefg".
  out += part(text, n, n);
  out += part(text, 0, n);
  out += part(text, 2 * n, std::string_view::npos);
  return out;
}

std::string UnswapBlocks(std::string_view text, std::size_t n) {
  const std::size_t len = text.size();
  // At n characters or fewer the text is unchanged. At 2n or more, swapping the first two blocks
  // twice restores them, so SwapBlocks is its own inverse.
  if (len <= n || len >= 2 * n) return SwapBlocks(text, n);
  // A text between n and 2n characters long left SwapBlocks as (its tail beyond n) + (its first n).
  std::string out(text.substr(len - n));
  // For example, with n = 3, SwapBlocks turns "abcde" into "deabc", and this rebuilds "abc" +
  // "de".
  out += text.substr(0, len - n);
  return out;
}

std::string DecodeDialUser(std::string_view piece) {
  return Base64Decode(Base64Decode(piece));
}

std::string EncodeDialUser(std::string_view user) {
  return Base64Encode(Base64Encode(user));
}

std::string DecodeDialPassword(std::string_view s) {
  const std::string d = Base64Decode(Base64Decode(Base64Decode(Base64Decode(s))));
  const std::string e = Base64Decode(SwapBlocks(d, 6));
  const std::string f = Base64Decode(SwapBlocks(e, 5));
  // If f has 8 characters or fewer, g is empty.
  const std::string g = f.size() > 8 ? f.substr(8) : std::string();
  const std::string h = Base64Decode(SwapBlocks(g, 6));
  return Base64Decode(SwapBlocks(h, 3));
}

std::string EncodeDialPassword(std::string_view password, std::string_view filler) {
  // Exactly 8 characters are needed because decoding discards the first 8 characters of f.
  if (filler.size() != 8) throw std::invalid_argument("the dial password filler must hold 8 characters");
  const std::string h = UnswapBlocks(Base64Encode(password), 3);
  const std::string g = UnswapBlocks(Base64Encode(h), 6);
  const std::string f = std::string(filler) + g;
  const std::string e = UnswapBlocks(Base64Encode(f), 5);
  const std::string d = UnswapBlocks(Base64Encode(e), 6);
  return Base64Encode(Base64Encode(Base64Encode(Base64Encode(d))));
}

}  // namespace varonel
