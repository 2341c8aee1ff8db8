#pragma once

#include <string>

namespace varonel {

// The answer of the update prompt.
enum class UpdateChoice { DownloadNow, Later };

// Windows the logic opens modally. Each call returns when the window has closed. The fronts implement it (the Qt
// windows, the console's printed equivalents); tests script it.
class Windows {
 public:
  virtual ~Windows() = default;
  // The login window (created, shown modally, destroyed when it closes).
  virtual void showLogin() = 0;
  // The update prompt: caption "软件更新", the two-version text, buttons "立即下载" and "下次再说".
  virtual UpdateChoice showUpdatePrompt(const std::string& caption, const std::string& text) = 0;
  // The registration window "帐户注册" (a fresh one each time), from the login window and the main menu.
  virtual void showRegistration() = 0;
  // The password window "修改密码" (a fresh one each time), from the main menu.
  virtual void showPasswordChange() = 0;
  // Puts text on the clipboard.
  virtual void setClipboardText(const std::string& text) { (void)text; }
};

}  // namespace varonel
