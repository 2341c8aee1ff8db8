#pragma once

#include <deque>
#include <optional>
#include <string>

namespace varonel {

// Lines of a descriptor (standard input), read without a buffer of the C++ streams in between: what follows the
// password line stays here for the session commands, whether it is read by a blocking call or from the event loop.
// A line ends at "\n"; a "\r" before it is dropped; a last line without a line break counts at the end of the input.
class LineReader {
 public:
  explicit LineReader(int fd) : m_fd(fd) {}

  // Blocks until a whole line is there; nullopt at the end of the input with no line left.
  std::optional<std::string> readLine();
  // One read of what the descriptor holds now (call it when a poll said it is readable); the lines received wait
  // for next(). A failed read counts as the end of the input.
  void fill();
  // The next line received, or nullopt when no whole line is waiting.
  std::optional<std::string> next();
  // The input has ended (lines may still be waiting).
  bool ended() const { return m_ended; }
  // The input has ended and every line was handed out.
  bool finished() const { return m_ended && m_lines.empty(); }

 private:
  void readOnce();

  int m_fd;
  std::string m_partial;
  std::deque<std::string> m_lines;
  bool m_ended = false;
};

}  // namespace varonel
