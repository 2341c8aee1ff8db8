/*
 * Runs the helper's socket side. It reads the command line, resolves the admitted group, and
 * either takes a socket that systemd handed over or binds its own. It then serves every client in
 * one poll loop. ServeNetd admits each peer by the credentials the kernel reports, registers it
 * with NetdService under a numeric id, passes each complete request line to the service and writes
 * one reply line back. The dialler's event descriptor is polled in the same loop, so dial events
 * reach the connection that dialled. SIGTERM and SIGINT arrive through a signalfd, and on the way
 * out every remaining client is dropped so the service can undo its changes.
 */
#include "netd/NetdDaemon.h"

#include "netd/NetdDialler.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/netd/NetdProtocol.h"

#ifndef SO_PEERGROUPS
#define SO_PEERGROUPS 59
#endif

namespace varonel {

namespace {

constexpr int kListenFdsStart = 3;  // the first descriptor systemd hands over
// More clients than one desktop ever runs; beyond it a connection is turned away so that no member of the group can
// use up the helper's descriptors.
constexpr std::size_t kMaxClients = 64;

// One admitted peer: its socket, the id that service.open returned for it, and a line buffer
// capped at kMaxRequestBytes that splits its byte stream into requests.
struct Client {
  int fd = -1;
  std::uint64_t id = 0;
  netd::LineBuffer lines{netd::kMaxRequestBytes};
};

// Loops over partial sends and retries after EINTR. MSG_NOSIGNAL keeps a vanished peer from
// raising SIGPIPE. Returns false on any error or zero-byte send, which includes running into the
// socket's send timeout.
bool SendAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Starts with room for 64 groups. If the kernel answers ERANGE, len holds the byte size it needs,
// so the vector grows and the call is repeated once. Any other failure yields an empty list, which
// lets nobody in by supplementary group.
std::vector<gid_t> PeerGroups(int fd) {
  std::vector<gid_t> groups(64);
  socklen_t len = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &len) != 0) {
    if (errno != ERANGE) return {};
    groups.resize(len / sizeof(gid_t));
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &len) != 0) return {};
  }
  // len is the byte count actually filled, so this trims the vector to the peer's real number of
  // groups.
  groups.resize(len / sizeof(gid_t));
  return groups;
}

}  // namespace

const char* NetdUsage() {
  return "usage: dravik-netd [--socket PATH] [--group NAME] [--state DIR] [--dial pppd|tun]\n"
         "                   [--sim-network FILE] [--peers DIR] [--ppp-run DIR]\n"
         "  --socket PATH       listen at PATH (default /run/dravik/netd.sock) unless systemd hands a socket over\n"
         "  --group NAME        the group whose members may connect, a name or a number (default dravik)\n"
         "  --state DIR         keep the journal of changes in DIR (default /run/dravik), and with it the\n"
         "                      dialler's files and the mode-two setting (default /var/lib/varonel)\n"
         "  --dial NAME         the dialler: pppd (default) or tun (test links on a TUN interface)\n"
         "  --sim-network FILE  tun: the servers its links pretend to reach\n"
         "  --peers DIR         pppd: the phonebook folder (default /etc/ppp/peers)\n"
         "  --ppp-run DIR       pppd: where pppd keeps its pid files (default /var/run)\n";
}

// Each option that takes a value consumes the next argument, and a repeated option overwrites the
// earlier value. The first unknown option or missing value stops parsing with error set. For
// example, a trailing "--dial" gives "--dial needs a value".
NetdOptions ParseNetdOptions(int argc, char** argv) {
  NetdOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    std::string* target = a == "--socket"        ? &o.socket
                          : a == "--group"       ? &o.group
                          : a == "--state"       ? &o.state
                          : a == "--dial"        ? &o.dial
                          : a == "--sim-network" ? &o.simNetwork
                          : a == "--peers"       ? &o.peers
                          : a == "--ppp-run"     ? &o.pppRun
                                                 : nullptr;
    // Help is tested before the unknown-option branch because it has no target string.
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (!target) {
      o.error = "unknown option \"" + a + "\"";
      return o;
    } else if (i + 1 >= argc || argv[i + 1][0] == '\0') {
      o.error = a + " needs a value";
      return o;
    } else {
      *target = argv[++i];
    }
  }
  // Checked only when nothing failed earlier; an empty dial keeps the default.
  if (o.error.empty() && !o.dial.empty() && o.dial != "pppd" && o.dial != "tun")
    o.error = "--dial takes pppd or tun, not \"" + o.dial + "\"";
  return o;
}

