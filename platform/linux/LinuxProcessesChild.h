#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace varonel {

// Starts argv (found on PATH, never through a shell) in a process group of its own, with default signal handling
// and no blocked signal; standard input from /dev/null, standard output and error to outFd, or to /dev/null when it
// is -1. The child's pid, or -1 with the reason in error.
pid_t SpawnInOwnGroup(const std::vector<std::string>& argv, int outFd, std::string& error);

// A program started by a backend: found on PATH, in a process group of its own, standard input from /dev/null
// and standard output and error together in one pipe the caller reads. Nothing goes through a shell.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // false (with a reason) when the program cannot be started.
  bool start(const std::vector<std::string>& argv, std::string& error);
  pid_t pid() const { return m_pid; }
  // Read end of the output pipe; -1 before start.
  int outputFd() const { return m_out; }
  // Reads one line of output (without the line break); false at the end of the output.
  bool readLine(std::string& line);
  // Waits up to timeoutMs for output and appends the complete lines that arrived (a last unterminated line at the
  // end of the output too); false once the output has ended.
  bool readLines(std::vector<std::string>& lines, int timeoutMs);
  // Waits for the end; the exit status, or 128 + the signal that ended it.
  int wait();
  // Sends sig to the process group.
  void signalGroup(int sig) const;

 private:
  pid_t m_pid = -1;
  int m_out = -1;
  std::string m_buffer;
  bool m_waited = false;
  int m_status = -1;
};

// Runs argv to its end and returns its exit status (-1 when it cannot start); output gets what it printed.
int RunProcess(const std::vector<std::string>& argv, std::string* output = nullptr);

}  // namespace varonel
