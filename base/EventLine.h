#pragma once

#include <ostream>
#include <string>

namespace varonel {

// One event a line for scripts: "kind<TAB>text", line breaks inside the text written as "\n" (carriage returns
// dropped), so that every event stays on its line.
inline void PrintEvent(std::ostream& out, const std::string& kind, const std::string& text) {
  std::string flat;
  for (char c : text) {
    if (c == '\n') {
      flat += "\\n";
    } else if (c != '\r') {
      flat += c;
    }
  }
  out << kind << '\t' << flat << std::endl;
}

}  // namespace varonel
