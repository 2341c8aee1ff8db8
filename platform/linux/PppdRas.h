#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "base/EventLoop.h"
#include "base/Log.h"
#include "platform/PhonebookRas.h"
#include "platform/Ras.h"
#include "platform/RasConnectionTable.h"
#include "platform/linux/LinuxProcessesChild.h"
#include "platform/linux/PppdRasConfig.h"
#include "platform/linux/PppdRasPhonebook.h"
#include "platform/linux/PppdRasXl2tpd.h"

namespace varonel {

// Real dials through pppd. The server must be an IPv4 address or a host name, resolved (IPv4) when the dial starts.
// Mode one runs "pppd call ENTRY" (pptp as its pty, nodetach) and follows its output; mode two has our own xl2tpd
// add and connect a LAC whose pppd options are the entry's peers file, one control command at a time, and follows
// that pppd's log file; a mode-two dial not up within modeTwoDialTimeoutMs fails (800 when the tunnel never came
// up, 718 when PPP did not finish). The link is up once pppd reports the interface and both addresses. Each dial
// has a thread of its own; notifications come from it. A failure named in pppd's log wins over its exit status
// (PppdRasOptions::exitCodeToRasError).
//
// Hang-up sends SIGTERM to pppd alone (it ends its link with LCP terminate requests and then its pty), and SIGKILL
// after hangUpGraceMs, on a timer of the loop. The connection is reported disconnected only once pppd has exited;
// then mode two has xl2tpd disconnect and remove the LAC, and mode one deletes the host route to the server that
// pptp added. Credentials reach pppd only through the 0600 secrets file the peers file includes.
class PppdRas : public PhonebookRas<PppdRasPhonebook> {
 public:
  // loop runs the hang-up and time-out timers and must outlive the backend.
  PppdRas(EventLoop& loop, PppdRasConfig config = {}, Log& log = DefaultLog());
  ~PppdRas() override;

  std::uint32_t dial(const RasDialParams& params, RasNotifier notifier, RasHandle& handle) override;
  std::uint32_t getConnectStatus(RasHandle handle, RasConnStatus& out) const override;
  // Answers at once. Until pppd has exited the handle keeps answering the state the dial had reached (a link that
  // was up reads RASCS_Interactive: a paused state, neither dialling on nor up); then RASCS_Disconnected.
  std::uint32_t hangUp(RasHandle handle) override;
  std::vector<RasConnection> enumConnections() const override;
  std::uint32_t getConnectionStatistics(RasHandle handle, RasStatistics& out) const override;
  std::uint32_t getProjection(RasHandle handle, RasPppIp& out) const override;

  // A link that an earlier run of this backend's owner left up (it died without hanging up): tells the pppd whose pid
  // file names the entry's link to end, if that process is pppd. True when one was told.
  bool endLeftoverLink(const std::string& entryName) const;

  // The first IPv4 address of a server name (a dotted address is its own); false when there is none.
  static bool resolveIpv4(const std::string& server, std::string& address);

 private:
  struct Dial {
    std::string entryName;
    std::string address;  // the server's IPv4 address
    bool modeTwo = false;
    std::unique_ptr<ChildProcess> child;  // mode one: pppd
    std::mutex pidMutex;                  // pppdPid and pppdGone: no signal once pppd has been reaped
    pid_t pppdPid = -1;
    bool pppdGone = false;
    bool termSent = false;
    std::thread thread;
    std::atomic<bool> hangingUp{false};
    std::atomic<bool> timedOut{false};
    std::atomic<bool> done{false};
  };
  void runModeOne(RasHandle handle, Dial& dial);
  void runModeTwo(RasHandle handle, Dial& dial);
  void follow(RasHandle handle, Dial& dial, class PppdRasProgress& progress, const std::string& line);
  void finish(RasHandle handle, Dial& dial, const class PppdRasProgress& progress, std::uint32_t error);
  bool control(const std::string& command, const std::string& what);
  void signalPppd(Dial& dial, int sig);
  std::shared_ptr<Dial> findDial(RasHandle handle) const;
  // Loop-thread timers, armed through a post so that any thread may ask.
  void armTimer(RasHandle handle, int ms, bool killTimer);
  void onKillTimer(RasHandle handle);
  void onDialTimeout(RasHandle handle);
  void reapFinished();

  EventLoop& m_loop;
  PppdRasConfig m_config;
  Log& m_log;
  RasConnectionTable m_connections;
  mutable std::mutex m_mutex;
  std::map<RasHandle, std::shared_ptr<Dial>> m_dials;
  std::map<RasHandle, std::unique_ptr<Timer>> m_killTimers, m_dialTimers;  // loop thread only
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);                 // posted tasks run only while it lives
  PppdRasXl2tpd m_xl2tpd;
};

}  // namespace varonel
