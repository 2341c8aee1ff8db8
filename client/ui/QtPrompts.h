#pragma once

#include <functional>

#include "client/core/Prompts.h"

class QWidget;

namespace varonel {

// Message boxes and questions as QMessageBox; balloons through the tray icon the main window gives.
class QtPrompts : public Prompts {
 public:
  std::function<QWidget*()> parent;
  std::function<void(const std::string&, const std::string&)> showBalloon;

  void message(const std::string& text, const std::string& caption, MessageIcon icon) override;
  bool question(const std::string& text, const std::string& caption) override;
  void balloon(const std::string& title, const std::string& text) override;
};

}  // namespace varonel
