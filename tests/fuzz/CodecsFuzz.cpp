// The address and dial-credential codecs: every encoding is undone by its decoding, and decoding anything at all
// gives some text without harm.
#include <string_view>

#include "client/api/DialCredentials.h"
#include "client/lines/AddressCodec.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varonel;
  const std::string in = fuzz::bytes(data, size);
  FUZZ_CHECK(Base64Decode(Base64Encode(in)) == in);
  FUZZ_CHECK(UnscrambleAddress(ScrambleAddress(in)) == in);
  for (std::size_t n = 0; n <= 8; ++n)
    FUZZ_CHECK(UnswapBlocks(SwapBlocks(in, n), n) == in);
  FUZZ_CHECK(DecodeDialUser(EncodeDialUser(in)) == in);
  // the first eight bytes (when there are that many) fill what the password decoding drops
  const std::string filler = in.size() >= 8 ? in.substr(0, 8) : std::string("01234567");
  FUZZ_CHECK(DecodeDialPassword(EncodeDialPassword(in, filler)) == in);
  UnscrambleAddress(in);
  Base64Decode(in);
  DecodeDialUser(in);
  DecodeDialPassword(in);
  return 0;
}
