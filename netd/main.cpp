// dravik-netd: the privileged helper that changes routes and DNS servers for clients running as the desktop user.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

#include "base/SystemEventLoop.h"
#include "netd/NetdDaemon.h"
#include "netd/NetdDialler.h"
#include "platform/IpHelperBackends.h"
#include "platform/RasFactory.h"
#include "platform/linux/FileRegistry.h"
#include "platform/linux/LinuxProcesses.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/PppdRas.h"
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

  // The dialler: its files and the mode-two setting beside a root client's, unless a state folder is named. Its
  // hang-up and time-out timers run on a loop of their own.
  const std::string machine = o.state.empty() ? "/var/lib/varonel" : o.state;
  FileRegistry registry(FileRegistry::Paths{machine + "/netd-no-user-hive.json", machine + "/registry.json"});
  LinuxProcesses processes;
  LinuxServices services;
  SystemEventLoop timers;
  std::thread timerThread([&] { timers.run(); });
  std::string error;
  std::unique_ptr<Ras> ras;
  if (o.dial.empty() || o.dial == "pppd") {
    PppdRasConfig config;
    config.stateDir = machine + "/ras";
    if (!o.peers.empty()) config.peersDir = o.peers;
    if (!o.pppRun.empty()) config.pppdRunDir = o.pppRun;
    ras = std::make_unique<PppdRas>(timers, std::move(config), log);
  } else {
    RasOptions rasOptions;
    rasOptions.simNetworkFile = o.simNetwork;
    rasOptions.log = &log;
    ras = CreateRas(o.dial, timers, &registry, rasOptions, error);
  }
  std::unique_ptr<NetdDialler> dialler;
  if (ras) {
    // pppd links outlive a helper that died (under systemd its control group goes with it): its successor ends
    // them.
    NetdDialler::EndLeftover endLeftover;
    if (auto* pppd = dynamic_cast<PppdRas*>(ras.get()))
      endLeftover = [pppd](const std::string& entry) { return pppd->endLeftoverLink(entry); };
    dialler = std::make_unique<NetdDialler>(*ras, registry, processes, services, log, state + "/netd-links",
                                            std::move(endLeftover));
    dialler->endLeftovers();
    service.setDialler(dialler.get());
  } else {
    log.write("no dialler: " + error);
  }
  auto stopTimers = [&] {
    timers.post([&] { timers.quit(); });
    timerThread.join();
  };

  int fd = ActivatedSocket();
  if (fd < 0) {
    std::string why;
    fd = ListenAt(o.socket.empty() ? netd::kDefaultSocket : o.socket, group, why);
    if (fd < 0) {
      log.write("cannot listen: " + why);
      dialler.reset();
      stopTimers();
      return 1;
    }
  }
  log.write("serving (DNS through " + backends.dns->backendName() + ", dialling through " +
            (o.dial.empty() ? "pppd" : o.dial) + ")");
  const int rc = ServeNetd(fd, service, group, groupName, log);
  service.setDialler(nullptr);
  dialler.reset();  // hangs up what is still up
  ras.reset();
  stopTimers();
  return rc;
}
