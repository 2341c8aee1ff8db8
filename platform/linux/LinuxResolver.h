#pragma once

#include "platform/Resolver.h"

namespace varonel {

// The system resolver through getaddrinfo, IPv4 only.
class LinuxResolver : public Resolver {
 public:
  std::optional<std::string> resolveIpv4(const std::string& host) override;
};

}  // namespace varonel
