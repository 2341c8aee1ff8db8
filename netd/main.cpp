// dravik-netd: the privileged helper that changes routes and DNS servers for clients running as the desktop user.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>

#include "netd/NetdDaemon.h"
#include "platform/IpHelperBackends.h"
#include "platform/netd/NetdProtocol.h"

namespace {

// One line per event on standard error, which the service manager keeps in its journal.
class StderrLog : public varonel::Log {
 public:
  void write(std::string_view line) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::cerr << "dravik-netd: " << line << std::endl;
  }

 private:
  std::mutex m_mutex;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace varonel;
  const NetdOptions o = ParseNetdOptions(argc, argv);
  if (o.help) {
    std::cout << NetdUsage();
    return 0;
  }
  if (!o.error.empty()) {
    std::cerr << "dravik-netd: " << o.error << "\n" << NetdUsage();
    return 2;
  }
  StderrLog log;
  if (::geteuid() != 0) log.write("not running as root: the system will refuse every change");
  const std::string groupName = o.group.empty() ? netd::kDefaultGroup : o.group;
  const auto group = LookUpGroup(groupName);
  if (!group) log.write("the group " + groupName + " does not exist: only root is let in");

  const std::string state = o.state.empty() ? "/run/dravik" : o.state;
  auto backends = MakeIpHelperBackends(false, o.state);
  NetdJournal journal(state + "/netd-journal");
  NetdService service(*backends.ip, *backends.dns, journal, log);
  service.undoLeftovers();

  int fd = ActivatedSocket();
  if (fd < 0) {
    std::string why;
    fd = ListenAt(o.socket.empty() ? netd::kDefaultSocket : o.socket, group, why);
    if (fd < 0) {
      log.write("cannot listen: " + why);
      return 1;
    }
  }
  log.write("serving (DNS through " + backends.dns->backendName() + ")");
  return ServeNetd(fd, service, group, groupName, log);
}
