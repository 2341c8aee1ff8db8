#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "base/Log.h"
#include "platform/PhonebookRas.h"
#include "platform/Ras.h"
#include "platform/RasConnectionTable.h"
#include "platform/RasMemoryPhonebook.h"
#include "platform/Registry.h"
#include "platform/sim/SimNetwork.h"

namespace varonel {

// Dials into the declared sim network (outcome, delay, addresses), but a successful dial brings up a real TUN
// interface named like a PPP interface (ppp0, ppp1...) carrying the client address as a point-to-point link to
// the server's tunnel address, so routes and DNS of the connection go through a real interface. Statistics are
// the interface's counters; hang-up removes the interface. Needs CAP_NET_ADMIN; meant for network namespaces.
// Each dial has a thread of its own (which also drains the packets sent into the tunnel); notifications come
// from it. It makes no route: the interface's own peer route is the kernel's, and the routes of the connection
// (the game's ranges, or all traffic with the remote default gateway) are the client's route logic's. Why an
// interface could not be made goes to the log.
class TunRas : public PhonebookRas<RasMemoryPhonebook> {
 public:
  TunRas(SimNetwork network, const Registry* registry, std::string sysClassNet = "/sys/class/net",
         Log& log = DefaultLog());
  ~TunRas() override;

  std::uint32_t dial(const RasDialParams& params, RasNotifier notifier, RasHandle& handle) override;
  std::uint32_t getConnectStatus(RasHandle handle, RasConnStatus& out) const override;
  std::uint32_t hangUp(RasHandle handle) override;
  std::vector<RasConnection> enumConnections() const override;
  std::uint32_t getConnectionStatistics(RasHandle handle, RasStatistics& out) const override;
  std::uint32_t getProjection(RasHandle handle, RasPppIp& out) const override;

 private:
  struct Dial {
    std::thread thread;
    std::atomic<bool> hangingUp{false};
    std::atomic<bool> done{false};
  };
  void run(RasHandle handle, Dial& dial, SimDialOutcome outcome, SimServer server);
  void reapFinished();

  SimNetwork m_network;
  const Registry* m_registry;
  std::string m_sysClassNet;
  Log& m_log;
  RasConnectionTable m_connections;
  std::mutex m_mutex;
  std::map<RasHandle, std::shared_ptr<Dial>> m_dials;
};

}  // namespace varonel
