#pragma once

#include <deque>
#include <string>
#include <vector>

#include "client/core/Prompts.h"

namespace varonel::test {

// Records what the logic showed and answers questions as the test scripted (Yes when nothing is scripted).
class RecordingPrompts : public Prompts {
 public:
  struct Shown {
    std::string kind;  // "message", "question", "balloon"
    std::string text;
    std::string caption;
    MessageIcon icon = MessageIcon::None;
  };
  std::vector<Shown> shown;
  std::deque<bool> answers;

  void message(const std::string& text, const std::string& caption, MessageIcon icon) override {
    shown.push_back({"message", text, caption, icon});
  }
  bool question(const std::string& text, const std::string& caption) override {
    shown.push_back({"question", text, caption, MessageIcon::Question});
    if (answers.empty()) return true;
    bool a = answers.front();
    answers.pop_front();
    return a;
  }
  void balloon(const std::string& title, const std::string& text) override {
    shown.push_back({"balloon", text, title, MessageIcon::Information});
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& s : shown)
      out.push_back(s.text);
    return out;
  }
};

}  // namespace varonel::test
