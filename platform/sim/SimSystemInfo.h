/*
 * Gives a SystemInfo whose every answer is a public field with a default value. Each override
 * returns its field as it stands, so a test or the demo changes an answer by assigning the field
 * before the code under test asks. Nothing is read from the running machine.
 */
#pragma once

#include "platform/SystemInfo.h"

namespace varonel {

// Fixed answers that tests and the demo set freely.
class SimSystemInfo : public SystemInfo {
 public:
  bool os64 = true;
  std::string product = "Debian GNU/Linux 12 (bookworm)";
  std::string computer = "varonel-sim";
  std::string sid = "S-1-22-1-1000";
  std::string mac = "02-00-5E-00-53-01";
  std::string country = "CN";
  int languageId = 0x0804;
  std::string browser = "108.0.5359.220";
  std::string executable = "dravik";

  bool is64BitOs() const override { return os64; }
  std::string productName() const override { return product; }
  std::string computerName() const override { return computer; }
  std::string userSid() const override { return sid; }
  std::string defaultRouteMac() const override { return mac; }
  std::string countryCode() const override { return country; }
  int defaultLanguageId() const override { return languageId; }
  std::string browserVersion() const override { return browser; }
  std::string executableName() const override { return executable; }
};

}  // namespace varonel
