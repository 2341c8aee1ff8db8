#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "client/core/Windows.h"

namespace varonel::test {

// Windows for tests: the login, the registration and the password windows run what the test gives; the update prompt
// answers as scripted ("下次再说" when nothing is scripted) and records what it showed.
class ScriptedWindows : public Windows {
 public:
  std::function<void()> login;
  std::function<void()> registration;
  std::function<void()> passwordChange;
  std::deque<UpdateChoice> updateAnswers;
  std::vector<std::string> shown;
  std::string clipboard;

  void showLogin() override {
    shown.push_back("login");
    if (login) login();
  }
  UpdateChoice showUpdatePrompt(const std::string& caption, const std::string& text) override {
    shown.push_back("update:" + caption + ":" + text);
    if (updateAnswers.empty()) return UpdateChoice::Later;
    auto a = updateAnswers.front();
    updateAnswers.pop_front();
    return a;
  }
  void showRegistration() override {
    shown.push_back("registration");
    if (registration) registration();
  }
  void showPasswordChange() override {
    shown.push_back("passwordChange");
    if (passwordChange) passwordChange();
  }
  void setClipboardText(const std::string& text) override { clipboard = text; }
};

}  // namespace varonel::test
