#include <gtest/gtest.h>

#include <random>

#include "tests/support/RandomBytes.h"

#include "client/lines/AddressCodec.h"

namespace varonel {
namespace {

using test::randomBytes;

TEST(AddressCodec, FixedVectors) {
  // Worked out by hand from the three passes (n = 4, 7, 5 when scrambling).
  const std::pair<const char*, const char*> cases[] = {
      {"127.0.0.1", "k5RelVVNUTRHcEJkVTFSNA=="},
      {"127.0.1.12", "k5VelVVNUTRHcEJkVTFSNFRXYzlQUT09"},
      {"vpn.example", "lpWeldVFuVRHMVdOR1JGM1lrZFZQUT09"},
  };
  for (const auto& [address, field] : cases) {
    EXPECT_EQ(ScrambleAddress(address), field);
    EXPECT_EQ(UnscrambleAddress(field), address);
  }
}

TEST(AddressCodec, ScrambleIsTheExactInverseOnRandomBytes) {
  std::mt19937 rng(20240611);
  for (int i = 0; i < 3000; ++i) {
    const std::string a = randomBytes(rng, 40);
    ASSERT_EQ(UnscrambleAddress(ScrambleAddress(a)), a) << "length " << a.size();
  }
}

TEST(AddressCodec, MalformedFieldsDecodeWithoutError) {
  EXPECT_EQ(UnscrambleAddress(""), "");
  EXPECT_NO_THROW(UnscrambleAddress("not base64 at all!"));
  EXPECT_NO_THROW(UnscrambleAddress("=="));
  EXPECT_NO_THROW(UnscrambleAddress("*"));
}

}  // namespace
}  // namespace varonel
