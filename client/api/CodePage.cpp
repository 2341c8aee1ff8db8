#include "client/api/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace varonel {
namespace {

bool isUtf8Name(const std::string& n) { return n == "UTF-8" || n == "utf-8" || n == "UTF8" || n == "utf8"; }

std::size_t utf8SequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 1;
}

// Converts with iconv; an unconvertible input sequence is replaced by `replacement` and one input byte skipped.
std::string convert(const std::string& to, const std::string& from, const std::string& in, const char* replacement,
                    std::size_t unitOnFailure) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return in;
  std::string out;
  out.reserve(in.size() * 2);
  std::vector<char> buf(4096);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  while (srcLeft > 0) {
    char* dst = buf.data();
    std::size_t dstLeft = buf.size();
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf.data(), buf.size() - dstLeft);
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (truncated sequence at the end)
      out += replacement;
      const std::size_t unit = unitOnFailure ? unitOnFailure : utf8SequenceLength(static_cast<unsigned char>(*src));
      const std::size_t skip = std::min(unit, srcLeft);
      src += skip;
      srcLeft -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  char* dst = buf.data();
  std::size_t dstLeft = buf.size();
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out.append(buf.data(), buf.size() - dstLeft);
  iconv_close(cd);
  return out;
}

}  // namespace

CodePage::CodePage(std::string name) : m_name(std::move(name)) {}

bool CodePage::supported(const std::string& name) {
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

std::string CodePage::decode(const std::string& bytes) const {
  if (isUtf8Name(m_name)) return convert("UTF-8", "UTF-8", bytes, "\xEF\xBF\xBD", 1);
  return convert("UTF-8", m_name, bytes, "\xEF\xBF\xBD", 1);
}

std::string CodePage::encode(const std::string& utf8) const {
  if (isUtf8Name(m_name)) return utf8;
  // A whole character is skipped on failure, so one unmappable character gives one "?".
  return convert(m_name, "UTF-8", utf8, "?", 0);
}

}  // namespace varonel
