#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace varonel {

// Where failures that the client carries on after are written: a step that could not be done, a system call that
// was refused, a reply that could not be read. The console front prints it with --verbose; the desktop front writes
// it to a file under the state folder. Any thread may write.
class Log {
 public:
  virtual ~Log() = default;
  virtual void write(std::string_view line) = 0;

  // "what: why", the form every dropped failure is reported in.
  void failure(std::string_view what, std::string_view why) {
    std::string line(what);
    line += ": ";
    line += why;
    write(line);
  }
};

// Drops every line: for code that runs before a log exists, and for tests that do not look.
class NullLog : public Log {
 public:
  void write(std::string_view) override {}
};

// Keeps the lines in memory: tests read them back.
class MemoryLog : public Log {
 public:
  void write(std::string_view line) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.emplace_back(line);
  }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

// The log used where none was handed over.
Log& DefaultLog();

}  // namespace varonel

namespace varonel {

// Appends each line, with the local date and time, to a file (created 0600 with its folder on the first line).
// A file that cannot be written loses the line: the log never stops the client.
class FileLog : public Log {
 public:
  explicit FileLog(std::string path) : m_path(std::move(path)) {}
  void write(std::string_view line) override;
  const std::string& path() const { return m_path; }

 private:
  std::mutex m_mutex;
  std::string m_path;
};

}  // namespace varonel
