#pragma once

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/sim/SimIpHelper.h"

namespace varonel::test {

// The whole file, or "" when it cannot be read.
inline std::string FileText(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The sim routes in the table's order, one log line each.
inline std::string RoutesText(SimIpHelper& ip) {
  std::string text;
  auto rows = ip.routes();
  std::sort(rows.begin(), rows.end(), ForwardRowLess);
  for (const auto& r : rows)
    text += ForwardRowText(r) + "\n";
  return text;
}

}  // namespace varonel::test
