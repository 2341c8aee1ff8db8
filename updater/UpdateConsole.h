#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/EventLoop.h"
#include "base/TaskRunner.h"
#include "client/api/HttpClient.h"
#include "platform/Shell.h"
#include "updater/ProgramFolder.h"
#include "updater/UpdateMain.h"

namespace varonel {

struct UpdateOptions {
  enum class Answer { None, Yes, No };
  bool console = false;
  std::string updateHost;  // host:port; empty: the built-in update host
  std::string dir;         // the program folder; empty: the folder of the running program
  Answer answer = Answer::None;
  std::string error;  // a malformed command line
};

// update [--console [--update-host HOST:PORT] [--dir FOLDER] [--yes|--no]]
UpdateOptions ParseUpdateOptions(const std::vector<std::string>& args);
const char* UpdateUsage();

// The updater without a window: every label text and progress text is printed as a line "NAME<TAB>TEXT" when it
// changes, the two buttons are answered from --yes / --no, the client's start is printed as "start<TAB>PATH".
class UpdateConsole {
 public:
  UpdateConsole(const UpdateOptions& options, EventLoop& loop, TaskRunner& workers, HttpClient& http,
                ProgramFolder& folder, Shell& shell, std::ostream& out, std::ostream& err);
  ~UpdateConsole();

  // Creates and shows the window's logic; the loop then runs it to its end.
  void start();
  bool ended() const;
  // 0 only when every file was replaced.
  int exitCode() const;
  UpdateMain& logic() { return *m_main; }

 private:
  class PrintingShell;
  void render();

  UpdateOptions m_options;
  EventLoop& m_loop;
  std::ostream& m_out;
  std::unique_ptr<PrintingShell> m_shell;
  std::unique_ptr<UpdateMain> m_main;
  UpdateView m_shown;
  bool m_answered = false;
  bool m_closing = false;
  bool m_ended = false;
};

// The console mode on the real machine: the loop, the transport and the shell of the system. Returns the exit code.
int RunUpdateConsole(const UpdateOptions& options, std::ostream& out, std::ostream& err);

}  // namespace varonel
