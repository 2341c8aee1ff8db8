#pragma once

#include <random>
#include <string>

namespace varonel::test {

// A byte string of random length (0..maxLength) and content, for round-trip tests of the codecs.
inline std::string randomBytes(std::mt19937& rng, std::size_t maxLength) {
  std::uniform_int_distribution<std::size_t> len(0, maxLength);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string s(len(rng), '\0');
  for (auto& c : s)
    c = static_cast<char>(byte(rng));
  return s;
}

}  // namespace varonel::test
