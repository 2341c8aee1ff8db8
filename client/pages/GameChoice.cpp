#include "client/pages/GameChoice.h"

#include <algorithm>
#include <cctype>

#include "client/api/Url.h"

namespace varonel {

namespace {
bool isBlank(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}
}  // namespace

std::vector<std::string> SplitListRule(std::string_view text, char delimiter) {
  // The text ends at a NUL character.
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> parts;
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto skipBlanks = [&] {
    while (i < n && isBlank(text[i]))
      ++i;
  };
  skipBlanks();
  while (i < n) {
    std::string part;
    if (text[i] == '"') {
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            part += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        part += text[i++];
      }
    } else {
      const std::size_t start = i;
      while (i < n && !isBlank(text[i]) && text[i] != delimiter)
        ++i;
      part.assign(text.substr(start, i - start));
    }
    parts.push_back(std::move(part));
    skipBlanks();
    // After a quoted part other characters may follow directly: they start the next part.
    if (i < n && text[i] == delimiter) {
      if (i + 1 == n) parts.emplace_back();  // a final delimiter leaves an empty last part
      ++i;
      skipBlanks();
    }
  }
  return parts;
}

bool IsGameChoiceAddress(std::string_view url) {
  static const std::string_view key = "webgamejqid";
  auto it = std::search(url.begin(), url.end(), key.begin(), key.end(),
                        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  return it != url.end();
}

std::optional<GameChoice> ReadGameChoice(std::string_view url) {
  // The address is cut at every "#" first, and each part then split by the list rule at "=": a blank inside a
  // value cuts that value and leaves the other parts where they are (the list rule over the whole address would
  // shift every part after it, and lose the whole choice for one blank in a name).
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t hash = url.find('#', start);
    parts.emplace_back(url.substr(start, hash == std::string_view::npos ? std::string_view::npos : hash - start));
    if (hash == std::string_view::npos) break;
    start = hash + 1;
  }
  if (parts.size() < 5) return std::nullopt;
  std::string values[4];
  for (int k = 0; k < 4; ++k) {
    const std::vector<std::string> pair = SplitListRule(parts[static_cast<std::size_t>(k) + 1], '=');
    if (pair.size() < 2) return std::nullopt;
    values[k] = PercentDecode(pair[1]);
  }
  return GameChoice{values[0], values[1], values[2], values[3]};
}

}  // namespace varonel
