#pragma once

#include <algorithm>
#include <filesystem>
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

// Every process's command line, the words joined by blanks, one line each ("PID: WORDS").
inline std::string AllCommandLines() {
  std::string all;
  for (const auto& p : std::filesystem::directory_iterator("/proc")) {
    const std::string name = p.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string line = FileText(p.path().string() + "/cmdline");
    for (char& c : line)
      if (c == '\0') c = ' ';
    all += name + ": " + line + "\n";
  }
  return all;
}

}  // namespace varonel::test
