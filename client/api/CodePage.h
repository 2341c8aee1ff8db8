#pragma once

#include <string>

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

}  // namespace varonel
