#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varonel {

// Code points of a UTF-8 text. A byte that does not start a well-formed sequence becomes one code point of its own
// in 0xDC80..0xDCFF, so that encoding the result gives the input bytes back unchanged.
std::vector<char32_t> Utf8Decode(std::string_view text);
std::string Utf8Encode(const std::vector<char32_t>& cps);
void Utf8Append(std::string& out, char32_t cp);
// Number of code points (characters) of a UTF-8 text.
std::size_t Utf8Length(std::string_view text);

// Leading and trailing characters of code 32 or lower removed.
std::string TrimControl(std::string_view text);

}  // namespace varonel
