/*
 * Resolves host names from a table. Any text that ParseIpv4 accepts goes back through FormatIpv4
 * without the table being consulted.
 */
#include "platform/sim/SimResolver.h"

#include "platform/IpHelper.h"

namespace varonel {

void SimResolver::add(const std::string& host, const std::string& address) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_table[host] = address;
}

std::optional<std::string> SimResolver::resolveIpv4(const std::string& host) {
  if (auto a = ParseIpv4(host)) return FormatIpv4(*a);
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_table.find(host);
  if (it == m_table.end()) return std::nullopt;
  return it->second;
}

}  // namespace varonel
