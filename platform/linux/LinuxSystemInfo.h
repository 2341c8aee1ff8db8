#pragma once

#include <mutex>

#include "platform/SystemInfo.h"

namespace varonel {

class LinuxSystemInfo : public SystemInfo {
 public:
  // osReleasePath is read for the product name (PRETTY_NAME, else NAME and VERSION); routeTablePath (the kernel's
  // IPv4 routing table) and netClassPath (a folder per interface holding "address") for the default route's
  // hardware address.
  explicit LinuxSystemInfo(std::string osReleasePath = "/etc/os-release",
                           std::string routeTablePath = "/proc/net/route", std::string netClassPath = "/sys/class/net");

  bool is64BitOs() const override;
  std::string productName() const override;
  std::string computerName() const override;
  std::string defaultRouteMac() const override;
  std::string userSid() const override;
  std::string countryCode() const override;
  int defaultLanguageId() const override;
  std::string browserVersion() const override;
  std::string executableName() const override;

  // The Qt front reports its web engine's version here.
  void setBrowserVersion(std::string version);

  // The product name an os-release text gives.
  static std::string productNameFromOsRelease(const std::string& text);
  // The interface of the default route in a /proc/net/route text (the one of lowest metric that is up, the first
  // of equals); empty when there is none.
  static std::string defaultRouteInterface(const std::string& routeTable);
  // "00-1A-2B-3C-4D-5E" from the text of an interface's "address" file ("00:1a:2b:3c:4d:5e\n"); empty for anything
  // but six bytes, and for six zero bytes (the loopback's).
  static std::string macFromAddressFile(const std::string& text);

 private:
  std::string m_osReleasePath;
  std::string m_routeTablePath;
  std::string m_netClassPath;
  mutable std::mutex m_mutex;
  std::string m_browserVersion;
};

}  // namespace varonel
