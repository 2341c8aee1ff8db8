#include "platform/RasEntry.h"

#include <cstdio>

namespace varonel {

std::string RasIpAddr::toString() const {
  return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d);
}

bool RasIpAddr::parse(const std::string& text, RasIpAddr& out) {
  unsigned v[4];
  char tail = 0;
  if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4) return false;
  for (unsigned x : v)
    if (x > 255) return false;
  for (char ch : text)
    if (!(ch == '.' || (ch >= '0' && ch <= '9'))) return false;
  out = RasIpAddr{static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]), static_cast<std::uint8_t>(v[2]),
                  static_cast<std::uint8_t>(v[3])};
  return true;
}

bool IsValidRasEntryName(const std::string& name) {
  if (name.empty() || name.size() > 256) return false;
  if (name[0] == '.' || name[0] == ' ') return false;
  for (unsigned char ch : name)
    if (ch < 0x20 || ch == 0x7f || ch == '/' || ch == '\\') return false;
  return true;
}

}  // namespace varonel
