#pragma once

#include <string>

namespace varonel {

enum class MessageIcon { None, Information, Warning, Error, Question };

// Modal things the logic asks of the front: each call returns when the user has answered.
class Prompts {
 public:
  virtual ~Prompts() = default;
  // A message box with an OK button.
  virtual void message(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
  // A Yes/No question box (question icon); true for Yes.
  virtual bool question(const std::string& text, const std::string& caption) = 0;
  // A tray balloon with an information icon, shown for 10 seconds.
  virtual void balloon(const std::string& title, const std::string& text) = 0;
};

}  // namespace varonel
