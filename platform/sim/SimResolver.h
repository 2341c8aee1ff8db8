#pragma once

#include <map>
#include <mutex>

#include "platform/Resolver.h"

namespace varonel {

// Resolves from a table; a dotted address resolves to itself, any other unlisted name fails.
class SimResolver : public Resolver {
 public:
  void add(const std::string& host, const std::string& address);
  std::optional<std::string> resolveIpv4(const std::string& host) override;

 private:
  std::mutex m_mutex;
  std::map<std::string, std::string> m_table;
};

}  // namespace varonel
