#include "client/lines/SplitFields.h"

namespace varonel {

std::vector<std::string> SplitFields(std::string_view text, std::string_view separator) {
  std::vector<std::string> fields;
  fields.reserve(kSplitFieldCount);
  std::size_t pos = 0;
  while (fields.size() < kSplitFieldCount) {
    const std::size_t hit = separator.empty() ? std::string_view::npos : text.find(separator, pos);
    if (hit == std::string_view::npos) {
      fields.emplace_back(text.substr(pos));
      break;
    }
    if (hit > pos) fields.emplace_back(text.substr(pos, hit - pos));
    pos = hit + separator.size();
  }
  fields.resize(kSplitFieldCount);
  return fields;
}

}  // namespace varonel
