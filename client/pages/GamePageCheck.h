#pragma once

#include <optional>
#include <string>

namespace varonel {

// The check of the main window's game page (`web2`): the page proves it loaded by the value "2022" in its element
// "vrcheck"; when `webtime` fires without that proof, the page is reloaded once.
class GamePageCheck {
 public:
  // A document of the page completed. True when the front should read "vrcheck" from it and hand the answer to
  // vrcheckRead (the first completion after start is ignored, and so are the documents of frames).
  bool DocumentComplete(bool topLevel);
  // The page's answer: the element's value, or nothing when it could not be read (the previous value stays).
  void vrcheckRead(const std::optional<std::string>& value);
  // `webtime` fired: whether the page must be reloaded.
  bool ReloadWanted() const { return m_value != "2022"; }
  const std::string& value() const { return m_value; }

 private:
  bool m_completedOnce = false;  // the first completion after start is behind
  std::string m_value;
};

}  // namespace varonel
