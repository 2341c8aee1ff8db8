#pragma once

#include <iostream>
#include <string>

#include "client/core/Prompts.h"
#include "client/core/Windows.h"
#include "platform/Shell.h"

namespace varonel {

// One event a line: "kind<TAB>text", line breaks inside the text written as "\n".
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

// Message boxes and balloons become lines; questions are answered as the command was told.
class ConsolePrompts : public Prompts {
 public:
  explicit ConsolePrompts(bool answerYes = true) : m_answerYes(answerYes) {}
  void message(const std::string& text, const std::string&, MessageIcon) override {
    PrintEvent(std::cout, "message", text);
  }
  bool question(const std::string& text, const std::string&) override {
    PrintEvent(std::cout, "question", text);
    PrintEvent(std::cout, "answer", m_answerYes ? "yes" : "no");
    return m_answerYes;
  }
  void balloon(const std::string& title, const std::string& text) override {
    PrintEvent(std::cout, "balloon", title + ": " + text);
  }

 private:
  bool m_answerYes;
};

// What the client hands to the system shell is printed; on the linux platform it is also opened.
class ConsoleShell : public Shell {
 public:
  explicit ConsoleShell(Shell* real) : m_real(real) {}
  bool open(const std::string& target) override {
    PrintEvent(std::cout, "open", target);
    return m_real ? m_real->open(target) : true;
  }
  bool fileExists(const std::string& path) const override { return m_real && m_real->fileExists(path); }
  bool removeFile(const std::string& path) override { return m_real && m_real->removeFile(path); }
  std::string programFolder() const override { return m_real ? m_real->programFolder() : "."; }

 private:
  Shell* m_real;
};

}  // namespace varonel
