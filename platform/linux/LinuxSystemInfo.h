#pragma once

#include <mutex>

#include "platform/SystemInfo.h"

namespace varonel {

class LinuxSystemInfo : public SystemInfo {
 public:
  // osReleasePath is read for the product name (PRETTY_NAME, else NAME and VERSION).
  explicit LinuxSystemInfo(std::string osReleasePath = "/etc/os-release");

  bool is64BitOs() const override;
  std::string productName() const override;
  std::string computerName() const override;
  std::string userSid() const override;
  std::string countryCode() const override;
  int defaultLanguageId() const override;
  std::string browserVersion() const override;
  std::string executableName() const override;

  // The Qt front reports its web engine's version here.
  void setBrowserVersion(std::string version);

  // The product name an os-release text gives.
  static std::string productNameFromOsRelease(const std::string& text);

 private:
  std::string m_osReleasePath;
  mutable std::mutex m_mutex;
  std::string m_browserVersion;
};

}  // namespace varonel
