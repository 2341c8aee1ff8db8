#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varonel {

// The byte chains of the line query credentials (and of the line addresses, which build on the same two steps).
// They work on bytes: one byte is one character.

// Base64 with the standard alphabet, decoded leniently: up to two trailing "=" are dropped, every full group of
// four characters gives three bytes, a final group of two characters one byte and of three characters two bytes
// (a single left-over character gives nothing). A character outside the alphabet counts as the value -1, whose
// set bits spill into the bytes of its group; no error is raised.
std::string Base64Decode(std::string_view text);
// Standard Base64 with "=" padding; Base64Decode(Base64Encode(b)) == b for every byte string b.
std::string Base64Encode(std::string_view bytes);

// Characters n+1..2n, then 1..n, then 2n+1 to the end (1-based); a text shorter than 2n keeps what exists of each
// block, so a text of n characters or fewer is unchanged.
std::string SwapBlocks(std::string_view text, std::size_t n);
// The exact inverse of SwapBlocks for the same n.
std::string UnswapBlocks(std::string_view text, std::size_t n);

// The line query reply constants: K1 means "dial with the account's own credentials"; S1 separates the user and
// password form, S2 the user-only form.
inline constexpr const char* kLineQueryOwnAccount = "d3f17b0e9kq52a6c8e1b04d7f2ac95be";
inline constexpr const char* kLineQueryUserAndPassword = "5b9e2c07d1f4836ea07c5b2d9e13c4a9";
inline constexpr const char* kLineQueryUserOnly = "5b9e2c07d1f4836ea07c5b2d9e13c4a8";

// The dial user name of a line query reply: Base64 decoded twice.
std::string DecodeDialUser(std::string_view piece);
// Its inverse: Base64 encoded twice.
std::string EncodeDialUser(std::string_view user);

// The dial password of a line query reply:
//   d = B(B(B(B(s)))), e = B(swap(d, 6)), f = B(swap(e, 5)), g = f without its first 8 characters,
//   h = B(swap(g, 6)), result = B(swap(h, 3))    (B: Base64Decode, swap: SwapBlocks).
std::string DecodeDialPassword(std::string_view s);
// Its inverse. filler supplies the 8 characters that the decoding drops; it must hold exactly 8 characters
// (std::invalid_argument otherwise).
std::string EncodeDialPassword(std::string_view password, std::string_view filler);

}  // namespace varonel
