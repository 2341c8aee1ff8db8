#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace varonel {

// The code page the service's bodies are written in (GBK by default, the ANSI code page of the service's
// Chinese clients). Logic holds UTF-8; bytes cross the wire in this code page.
class CodePage {
 public:
  explicit CodePage(std::string name = "GBK");
  const std::string& name() const { return m_name; }
  // Bytes of this code page -> UTF-8. A byte sequence the code page does not define becomes U+FFFD.
  std::string decode(const std::string& bytes) const;
  // UTF-8 -> bytes of this code page. A character the code page cannot hold becomes "?".
  std::string encode(const std::string& utf8) const;
  // Whether iconv knows the code page.
  static bool supported(const std::string& name);

 private:
  std::string m_name;
};

// Decodes a body piece by piece as it arrives, so the bytes never have to be held whole: a character cut by the
// end of one piece is completed by the next. The result is the same as CodePage::decode of the whole body.
class CodePageDecoder {
 public:
  explicit CodePageDecoder(const CodePage& page);
  ~CodePageDecoder();
  CodePageDecoder(const CodePageDecoder&) = delete;
  CodePageDecoder& operator=(const CodePageDecoder&) = delete;

  // Appends the UTF-8 of the next bytes to out.
  void feed(std::string_view bytes, std::string& out);
  // The end of the body: a character left incomplete becomes U+FFFD.
  void finish(std::string& out);

  struct Converter;  // the iconv state, shared with CodePage

 private:
  std::unique_ptr<Converter> m_converter;
};

}  // namespace varonel
