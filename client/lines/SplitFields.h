#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace varonel {

// The number of fields SplitFields yields.
inline constexpr std::size_t kSplitFieldCount = 10;

// The field-splitting rule of the line values and of several replies. Scanning from the left, every part before
// an occurrence of the separator is taken when it is not empty and skipped when it is; after the last separator
// the rest is always taken, even when empty. The first ten parts become fields 1-10 (elements 0-9 of the result,
// which always has ten elements); positions beyond the parts present are empty and parts beyond the tenth are
// dropped. So "a,,b" gives the two fields "a" and "b", and "a," gives "a" and "".
// The separator may be longer than one character; an empty separator never matches.
std::vector<std::string> SplitFields(std::string_view text, std::string_view separator);

}  // namespace varonel