// A group name is looked up first, so a group whose name is all digits wins over the number.
// Otherwise the text counts as a gid only when it is all digits and at most nine of them, which
// keeps stoul from throwing. Example: "1000" with no such name gives gid 1000, and "12a" gives
// nullopt.
std::optional<gid_t> LookUpGroup(const std::string& nameOrNumber) {
  if (nameOrNumber.empty()) return std::nullopt;
  std::vector<char> buf(16384);
  group g{};
  group* found = nullptr;
  if (::getgrnam_r(nameOrNumber.c_str(), &g, buf.data(), buf.size(), &found) == 0 && found) return found->gr_gid;
  if (nameOrNumber.size() > 9 || nameOrNumber.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return static_cast<gid_t>(std::stoul(nameOrNumber));
}

// The socket is taken only when LISTEN_PID names this process and at least one descriptor was
// passed. The first passed descriptor is used and made close-on-exec so children do not inherit
// it.
int ActivatedSocket() {
  const char* pid = std::getenv("LISTEN_PID");
  const char* fds = std::getenv("LISTEN_FDS");
  int fd = -1;
  if (pid && fds && std::strtol(pid, nullptr, 10) == ::getpid() && std::strtol(fds, nullptr, 10) >= 1) {
    fd = kListenFdsStart;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  ::unsetenv("LISTEN_PID");
  ::unsetenv("LISTEN_FDS");
  ::unsetenv("LISTEN_FDNAMES");
  return fd;
}

int ListenAt(const std::string& path, std::optional<gid_t> group, std::string& why) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) {
    why = path + ": not a usable socket path";
    return -1;
  }
  // Copies the terminator as well; the size check above leaves room for it.
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const auto slash = path.rfind('/');
  // Creates the parent folder if it is absent. A failure here, such as the folder already
  // existing, is ignored and would surface at bind.
  if (slash != std::string::npos && slash > 0) ::mkdir(path.substr(0, slash).c_str(), 0755);
  struct stat st {};
  // Only a leftover socket is removed. lstat does not follow a symlink, so any other kind of file
  // at the path stays and makes bind fail.
  if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  // Made for root alone, then opened to the group: no moment in which anyone else could connect.
  const mode_t old = ::umask(0177);
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  ::umask(old);
  // Ownership passes to root and the group, then the mode is opened to 0660, or 0600 without a
  // group, before listening with a backlog of 16. errno from whichever step failed goes into why.
  if (bound != 0 || (group && ::chown(path.c_str(), 0, *group) != 0) ||
      ::chmod(path.c_str(), group ? 0660 : 0600) != 0 || ::listen(fd, 16) != 0) {
    why = path + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

// SIGTERM and SIGINT are blocked first, so they are delivered only through the signalfd. SIGPIPE
// is ignored so that a dead client cannot kill the helper.
int ServeNetd(int listenFd, NetdService& service, std::optional<gid_t> group, const std::string& groupName, Log& log) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  // If signalfd fails, sigFd is -1, which poll skips, and the two signals stay blocked.
  const int sigFd = ::signalfd(-1, &stop, SFD_CLOEXEC);
  ::signal(SIGPIPE, SIG_IGN);

  std::map<int, std::unique_ptr<Client>> clients;
  // Tells the service first so it can undo that client's changes, then closes and forgets the
  // socket. An fd that is not in the map is ignored, so a second drop does nothing.
  auto drop = [&](int fd) {
    const auto it = clients.find(fd);
    if (it == clients.end()) return;
    service.close(it->second->id);
    ::close(fd);
    clients.erase(it);
  };
  auto accept = [&]() {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
      log.failure("a connection", std::string("its credentials cannot be read: ") + std::strerror(errno));
      ::close(fd);
      return;
    }
    const std::string peer = "uid " + std::to_string(cred.uid) + " pid " + std::to_string(cred.pid);
    // Root is always admitted. Anyone else is admitted only when a group is configured and their
    // primary gid or one of their supplementary groups equals it.
    bool allowed = cred.uid == 0;
    if (!allowed && group) {
      allowed = cred.gid == *group;
      for (gid_t g : PeerGroups(fd))
        allowed = allowed || g == *group;
    }
    // The cap applies only to peers that would otherwise be admitted; both kinds of refusal send
    // one error line before closing.
    if (allowed && clients.size() >= kMaxClients) {
      log.write("refused a connection from " + peer + ": " + std::to_string(kMaxClients) + " clients are connected");
      SendAll(fd, nlohmann::json{{"error", "refused: too many clients"}}.dump() + "\n");
      ::close(fd);
      return;
    }
    if (!allowed) {
      log.write("refused a connection from " + peer + ": not root and not in the group " + groupName);
      SendAll(fd, nlohmann::json{{"error",
                                  "refused: uid " + std::to_string(cred.uid) + " is not in the group " + groupName}}
                          .dump() +
                      "\n");
      ::close(fd);
      return;
    }
    // A client that stops reading its replies cannot hold the helper up for long.
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    auto c = std::make_unique<Client>();
    c->fd = fd;
    // The client is registered before the greeting is sent, so a failed greeting goes through drop
    // and service.close like any other departure.
    c->id = service.open(peer);
    clients[fd] = std::move(c);
    if (!SendAll(fd, service.greeting() + "\n")) drop(fd);
  };

  // The dialler's notifications go to the connection that dialled, if it is still there.
  NetdDialler* dialler = service.dialler();
  // Each event is matched to its client by id with a linear search; an event for a connection that
  // is already gone is discarded.
  auto notify = [&]() {
    for (const auto& [id, line] : dialler->takeEvents()) {
      const auto it = std::find_if(clients.begin(), clients.end(), [&](const auto& c) { return c.second->id == id; });
      if (it != clients.end() && !SendAll(it->first, line + "\n")) drop(it->first);
    }
  };

  std::vector<char> buf(65536);
  while (true) {
    // Rebuilt every round because clients come and go. Slots 0 to 2 are fixed and clients start at
    // slot 3; without a dialler, slot 2 holds -1, which poll skips.
    std::vector<pollfd> fds{{listenFd, POLLIN, 0}, {sigFd, POLLIN, 0}, {dialler ? dialler->eventFd() : -1, POLLIN, 0}};
    for (const auto& [fd, c] : clients)
      fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      log.failure("waiting for clients", std::strerror(errno));
      break;
    }
    // Checked first, so a stop request wins over any other pending work in the same round.
    if (fds[1].revents) break;  // SIGTERM or SIGINT
    if (fds[0].revents & POLLIN) accept();
    if (fds[2].revents & POLLIN) notify();
    for (std::size_t i = 3; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      const int fd = fds[i].fd;
      // notify may have dropped a client whose slot is still in this round's array.
      if (!clients.count(fd)) continue;  // dropped while notifying
      Client& c = *clients.at(fd);
      // One recv per wakeup; any further data wakes the next poll. Zero bytes means the peer
      // closed, and any error other than EINTR drops it.
      const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        drop(fd);
        continue;
      }
      c.lines.feed(buf.data(), static_cast<std::size_t>(n));
      std::string line;
      bool ok = true;
      // Answers every complete line in order, and a line longer than the buffer's limit gets
      // service.oversized. The first failed send stops the loop and drops the client.
      for (auto next = c.lines.next(line); ok && next != netd::LineBuffer::Next::None; next = c.lines.next(line)) {
        const std::string reply =
            next == netd::LineBuffer::Next::Line ? service.handle(c.id, line) : service.oversized(c.id);
        ok = SendAll(fd, reply + "\n");
      }
      if (!ok) drop(fd);
    }
  }
  // Closing through drop lets the service undo each remaining client's changes before ServeNetd
  // returns.
  while (!clients.empty())
    drop(clients.begin()->first);
  if (sigFd >= 0) ::close(sigFd);
  return 0;
}

}  // namespace varonel
