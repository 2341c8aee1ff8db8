#pragma once

#include <cstddef>

namespace varonel {

struct CharPair {
  char32_t from;
  char32_t to;
};

// Sorted by `from`; generated at build time from the OpenCC character dictionaries.
extern const CharPair kSimplifiedToTraditional[];
extern const std::size_t kSimplifiedToTraditionalSize;
extern const CharPair kTraditionalToSimplified[];
extern const std::size_t kTraditionalToSimplifiedSize;

}  // namespace varonel
