#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace varonel::test {

// A program run by the test with its standard input, output and error on pipes: the console front as a user's
// script runs it. The time limits only keep a broken program from hanging the test; nothing is measured.
class CliProcess {
 public:
  explicit CliProcess(const std::vector<std::string>& argv);
  ~CliProcess();  // a program still running is killed
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  bool started() const { return m_pid > 0; }
  void write(const std::string& text);
  void closeInput();
  // Reads the output until this whole line has come (true), or the output ended or the limit passed (false).
  bool waitForLine(const std::string& line, int limitMs = 20000);
  void signal(int sig);
  // Reads everything up to the end and reaps the program: its exit code; 128 + N when signal N killed it; -1 when
  // it did not end within the limit (it is killed then).
  int wait(int limitMs = 20000);

  const std::string& out() const { return m_out; }
  const std::string& err() const { return m_err; }

 private:
  // One round of reading what the pipes hold, waiting at most waitMs; false once both have ended.
  bool pump(int waitMs);

  pid_t m_pid = -1;
  int m_in = -1, m_outFd = -1, m_errFd = -1;
  std::string m_out, m_err;
  std::size_t m_scanned = 0;  // the output before this was looked through already
};

}  // namespace varonel::test
