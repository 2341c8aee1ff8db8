#include "client/lines/AddressCodec.h"

#include "client/api/DialCredentials.h"

namespace varonel {
namespace {

constexpr std::size_t kPasses[] = {5, 7, 4};

}  // namespace

std::string UnscrambleAddress(std::string_view field) {
  std::string text(field);
  for (std::size_t n : kPasses)
    text = Base64Decode(SwapBlocks(text, n));
  return text;
}

std::string ScrambleAddress(std::string_view address) {
  std::string text(address);
  for (auto it = std::rbegin(kPasses); it != std::rend(kPasses); ++it)
    text = UnswapBlocks(Base64Encode(text), *it);
  return text;
}

}  // namespace varonel
