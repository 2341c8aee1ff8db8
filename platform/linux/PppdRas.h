#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/PhonebookRas.h"
#include "platform/Ras.h"
#include "platform/RasConnectionTable.h"
#include "platform/linux/LinuxProcessesChild.h"
#include "platform/linux/PppdRasConfig.h"
#include "platform/linux/PppdRasPhonebook.h"

namespace varonel {

// Real dials through pppd. Mode one runs "pppd call ENTRY" (pptp as its pty, nodetach) and follows its output;
// mode two asks xl2tpd, through its control pipe, to add and connect a LAC whose pppd options are the entry's
// peers file, and follows that pppd's log file (xl2tpd is started when its pipe is missing). The link is up
// once pppd reports the interface and both addresses. Each dial has a thread of its own; notifications come
// from it. pppd's exit status becomes a remote-access code (PppdRasOptions::exitCodeToRasError). Credentials
// reach pppd only through the 0600 secrets file the peers file includes.
class PppdRas : public PhonebookRas<PppdRasPhonebook> {
 public:
  explicit PppdRas(PppdRasConfig config = {});
  ~PppdRas() override;

  std::uint32_t dial(const RasDialParams& params, RasNotifier notifier, RasHandle& handle) override;
  std::uint32_t getConnectStatus(RasHandle handle, RasConnStatus& out) const override;
  std::uint32_t hangUp(RasHandle handle) override;
  std::vector<RasConnection> enumConnections() const override;
  std::uint32_t getConnectionStatistics(RasHandle handle, RasStatistics& out) const override;
  std::uint32_t getProjection(RasHandle handle, RasPppIp& out) const override;

 private:
  struct Dial {
    std::string entryName;
    std::string server;
    std::unique_ptr<ChildProcess> child;  // mode one: pppd
    std::thread thread;
    std::atomic<bool> hangingUp{false};
    std::atomic<bool> done{false};
  };
  void runModeOne(RasHandle handle, Dial& dial);
  void runModeTwo(RasHandle handle, Dial& dial);
  // Applies what a log line told; true once the link is up.
  void follow(RasHandle handle, class PppdRasProgress& progress, const std::string& line);
  void finish(RasHandle handle, const class PppdRasProgress& progress, std::uint32_t error);
  bool ensureXl2tpd();
  bool sendControl(const std::vector<std::string>& commands);
  void reapFinished();

  PppdRasConfig m_config;
  RasConnectionTable m_connections;
  std::mutex m_mutex;
  std::map<RasHandle, std::shared_ptr<Dial>> m_dials;
  std::unique_ptr<ChildProcess> m_xl2tpd;
};

}  // namespace varonel
