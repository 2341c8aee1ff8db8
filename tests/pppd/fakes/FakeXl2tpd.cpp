// Stands in for xl2tpd in the tests. Like the real daemon it takes each read() of its control pipe as one command
// (only a final line break is dropped), answers a command prefixed "@FILE " into FILE ("00 OK" or "01 ..."), and
// starts pppd ("passive nodetach : file PPPOPTFILE") for a connected LAC. Every read is recorded in
// $VARONEL_FAKE_LOG as one line "control <text>", line breaks inside shown as "\n". With $VARONEL_FAKE_NOISE set
// it writes 1 MB to its standard error at the start and 64 KB after every command. The test's scenario file
// ("$VARONEL_FAKE_LOG.scenario") may say "never" (the tunnel never comes up: no pppd) or "refuse" (connect
// commands fail).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t g_stop = 0;

void record(const std::string& line) {
  const char* log = std::getenv("VARONEL_FAKE_LOG");
  if (!log) return;
  int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (fd < 0) return;
  std::string l = line + "\n";
  (void)!::write(fd, l.data(), l.size());
  ::close(fd);
}

std::string scenario() {
  const char* log = std::getenv("VARONEL_FAKE_LOG");
  std::ifstream in(std::string(log ? log : "") + ".scenario");
  std::string s;
  std::getline(in, s);
  return s;
}

void noise(std::size_t bytes) {
  if (!std::getenv("VARONEL_FAKE_NOISE")) return;
  std::string chunk(4096, 'x');
  chunk.back() = '\n';
  for (std::size_t done = 0; done < bytes; done += chunk.size())
    (void)!::write(2, chunk.data(), chunk.size());
}

struct Lac {
  std::string pppoptfile;
  pid_t pppd = -1;
};

std::string handle(const std::string& command, std::map<std::string, Lac>& lacs) {
  std::istringstream in(command);
  std::string op, name, rest;
  in >> op >> name;
  std::getline(in, rest);
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  if (command.find('\n') != std::string::npos || op.size() != 1 || name.empty())
    return "01 Error: unparsable command '" + command + "'";
  auto it = lacs.find(name);
  switch (op[0]) {
    case 'a': {
      auto at = rest.find("pppoptfile=");
      if (at == std::string::npos) return "01 Error: no pppoptfile";
      auto end = rest.find(';', at);
      lacs[name].pppoptfile = rest.substr(at + 11, end == std::string::npos ? std::string::npos : end - at - 11);
      return "00 OK";
    }
    case 'c': {
      if (it == lacs.end()) return "01 No such tunnel '" + name + "'";
      const std::string s = scenario();
      if (s == "refuse") return "01 Error: tunnel " + name + " refused";
      if (s == "never") return "00 OK";
      pid_t pid = ::fork();
      if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execlp("pppd", "pppd", "passive", "nodetach", ":", "file", it->second.pppoptfile.c_str(), nullptr);
        ::_exit(127);
      }
      it->second.pppd = pid;
      return "00 OK";
    }
    case 'd':
      if (it == lacs.end()) return "01 No such tunnel '" + name + "'";
      if (it->second.pppd > 0) ::kill(it->second.pppd, SIGTERM);
      return "00 OK";
    case 'r':
      if (it == lacs.end()) return "01 No such tunnel '" + name + "'";
      lacs.erase(it);
      return "00 OK";
    case 's':
      if (it == lacs.end()) return "01 No such tunnel '" + name + "'";
      return std::string("00 OK\ntunnel ") + name + " state=" + (it->second.pppd > 0 ? "established" : "wait-reply");
    default:
      return "01 Unknown command " + op;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string control, pidFile, line = "xl2tpd";
  for (int i = 1; i < argc; ++i) {
    line += std::string(" ") + argv[i];
    if (std::string(argv[i]) == "-C" && i + 1 < argc) control = argv[i + 1];
    if (std::string(argv[i]) == "-p" && i + 1 < argc) pidFile = argv[i + 1];
  }
  record(line);
  noise(1 << 20);
  if (control.empty()) return 1;
  struct sigaction sa {};
  sa.sa_handler = [](int) { g_stop = 1; };
  ::sigaction(SIGTERM, &sa, nullptr);
  ::unlink(control.c_str());
  if (::mkfifo(control.c_str(), 0600) != 0) return 1;
  if (!pidFile.empty()) std::ofstream(pidFile) << ::getpid() << "\n";
  std::map<std::string, Lac> lacs;
  int fd = ::open(control.c_str(), O_RDONLY | O_NONBLOCK);
  while (!g_stop) {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A writer that opened but has not written yet: nothing to read, and nothing to reopen.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) {  // the writer left: open afresh, as xl2tpd does
      // The new end is opened before the old one closes, so the pipe never lacks a reader: a command written in
      // between stays in the pipe instead of going with the last reader. (This reopening is the daemon's; a test
      // that lost commands to it would test the scheduler, not the client.)
      const int fresh = ::open(control.c_str(), O_RDONLY | O_NONBLOCK);
      ::close(fd);
      fd = fresh;
      continue;
    }
    std::string text(buf, static_cast<std::size_t>(n));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::string result;
    if (!text.empty() && text[0] == '@') {
      auto space = text.find(' ');
      result = text.substr(1, space == std::string::npos ? std::string::npos : space - 1);
      text = space == std::string::npos ? "" : text.substr(space + 1);
    }
    std::string shown = text;
    for (auto at = shown.find('\n'); at != std::string::npos; at = shown.find('\n'))
      shown.replace(at, 1, "\\n");
    record("control " + shown + (result.empty() ? " (no result file)" : ""));
    const std::string answer = handle(text, lacs) + "\n";
    if (!result.empty()) {
      int out = ::open(result.c_str(), O_WRONLY | O_NONBLOCK);
      if (out >= 0) {
        (void)!::write(out, answer.data(), answer.size());
        ::close(out);
      }
    }
    noise(64 << 10);
  }
  if (!pidFile.empty()) ::unlink(pidFile.c_str());
  return 0;
}
