#pragma once

#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "base/EventLine.h"
#include "base/Log.h"
#include "client/core/Prompts.h"
#include "client/core/Windows.h"
#include "platform/Shell.h"

namespace varonel {

// Message boxes ("message<TAB>text") and balloons ("balloon<TAB>title<TAB>text") become lines; questions are
// answered as the command was told.
class ConsolePrompts : public Prompts {
 public:
  explicit ConsolePrompts(std::ostream& out, bool answerYes = true) : m_out(out), m_answerYes(answerYes) {}
  void message(const std::string& text, const std::string&, MessageIcon) override {
    PrintEvent(m_out, "message", text);
  }
  bool question(const std::string& text, const std::string&) override {
    PrintEvent(m_out, "question", text);
    PrintEvent(m_out, "answer", m_answerYes ? "yes" : "no");
    return m_answerYes;
  }
  void balloon(const std::string& title, const std::string& text) override {
    PrintEvent(m_out, "balloon", title + "\t" + text);
  }

 private:
  std::ostream& m_out;
  bool m_answerYes;
};

// What the client hands to the system shell is printed; on the linux platform it is also opened.
class ConsoleShell : public Shell {
 public:
  ConsoleShell(std::ostream& out, Shell* real) : m_out(out), m_real(real) {}
  bool open(const std::string& target) override {
    PrintEvent(m_out, "open", target);
    return m_real ? m_real->open(target) : true;
  }
  bool fileExists(const std::string& path) const override { return m_real && m_real->fileExists(path); }
  bool removeFile(const std::string& path) override { return m_real && m_real->removeFile(path); }
  std::string programFolder() const override { return m_real ? m_real->programFolder() : "."; }
  bool folderWritable(const std::string& f) const override { return !m_real || m_real->folderWritable(f); }

 private:
  std::ostream& m_out;
  Shell* m_real;
};

// The console's log: every dropped failure on standard error with --verbose, nothing otherwise.
class ConsoleLog : public Log {
 public:
  ConsoleLog(std::ostream& err, bool verbose) : m_err(err), m_verbose(verbose) {}
  void write(std::string_view line) override {
    if (!m_verbose) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_err << "dravik-cli: " << line << std::endl;
  }

 private:
  std::mutex m_mutex;
  std::ostream& m_err;
  bool m_verbose;
};

}  // namespace varonel
