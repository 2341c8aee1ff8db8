/*
 * Checks the captcha helpers: the 1-based alphabet slots and their blanks for look-alike
 * characters, drawing the text and each glyph's looks from a random source, laying the glyphs out,
 * matching typed text, and the text banner. A scripted source makes one draw exact, and a seeded
 * standard source checks the ranges over many draws.
 */
#include <gtest/gtest.h>

#include <set>

#include "client/dialogs/Captcha.h"

namespace varonel {
namespace {

TEST(Captcha, AlphabetSlots) {
  // Slots 1 to 10 are digits, 11 to 36 capitals and 37 to 62 small letters. The slots of I, O, i,
  // l and o are empty, as is any slot outside 1 to 62.
  const std::pair<int, std::string> cases[] = {{1, "0"},  {10, "9"}, {11, "A"}, {18, "H"}, {19, ""},  {20, "J"},
                                               {24, "N"}, {25, ""},  {26, "P"}, {36, "Z"}, {37, "a"}, {44, "h"},
                                               {45, ""},  {47, "k"}, {48, ""},  {50, "n"}, {51, ""},  {52, "p"},
                                               {62, "z"}, {0, ""},   {63, ""},  {-1, ""}};
  for (const auto& [slot, character] : cases)
    EXPECT_EQ(CaptchaSlot(slot), character) << slot;
  int filled = 0;
  for (int slot = 1; slot <= kCaptchaSlots; ++slot)
    filled += CaptchaSlot(slot).empty() ? 0 : 1;
  // Five empty slots out of 62 leave 57.
  EXPECT_EQ(filled, 57);
}

TEST(Captcha, DrawsFourSlotsThenEachCharactersLook) {
  ScriptedRandom random;
  // slots 37 "a", 8 "7", 21 "K", 19 (the empty slot of "I")
  for (int v : {36, 7, 20, 18})
    random.push(v);
  // per character: size, red, green, blue, bold, dx, y
  for (int v : {0, 255, 64, 1, 1, 1, 0})
    random.push(v);
  for (int v : {9, 63, 128, 191, 0, 0, 1})
    random.push(v);
  for (int v : {5, 0, 0, 0, 0, 0, 0})
    random.push(v);
  // Each slot draw v picks slot v + 1, so 36 gives slot 37, "a"; the fourth draw lands on an empty
  // slot, which leaves three characters and three glyphs.
  const CaptchaPicture p = DrawCaptcha(random, 3);
  EXPECT_EQ(p.text, "a7K");
  EXPECT_EQ(p.draws, 3);
  ASSERT_EQ(p.glyphs.size(), 3u);
  const auto& a = p.glyphs[0];
  EXPECT_EQ(a.character, "a");
  // pointSize is 9 plus the size draw: the draws 0, 9 and 5 give 9, 18 and 14.
  EXPECT_EQ(a.pointSize, 9);
  // Each channel keeps only its top two bits: 255, 64 and 1 become C0, 40 and 00; for the seven,
  // 63, 128 and 191 become 00, 80 and 80.
  EXPECT_EQ(a.color, 0xC04000u);
  EXPECT_TRUE(a.bold);
  EXPECT_EQ(a.dx, 1);
  EXPECT_EQ(a.y, 0);
  const auto& seven = p.glyphs[1];
  EXPECT_EQ(seven.pointSize, 18);
  EXPECT_EQ(seven.color, 0x008080u);
  EXPECT_FALSE(seven.bold);
  EXPECT_EQ(seven.dx, 0);
  EXPECT_EQ(seven.y, 1);
  EXPECT_EQ(p.glyphs[2].pointSize, 14);
  EXPECT_EQ(p.glyphs[2].color, 0u);

  // The pen starts at 2; each glyph at the pen plus its dx; the next pen 2 past the glyph's width.
  const std::vector<int> widths = {10, 12, 8};
  std::size_t i = 0;
  // Glyph 0 is at 2+1=3 and has width 10, so the next pen is 3+10+2=15; glyph 1 is at 15+0, width
  // 12, next pen 29; glyph 2 is at 29.
  EXPECT_EQ(CaptchaPositions(p, [&](const CaptchaGlyph&) { return widths[i++]; }), (std::vector<int>{3, 15, 29}));
}

TEST(Captcha, EveryDrawKeepsToTheRules) {
  StdRandom random(20240605);
  std::set<std::size_t> lengths;
  for (int n = 0; n < 2000; ++n) {
    const CaptchaPicture p = DrawCaptcha(random, n);
    lengths.insert(p.text.size());
    ASSERT_EQ(p.glyphs.size(), p.text.size());
    for (const auto& g : p.glyphs) {
      ASSERT_EQ(g.character.find_first_of("IOilo"), std::string::npos);
      ASSERT_GE(g.pointSize, 9);
      ASSERT_LE(g.pointSize, 18);
      // Only the bits of 0xC0 in each channel may be set, as in the scripted draw.
      ASSERT_EQ(g.color & ~0xC0C0C0u, 0u);
      ASSERT_TRUE(g.dx == 0 || g.dx == 1);
      ASSERT_TRUE(g.y == 0 || g.y == 1);
    }
  }
  // Mostly four characters, now and then three (an empty slot), never more.
  EXPECT_TRUE(lengths.count(4) && lengths.count(3));
  EXPECT_EQ(*lengths.rbegin(), 4u);
}

TEST(Captcha, TypedTextMatchesWithoutRegardToCase) {
  struct Case {
    std::string typed, captcha;
    bool match;
  };
  const Case cases[] = {
      {"AB3K", "aB3k", true}, {"ab3k", "aB3k", true},   {"aB3k", "aB3k", true},   {"ab3", "ab3", true},
      {"ab3", "ab3k", false}, {" ab3k", "ab3k", false}, {"ab3k ", "ab3k", false}, {"", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CaptchaMatches(c.typed, c.captcha), c.match) << c.typed << " / " << c.captcha;
}

TEST(Captcha, TextBanner) {
  CaptchaPicture p;
  p.text = "a7K";
  // The border has one dash for each character and each space between them: 2·3+1 = 7 dashes for
  // three characters.
  EXPECT_EQ(CaptchaBanner(p), "+-------+\n| a 7 K |\n+-------+\n");
}

}  // namespace
}  // namespace varonel
