#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/core/Random.h"

namespace varonel {

// The captcha picture of the registration window: 65 x 24 pixels on white, drawn at a fixed 96 dpi in one readable
// typeface that the install scripts provide, so that the point sizes mean the same on every screen.
inline constexpr int kCaptchaWidth = 65;
inline constexpr int kCaptchaHeight = 24;
inline constexpr int kCaptchaDpi = 96;
inline constexpr const char* kCaptchaFamily = "Noto Sans CJK SC";
inline constexpr int kCaptchaSlots = 62;

// The character of a slot of the captcha alphabet, 1 to 62: "0"-"9", "A"-"Z", "a"-"z", each at the slot of its
// alphabet position; the slots of "I", "O", "i", "l" and "o" are empty (""), as is every number outside 1-62.
std::string CaptchaSlot(int slot);

// One character of the picture and how it is drawn.
struct CaptchaGlyph {
  std::string character;
  int pointSize = 9;   // 9 to 18
  unsigned color = 0;  // 0xRRGGBB, each part 0, 64, 128 or 192
  bool bold = false;
  int dx = 0;  // 0 or 1: added to the pen position
  int y = 0;   // 0 or 1: the top of the character
};

// The captcha now shown: its text and the plan the front draws it by. `draws` counts the drawings, so that the
// front sees a new picture even when the text repeats.
struct CaptchaPicture {
  std::string text;
  std::vector<CaptchaGlyph> glyphs;
  int draws = 0;
  bool handCursor = true;
};

// A new captcha: four draws of a slot (an empty slot adds nothing), then for each character its size, colour
// (red, green, blue), weight and offsets, in that order, all from random.
CaptchaPicture DrawCaptcha(Random& random, int draws);

// The left edge of each glyph: the pen starts at x = 2; a glyph is drawn at the pen plus its dx, and the next pen is
// that position plus the glyph's drawn width (as the front's font measures it) plus 2.
std::vector<int> CaptchaPositions(const CaptchaPicture& picture,
                                  const std::function<int(const CaptchaGlyph&)>& drawnWidth);

// The typed text is the captcha, letters compared without regard to case.
bool CaptchaMatches(const std::string& typed, const std::string& captcha);

// The captcha as a text banner for a terminal: the characters spaced out in a frame, one line each row.
std::string CaptchaBanner(const CaptchaPicture& picture);

}  // namespace varonel
