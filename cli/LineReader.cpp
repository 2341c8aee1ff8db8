#include "cli/LineReader.h"

#include <unistd.h>

#include <cerrno>

namespace varonel {

void LineReader::readOnce() {
  char buffer[4096];
  ssize_t n = 0;
  do {
    n = ::read(m_fd, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    m_ended = true;
    if (!m_partial.empty()) m_lines.push_back(std::move(m_partial));
    m_partial.clear();
    return;
  }
  m_partial.append(buffer, static_cast<std::size_t>(n));
  std::size_t start = 0;
  for (std::size_t nl; (nl = m_partial.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string line = m_partial.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    m_lines.push_back(std::move(line));
  }
  m_partial.erase(0, start);
}

void LineReader::fill() {
  if (!m_ended) readOnce();
}

std::optional<std::string> LineReader::next() {
  if (m_lines.empty()) return std::nullopt;
  std::string line = std::move(m_lines.front());
  m_lines.pop_front();
  return line;
}

std::optional<std::string> LineReader::readLine() {
  while (m_lines.empty() && !m_ended)
    readOnce();
  return next();
}

}  // namespace varonel
