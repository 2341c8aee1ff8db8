#pragma once

#include <string>

namespace varonel {

// Facts about the machine and the user that the client reads.
class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  // The operating system is 64-bit.
  virtual bool is64BitOs() const = 0;
  // The operating system's product name, e.g. "Debian GNU/Linux 12 (bookworm)"; empty when unknown.
  virtual std::string productName() const = 0;
  virtual std::string computerName() const = 0;
  // The hardware address of the interface the default route leaves through, as six upper-case hexadecimal bytes
  // joined by "-" ("00-1A-2B-3C-4D-5E"); empty without a default route or when that interface has no such address.
  virtual std::string defaultRouteMac() const = 0;
  // A security identifier for the user: "S-1-22-1-<uid>".
  virtual std::string userSid() const = 0;
  // Two-letter country code of the user's locale ("CN"), empty when unknown.
  virtual std::string countryCode() const = 0;
  // The system default language as a language identifier (0x0804 Simplified Chinese, 0x0409 English (US)...).
  virtual int defaultLanguageId() const = 0;
  // Version of the embedded browser, "" until the front reports it.
  virtual std::string browserVersion() const = 0;
  // File name of the client program, without folder.
  virtual std::string executableName() const = 0;
};

// The computer's short name from its host name: the first label, upper case, at most 15 characters.
std::string NetbiosName(const std::string& hostName);

// Language identifier of a POSIX locale name such as "zh_CN.UTF-8"; 0 when unknown.
int LanguageIdFromLocale(const std::string& locale);

}  // namespace varonel
