#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>

#include "platform/linux/PppdRasConfig.h"

namespace varonel {

// The client's own xl2tpd and its control pipe. The daemon runs with private control, pid, configuration and
// secrets paths under the state folder (a system xl2tpd and /etc/xl2tpd are never touched), in the foreground as
// our child with its output discarded (nothing can fill a pipe and stop it). xl2tpd takes each read() of its pipe as
// one command, so every command goes in one write on its own opening of the pipe, prefixed with a result FIFO, and
// the next one is sent only after the daemon answered the previous one there.
class PppdRasXl2tpd {
 public:
  struct Reply {
    bool answered = false;  // the daemon wrote a result before the deadline
    int code = -1;          // its number: 0 OK
    std::string text;       // the whole result, or why there is none
    bool ok() const { return answered && code == 0; }
  };

  explicit PppdRasXl2tpd(PppdRasConfig config);
  ~PppdRasXl2tpd();  // ends the daemon it started
  PppdRasXl2tpd(const PppdRasXl2tpd&) = delete;
  PppdRasXl2tpd& operator=(const PppdRasXl2tpd&) = delete;

  // A daemon reads our control pipe, started now when none did (a pipe left by a dead daemon, which opens with
  // ENXIO, counts as none). false with the reason otherwise.
  bool ensureRunning(std::string& error);
  // Sends one command and waits for its result.
  Reply command(const std::string& command);

  // "00 OK" -> {true, 0, "00 OK"}; a result without its number is code -1.
  static Reply parseReply(const std::string& text);

 private:
  enum class Pipe { Reading, NoReader, Missing };
  Pipe probe() const;
  bool start(std::string& error);
  bool childAlive();

  PppdRasConfig m_config;
  std::mutex m_mutex;  // one command at a time; guards m_pid
  pid_t m_pid = -1;
  unsigned m_sequence = 0;
};

}  // namespace varonel
