#include "client/dialogs/Captcha.h"

namespace varonel {

namespace {
constexpr int kDraws = 4;
constexpr int kPenStart = 2;
constexpr int kGap = 2;

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
}  // namespace

std::string CaptchaSlot(int slot) {
  char c = 0;
  if (slot >= 1 && slot <= 10) {
    c = static_cast<char>('0' + slot - 1);
  } else if (slot >= 11 && slot <= 36) {
    c = static_cast<char>('A' + slot - 11);
  } else if (slot >= 37 && slot <= 62) {
    c = static_cast<char>('a' + slot - 37);
  }
  if (c == 0 || c == 'I' || c == 'O' || c == 'i' || c == 'l' || c == 'o') return {};
  return std::string(1, c);
}

CaptchaPicture DrawCaptcha(Random& random, int draws) {
  CaptchaPicture p;
  p.draws = draws;
  for (int i = 0; i < kDraws; ++i)
    p.text += CaptchaSlot(random.next(kCaptchaSlots) + 1);
  for (char c : p.text) {
    CaptchaGlyph g;
    g.character = std::string(1, c);
    g.pointSize = 9 + random.next(10);
    unsigned rgb = 0;
    for (int part = 0; part < 3; ++part)
      rgb = (rgb << 8) | (static_cast<unsigned>(random.next(256)) & 0xC0u);
    g.color = rgb;
    g.bold = random.next(2) == 1;
    g.dx = random.next(2);
    g.y = random.next(2);
    p.glyphs.push_back(g);
  }
  return p;
}

std::vector<int> CaptchaPositions(const CaptchaPicture& picture,
                                  const std::function<int(const CaptchaGlyph&)>& drawnWidth) {
  std::vector<int> xs;
  int pen = kPenStart;
  for (const auto& g : picture.glyphs) {
    const int x = pen + g.dx;
    xs.push_back(x);
    pen = x + drawnWidth(g) + kGap;
  }
  return xs;
}

bool CaptchaMatches(const std::string& typed, const std::string& captcha) {
  if (typed.size() != captcha.size()) return false;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    if (upper(typed[i]) != upper(captcha[i])) return false;
  }
  return true;
}

std::string CaptchaBanner(const CaptchaPicture& picture) {
  std::string row;
  for (char c : picture.text) {
    row += ' ';
    row += c;
  }
  row += ' ';
  const std::string rule = "+" + std::string(row.size(), '-') + "+\n";
  return rule + "|" + row + "|\n" + rule;
}

}  // namespace varonel
