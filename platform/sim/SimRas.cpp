/*
 * Simulates dialling on an event loop. dial checks the phonebook, records the connection and takes
 * a decision from the network under the mutex, then posts start. start reports the opening states
 * and uses a one-shot timer for the dial delay, after which finish reports the success or failure
 * path. Per-handle Link records hold the rates, the drop time and the timers, and hangUp erases
 * them from a posted task. m_alive turns posted tasks into no-ops once the object is gone.
 */
#include "platform/sim/SimRas.h"

namespace varonel {

SimRas::SimRas(EventLoop& loop, SimNetwork network, const Registry* registry)
    : m_loop(loop), m_registry(registry), m_network(std::move(network)), m_alive(std::make_shared<bool>(true)) {}

SimRas::~SimRas() {
  *m_alive = false;
}

void SimRas::setNetwork(SimNetwork network) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_network = std::move(network);
}

SimNetwork SimRas::network() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_network;
}

std::uint32_t SimRas::dial(const RasDialParams& params, RasNotifier notifier, RasHandle& handle) {
  RasEntry entry;
  if (std::uint32_t rc = m_phonebook.getEntry(params.szEntryName, entry)) return rc;
  if (m_connections.isDialling(params.szEntryName)) return RasError::DialAlreadyInProgress;
  RasConnectionRecord record;
  record.entryName = params.szEntryName;
  record.entry = entry;
  record.phoneNumber = params.szPhoneNumber.empty() ? entry.szLocalPhoneNumber : params.szPhoneNumber;
  record.notifier = std::move(notifier);
  SimDialOutcome outcome;
  SimServer server;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    outcome = m_network.decide(entry, record.phoneNumber, params.szUserName, params.szPassword, m_registry);
    // The server is copied while the lock is held, because setNetwork may replace m_network later.
    // The pointer is cleared below, so only the copy travels into the posted task.
    if (outcome.server) server = *outcome.server;
  }
  outcome.server = nullptr;
  handle = m_connections.add(std::move(record));
  RasHandle h = handle;
  std::weak_ptr<bool> alive = m_alive;
  m_loop.post([this, alive, h, outcome, server] {
    // Once the SimRas is destroyed the flag is false or gone, so the task does nothing.
    if (alive.lock() && *alive.lock()) start(h, outcome, server);
  });
  return 0;
}

void SimRas::after(RasHandle handle, int ms, std::function<void()> task) {
  // A zero or negative delay runs the task at once, on the calling thread.
  if (ms <= 0) {
    task();
    return;
  }
  // The tick disables its own timer first: each of these timers fires once.
  auto self = std::make_shared<Timer*>(nullptr);
  auto t = m_loop.createTimer([self, task] {
    (*self)->setEnabled(false);
    task();
  });
  *self = t.get();
  t->setInterval(ms);
  t->setEnabled(true);
  std::lock_guard<std::mutex> lock(m_mutex);
  // The handle's Link owns the timer, and the timer is destroyed when hangUp erases that Link.
  m_links[handle].timers.push_back(std::move(t));
}

void SimRas::start(RasHandle handle, SimDialOutcome outcome, SimServer server) {
  if (!m_connections.find(handle)) return;  // hung up before it began
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_links[handle].sentPerSecond = server.sentBytesPerSecond;
    m_links[handle].receivedPerSecond = server.receivedBytesPerSecond;
  }
  // The port and device states are reported at once; only the outcome waits for the server's dial
  // delay.
  m_connections.report(handle, RASCS_OpenPort);
  m_connections.report(handle, RASCS_PortOpened);
  m_connections.report(handle, RASCS_ConnectDevice);
  int dropAfter = server.dropAfterMs;
  after(handle, outcome.delayMs, [this, handle, outcome, server, dropAfter] {
    // The handle is checked again, so a hang-up during the delay discards the result.
    if (m_connections.find(handle)) finish(handle, outcome.error, outcome.reachedServer, server, dropAfter);
  });
}

