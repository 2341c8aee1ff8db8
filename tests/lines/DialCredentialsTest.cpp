#include <gtest/gtest.h>

#include <random>

#include "tests/support/RandomBytes.h"

#include "client/api/DialCredentials.h"

namespace varonel {
namespace {

using test::randomBytes;

TEST(Base64, LenientDecodingRules) {
  const std::pair<std::string, std::string> cases[] = {
      {"aGVsbG8=", "hello"},
      {"aGVsbG8", "hello"},  // no padding needed
      {"aGk=", "hi"},
      {"aGk", "hi"},  // a final group of three characters gives two bytes
      {"QQ", "A"},    // of two characters one byte
      {"Q", ""},      // a single left-over character gives nothing
      {"", ""},
      {"QUJD=A=", std::string("ABC") + "\xfc"},  // an inner "=" counts as -1
      {"*AAA", std::string("\xfc\x00\x00", 3)},  // -1 sets every bit it is shifted over
      {"a=b=", "\xff\xf6"},
  };
  for (const auto& [text, bytes] : cases)
    EXPECT_EQ(Base64Decode(text), bytes) << text;
}

TEST(Base64, EncodeIsTheStandardPaddedForm) {
  EXPECT_EQ(Base64Encode("hello"), "aGVsbG8=");
  EXPECT_EQ(Base64Encode("hi"), "aGk=");
  EXPECT_EQ(Base64Encode("abc"), "YWJj");
  EXPECT_EQ(Base64Encode(std::string("\xfb\xff", 2)), "+/8=");
  EXPECT_EQ(Base64Encode(""), "");
}

TEST(SwapBlocks, SwapsTheFirstTwoBlocksAndItsInverseUndoesIt) {
  EXPECT_EQ(SwapBlocks("abcdefghij", 3), "defabcghij");
  EXPECT_EQ(SwapBlocks("abcd", 3), "dabc");  // a short second block keeps what exists
  EXPECT_EQ(SwapBlocks("ab", 3), "ab");
  EXPECT_EQ(SwapBlocks("", 3), "");
  for (std::string t : {"", "a", "abc", "abcd", "abcde", "abcdef", "abcdefg", "abcdefghijk"}) {
    for (std::size_t n = 1; n <= 7; ++n)
      EXPECT_EQ(SwapBlocks(UnswapBlocks(t, n), n), t) << t << " n=" << n;
  }
}

TEST(DialCredentials, FixedVectors) {
  EXPECT_EQ(EncodeDialUser("vpnuser01"), "ZG5CdWRYTmxjakF4");
  EXPECT_EQ(DecodeDialUser("ZG5CdWRYTmxjakF4"), "vpnuser01");
  const std::string encoded =
      "VlRKNGQxWXdNVWxSYm1oV1lXdGFhRnBGV210alZsbDVUVmM1VlZKc2NIaFZiVEZIWVd4YWNsZHViRlZpUjFKMldWWmFZVlpXV2xsYVJtUk9Wak"
      "puZWxadE1UUlpWa3BYVW14V1YxWkVRVGs9";
  EXPECT_EQ(EncodeDialPassword("secret1", "abcdefgh"), encoded);
  EXPECT_EQ(DecodeDialPassword(encoded), "secret1");
}

TEST(DialCredentials, EncodingsAreExactInversesOnRandomInputs) {
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    const std::string user = randomBytes(rng, 30);
    const std::string password = randomBytes(rng, 30);
    std::string filler = randomBytes(rng, 0);
    for (int k = 0; k < 8; ++k)
      filler.push_back(static_cast<char>(rng() & 0xFF));
    ASSERT_EQ(DecodeDialUser(EncodeDialUser(user)), user);
    ASSERT_EQ(DecodeDialPassword(EncodeDialPassword(password, filler)), password);
    ASSERT_EQ(Base64Decode(Base64Encode(user)), user);
  }
}

TEST(DialCredentials, FillerMustHoldEightCharacters) {
  EXPECT_THROW(EncodeDialPassword("pw", "short"), std::invalid_argument);
  EXPECT_THROW(EncodeDialPassword("pw", "ninechars"), std::invalid_argument);
  EXPECT_EQ(DecodeDialPassword(""), "");
}

}  // namespace
}  // namespace varonel
