#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varonel {

// The list rule of the game pages' addresses: the text is split at every delimiter and also at every character with
// a code up to 32 (a blank, a control character) outside double quotes; a part in double quotes loses its quotes (a
// doubled quote inside stands for one). Runs of blanks separate once; an empty part between two delimiters is kept,
// and so is an empty last part after a final delimiter.
std::vector<std::string> SplitListRule(std::string_view text, char delimiter);

// The game a game page chose, read from the address it navigated to.
struct GameChoice {
  std::string id, name, area, gameClass;
};

// Whether the address is a game choice at all ("WebGameJqId" in any case).
bool IsGameChoiceAddress(std::string_view url);

// Parts 2 to 5 of the address split at "#", each split at "=" by the list rule, give the identifier, name, area and
// class (the second element of each; a blank cuts a value there), percent-decoded as UTF-8. Empty when there are
// fewer than five parts or a part has no "=".
std::optional<GameChoice> ReadGameChoice(std::string_view url);

}  // namespace varonel
