#include "client/api/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace varonel {
namespace {

bool isUtf8Name(const std::string& n) {
  return n == "UTF-8" || n == "utf-8" || n == "UTF8" || n == "utf8";
}

std::size_t utf8SequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 1;
}

constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

// iconv with a replacement for what it cannot convert: the replacement is written and one unit of input (one byte,
// or one UTF-8 sequence when unitOnFailure is 0) skipped. A sequence cut by the end of a piece is kept for the next.
struct CodePageDecoder::Converter {
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  const char* replacement = kReplacementCharacter;
  std::size_t unitOnFailure = 1;
  std::string pending;

  Converter(const std::string& to, const std::string& from, const char* replacementText, std::size_t unit)
      : cd(iconv_open(to.c_str(), from.c_str())), replacement(replacementText), unitOnFailure(unit) {}
  ~Converter() {
    if (open()) iconv_close(cd);
  }
  bool open() const { return cd != reinterpret_cast<iconv_t>(-1); }

  void run(const char* data, std::size_t size, std::string& out, bool last) {
    if (!open()) {
      out.append(data, size);  // an unknown code page passes the bytes through
      return;
    }
    char buf[4096];
    char* src = const_cast<char*>(data);
    std::size_t srcLeft = size;
    while (srcLeft > 0) {
      char* dst = buf;
      std::size_t dstLeft = sizeof buf;
      const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
      const int err = errno;
      out.append(buf, sizeof buf - dstLeft);
      if (r != static_cast<std::size_t>(-1)) continue;
      if (err == E2BIG) continue;
      if (err == EINVAL && !last) {
        pending.assign(src, srcLeft);  // the start of a character whose rest comes with the next piece
        return;
      }
      // EILSEQ, or EINVAL at the very end (a truncated sequence)
      out += replacement;
      const std::size_t unit = unitOnFailure ? unitOnFailure : utf8SequenceLength(static_cast<unsigned char>(*src));
      const std::size_t skip = std::min(unit, srcLeft);
      src += skip;
      srcLeft -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    if (last) {
      char* dst = buf;
      std::size_t dstLeft = sizeof buf;
      iconv(cd, nullptr, nullptr, &dst, &dstLeft);
      out.append(buf, sizeof buf - dstLeft);
    }
  }

  void feed(std::string_view bytes, std::string& out, bool last) {
    if (pending.empty()) {
      run(bytes.data(), bytes.size(), out, last);
      return;
    }
    std::string joined = std::move(pending);
    pending.clear();
    joined.append(bytes);
    run(joined.data(), joined.size(), out, last);
  }
};

namespace {

std::string convert(const std::string& to, const std::string& from, const std::string& in, const char* replacement,
                    std::size_t unitOnFailure) {
  CodePageDecoder::Converter c(to, from, replacement, unitOnFailure);
  if (!c.open()) return in;
  std::string out;
  out.reserve(in.size());
  c.run(in.data(), in.size(), out, true);
  return out;
}

std::string decoderSource(const CodePage& page) {
  return isUtf8Name(page.name()) ? "UTF-8" : page.name();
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
  return convert("UTF-8", decoderSource(*this), bytes, kReplacementCharacter, 1);
}

std::string CodePage::encode(const std::string& utf8) const {
  if (isUtf8Name(m_name)) return utf8;
  // A whole character is skipped on failure, so one unmappable character gives one "?".
  return convert(m_name, "UTF-8", utf8, "?", 0);
}

CodePageDecoder::CodePageDecoder(const CodePage& page)
    : m_converter(std::make_unique<Converter>("UTF-8", decoderSource(page), kReplacementCharacter, 1)) {}

CodePageDecoder::~CodePageDecoder() = default;

void CodePageDecoder::feed(std::string_view bytes, std::string& out) {
  m_converter->feed(bytes, out, false);
}

void CodePageDecoder::finish(std::string& out) {
  m_converter->feed({}, out, true);
}

}  // namespace varonel
