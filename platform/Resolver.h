#pragma once

#include <optional>
#include <string>

namespace varonel {

// The system resolver: a host name (or a dotted address, which resolves to itself) to its first IPv4 address,
// written as dotted decimal text.
class Resolver {
 public:
  virtual ~Resolver() = default;
  virtual std::optional<std::string> resolveIpv4(const std::string& host) = 0;
};

}  // namespace varonel
