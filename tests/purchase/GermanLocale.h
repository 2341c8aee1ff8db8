#pragma once

#include <clocale>
#include <cstdlib>
#include <locale>
#include <string>

#include <unistd.h>

namespace varonel::test {

// Switches the process to de_DE.UTF-8 (decimal comma) for a scope, generating the locale first when the machine
// lacks it and the test runs as root. available() is false when it cannot be had; the test then skips.
class GermanLocale {
 public:
  GermanLocale() {
    const char* before = std::setlocale(LC_ALL, nullptr);
    m_before = before ? before : "C";
    if (!std::setlocale(LC_ALL, kName) && ::geteuid() == 0 &&
        std::system("localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1") == 0) {
      std::setlocale(LC_ALL, kName);
    }
    const char* now = std::setlocale(LC_ALL, nullptr);
    m_available = now && std::string(now) == kName;
    if (m_available) {
      try {
        m_previousGlobal = std::locale::global(std::locale(kName));
      } catch (const std::exception&) {
        m_available = false;
      }
    }
  }
  ~GermanLocale() {
    std::setlocale(LC_ALL, m_before.c_str());
    std::locale::global(m_previousGlobal);
  }
  bool available() const { return m_available; }
  static constexpr const char* kSkipReason =
      "de_DE.UTF-8 is not installed and cannot be generated here (localedef needs root and the locales package)";

 private:
  static constexpr const char* kName = "de_DE.UTF-8";
  std::string m_before;
  std::locale m_previousGlobal = std::locale::classic();
  bool m_available = false;
};

}  // namespace varonel::test
