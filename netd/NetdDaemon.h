#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "base/Log.h"
#include "netd/NetdService.h"

namespace varonel {

struct NetdOptions {
  std::string socket;      // empty: the default socket
  std::string group;       // empty: the default group; a name or a number
  std::string state;       // the folder of the journal (and the resolv.conf original); empty: /run/dravik
  std::string dial;        // the dialler backend, pppd or tun; empty: pppd
  std::string simNetwork;  // tun: the declared network
  std::string peers;       // pppd: the phonebook folder; empty: /etc/ppp/peers
  std::string pppRun;      // pppd: where pppd keeps its pid files; empty: /var/run
  std::string error;       // empty when the options were understood
  bool help = false;
};

NetdOptions ParseNetdOptions(int argc, char** argv);
const char* NetdUsage();

// The group a name or number stands for; nullopt when there is none.
std::optional<gid_t> LookUpGroup(const std::string& nameOrNumber);

// The listening socket systemd handed over (LISTEN_FDS for this process), or -1 when there is none. The variables
// are cleared so that no child takes them for its own.
int ActivatedSocket();

// Binds and listens at path, mode 0660, owned by root and group (no group: root only); a stale socket file is
// replaced. -1 with why set when it fails.
int ListenAt(const std::string& path, std::optional<gid_t> group, std::string& why);

// Serves the listening socket until SIGTERM or SIGINT; the connections then still open are closed like any other,
// their changes undone. A peer is let in when it is root or a member of group (its primary or a supplementary
// group at the time it connected); anyone else is told so and logged.
int ServeNetd(int listenFd, NetdService& service, std::optional<gid_t> group, const std::string& groupName, Log& log);

}  // namespace varonel