void SimRas::finish(RasHandle handle, std::uint32_t error, bool reachedServer, const SimServer& server,
                    int dropAfterMs) {
  // Failures before the server answered (no answer, unlisted address, the security layer of mode two) are
  // reported at the device; everything else after authentication began.
  if (error != 0 && reachedServer) {
    m_connections.report(handle, RASCS_DeviceConnected);
    m_connections.report(handle, RASCS_AllDevicesConnected);
    m_connections.report(handle, RASCS_Authenticate);
    m_connections.report(handle, RASCS_Authenticate, error);
    return;
  }
  if (error != 0) {
    m_connections.report(handle, RASCS_ConnectDevice, error);
    return;
  }
  m_connections.report(handle, RASCS_DeviceConnected);
  m_connections.report(handle, RASCS_AllDevicesConnected);
  m_connections.report(handle, RASCS_Authenticate);
  m_connections.report(handle, RASCS_Authenticated);
  // The connection time comes from the loop's ticks, which the statistics measure against.
  m_connections.update(handle, [&](RasConnectionRecord& r) {
    r.clientAddress = server.clientAddress;
    r.serverAddress = server.serverAddress;
    r.connectedAtMs = m_loop.ticks();
  });
  m_connections.report(handle, RASCS_Projected);
  m_connections.report(handle, RASCS_Connected);
  if (dropAfterMs > 0) after(handle, dropAfterMs, [this, handle] { dropConnection(handle); });
}

bool SimRas::dropConnection(RasHandle handle) {
  std::int64_t now = m_loop.ticks();
  bool dropped = false;
  m_connections.update(handle, [&](RasConnectionRecord& r) {
    // Only a connected link drops; a dial still in progress, or a link already ended, reports
    // false.
    if (r.state != RASCS_Connected) return;
    r.state = RASCS_Disconnected;
    dropped = true;
  });
  if (dropped) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Recording the end time freezes the statistics at this moment.
    m_links[handle].endedAtMs = now;
  }
  return dropped;
}

std::uint32_t SimRas::getConnectStatus(RasHandle handle, RasConnStatus& out) const {
  return m_connections.status(handle, out);
}

std::uint32_t SimRas::hangUp(RasHandle handle) {
  if (!m_connections.remove(handle)) return RasError::InvalidHandle;
  std::weak_ptr<bool> alive = m_alive;
  // Timers go on the loop's thread, outside any of their own ticks.
  m_loop.post([this, alive, handle] {
    if (alive.lock() && *alive.lock()) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_links.erase(handle);
    }
  });
  return 0;
}

std::vector<RasConnection> SimRas::enumConnections() const {
  return m_connections.activeConnections();
}

std::uint32_t SimRas::getConnectionStatistics(RasHandle handle, RasStatistics& out) const {
  auto r = m_connections.find(handle);
  if (!r) return RasError::InvalidHandle;
  out = RasStatistics{};
  // Before the link connects, the statistics stay all zero.
  if (r->connectedAtMs < 0) return 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_links.find(handle);
  if (it == m_links.end()) return 0;
  std::int64_t end = it->second.endedAtMs >= 0 ? it->second.endedAtMs : m_loop.ticks();
  // Example: sending 2000 bytes per second for 1500 ms elapsed gives 2000 * 1500 / 1000 = 3000
  // bytes; receiving at 16000 gives 24000.
  auto elapsed = static_cast<std::uint64_t>(end - r->connectedAtMs);
  out.dwBytesXmited = static_cast<std::uint32_t>(it->second.sentPerSecond * elapsed / 1000);
  out.dwBytesRcved = static_cast<std::uint32_t>(it->second.receivedPerSecond * elapsed / 1000);
  out.dwConnectDuration = static_cast<std::uint32_t>(elapsed);
  return 0;
}

std::uint32_t SimRas::getProjection(RasHandle handle, RasPppIp& out) const {
  return m_connections.projection(handle, out);
}

}  // namespace varonel
