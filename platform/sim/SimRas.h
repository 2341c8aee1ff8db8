#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "base/EventLoop.h"
#include "platform/PhonebookRas.h"
#include "platform/Ras.h"
#include "platform/RasConnectionTable.h"
#include "platform/RasMemoryPhonebook.h"
#include "platform/Registry.h"
#include "platform/sim/SimNetwork.h"

namespace varonel {

// Dials into a declared sim network, in the loop's time: the dial delay, link drops and the growing statistics
// follow the loop's timers and ticks(), so under a ManualEventLoop a whole dial takes no real time.
// Notifications are sent from the loop's thread (from its timers and posted tasks), never inside dial().
// The phonebook lives in memory. Mode two consults ProhibitIpSec in the machine hive of registry (may be null:
// then the setting counts as absent).
class SimRas : public PhonebookRas<RasMemoryPhonebook> {
 public:
  SimRas(EventLoop& loop, SimNetwork network, const Registry* registry);
  ~SimRas() override;

  std::uint32_t dial(const RasDialParams& params, RasNotifier notifier, RasHandle& handle) override;
  std::uint32_t getConnectStatus(RasHandle handle, RasConnStatus& out) const override;
  std::uint32_t hangUp(RasHandle handle) override;
  std::vector<RasConnection> enumConnections() const override;
  std::uint32_t getConnectionStatistics(RasHandle handle, RasStatistics& out) const override;
  std::uint32_t getProjection(RasHandle handle, RasPppIp& out) const override;

  // The network dialled from now on.
  void setNetwork(SimNetwork network);
  SimNetwork network() const;
  // The link behind handle drops now, as if the server went away (for tests and demos).
  bool dropConnection(RasHandle handle);

 private:
  struct Link {
    std::uint32_t sentPerSecond = 0, receivedPerSecond = 0;
    std::int64_t endedAtMs = -1;
    std::vector<std::unique_ptr<Timer>> timers;
  };
  void start(RasHandle handle, SimDialOutcome outcome, SimServer server);
  void finish(RasHandle handle, std::uint32_t error, bool reachedServer, const SimServer& server, int dropAfterMs);
  void after(RasHandle handle, int ms, std::function<void()> task);

  EventLoop& m_loop;
  const Registry* m_registry;
  mutable std::mutex m_mutex;
  SimNetwork m_network;
  std::map<RasHandle, Link> m_links;  // loop thread only
  RasConnectionTable m_connections;
  std::shared_ptr<bool> m_alive;
};

}  // namespace varonel
