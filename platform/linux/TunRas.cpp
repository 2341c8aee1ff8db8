/*
 * Runs each dial on a thread of its own. The sim network's outcome decides the delay, the error
 * and the addresses, and a successful dial opens a TUN device that lives for the rest of the
 * thread's run. Progress reaches the caller through the connection table's reports. m_dials maps
 * each handle to its thread and flags under m_mutex. hangUp and the destructor raise the hang-up
 * flag, and the thread sets done once run() returns. Finished threads are joined by reapFinished()
 * at the next dial, or by the destructor.
 */
#include "platform/linux/TunRas.h"

#include <chrono>

#include "platform/RasInterfaceCounters.h"
#include "platform/linux/TunRasDevice.h"

namespace varonel {

namespace {

// Steady clock, so the delays and connection durations are not moved by changes of the wall clock.
std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TunRas::TunRas(SimNetwork network, const Registry* registry, std::string sysClassNet, Log& log)
    : m_network(std::move(network)), m_registry(registry), m_sysClassNet(std::move(sysClassNet)), m_log(log) {}

TunRas::~TunRas() {
  // The dials are moved out under the lock and joined only after it is released.
  std::map<RasHandle, std::shared_ptr<Dial>> dials;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    dials.swap(m_dials);
  }
  for (auto& [handle, d] : dials) {
    // Every connection leaves the table and every thread is told to stop before any is joined, so
    // the threads wind down together rather than one after another.
    m_connections.remove(handle);
    d->hangingUp = true;
  }
  for (auto& [handle, d] : dials)
    if (d->thread.joinable()) d->thread.join();
}

// Joins threads whose run() has returned and forgets them; done is set only after run(), so these
// joins do not wait on a dial still in progress.
void TunRas::reapFinished() {
  std::vector<std::shared_ptr<Dial>> finished;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_dials.begin(); it != m_dials.end();) {
      if (it->second->done) {
        finished.push_back(it->second);
        it = m_dials.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& d : finished)
    if (d->thread.joinable()) d->thread.join();
}

std::uint32_t TunRas::dial(const RasDialParams& params, RasNotifier notifier, RasHandle& handle) {
  // Finished dials are reaped here, at the next dial; otherwise they are joined only on
  // destruction.
  reapFinished();
  RasEntry entry;
  if (std::uint32_t rc = m_phonebook.getEntry(params.szEntryName, entry)) return rc;
  if (m_connections.isDialling(params.szEntryName)) return RasError::DialAlreadyInProgress;
  RasConnectionRecord record;
  record.entryName = params.szEntryName;
  record.entry = entry;
  // An empty number in the parameters falls back to the entry's own phone number.
  record.phoneNumber = params.szPhoneNumber.empty() ? entry.szLocalPhoneNumber : params.szPhoneNumber;
  record.notifier = std::move(notifier);
  SimDialOutcome outcome =
      m_network.decide(entry, record.phoneNumber, params.szUserName, params.szPassword, m_registry);
  // The server is copied out by value and the outcome's pointer cleared, so the lambda's copy of
  // the outcome carries no pointer and an outcome without a server gives a default SimServer.
  SimServer server = outcome.server ? *outcome.server : SimServer{};
  outcome.server = nullptr;
  handle = m_connections.add(std::move(record));
  auto d = std::make_shared<Dial>();
  RasHandle h = handle;
  // The lock is held while the thread starts, so the handle's entry is in m_dials before hangUp or
  // reapFinished can look for it.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_dials[h] = d;
  d->thread = std::thread([this, h, d, outcome, server] {
    run(h, *d, outcome, server);
    d->done = true;
  });
  return 0;
}

void TunRas::run(RasHandle handle, Dial& dial, SimDialOutcome outcome, SimServer server) {
  m_connections.report(handle, RASCS_OpenPort);
  m_connections.report(handle, RASCS_PortOpened);
  m_connections.report(handle, RASCS_ConnectDevice);
  // The sim delay is waited out in 10 ms steps, so a hang-up during it ends the thread within
  // about 10 ms with no further report.
  for (std::int64_t end = nowMs() + outcome.delayMs; nowMs() < end;) {
    if (dial.hangingUp) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // An error before the server was reached fails at ConnectDevice; an error after it fails at
  // Authenticate.
  if (outcome.error && !outcome.reachedServer) {
    m_connections.report(handle, RASCS_ConnectDevice, outcome.error);
    return;
  }
  m_connections.report(handle, RASCS_DeviceConnected);
  m_connections.report(handle, RASCS_AllDevicesConnected);
  m_connections.report(handle, RASCS_Authenticate);
  if (outcome.error) {
    m_connections.report(handle, RASCS_Authenticate, outcome.error);
    return;
  }
  TunRasDevice device;
  std::string error;
  // The %d lets the kernel choose the first free number: ppp0, then ppp1 for a second live dial.
  if (!device.open("ppp%d", server.clientAddress, server.serverAddress, error)) {
    m_log.failure("bringing up the tunnel interface", error);
    m_connections.report(handle, RASCS_Authenticate, RasError::DeviceNotAvailable);
    return;
  }
  m_connections.report(handle, RASCS_Authenticated);
  m_connections.update(handle, [&](RasConnectionRecord& r) {
    r.interfaceName = device.name();
    r.clientAddress = server.clientAddress;
    r.serverAddress = server.serverAddress;
    r.connectedAtMs = nowMs();
  });
  m_connections.report(handle, RASCS_Projected);
  m_connections.report(handle, RASCS_Connected);
  // A dropAfterMs of 0 or less keeps the link until hang-up; 5000 ends it about 5 s after
  // Connected is reported.
  std::int64_t dropAt = server.dropAfterMs > 0 ? nowMs() + server.dropAfterMs : -1;
  // Draining in 50 ms polls keeps the tunnel read and bounds how late a hang-up or the drop time
  // is noticed.
  while (!dial.hangingUp && (dropAt < 0 || nowMs() < dropAt))
    device.drain(50);
  device.close();
  m_connections.update(handle, [](RasConnectionRecord& r) {
    if (r.active()) r.state = RASCS_Disconnected;
  });
}

std::uint32_t TunRas::getConnectStatus(RasHandle handle, RasConnStatus& out) const {
  return m_connections.status(handle, out);
}

std::uint32_t TunRas::hangUp(RasHandle handle) {
  // The record goes first; a handle the table does not know fails without touching m_dials.
  if (!m_connections.remove(handle)) return RasError::InvalidHandle;
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_dials.find(handle);
  // The thread sees the flag at its next delay step or drain, closes the device and sets done; it
  // is joined at the next dial or on destruction.
  if (it != m_dials.end()) it->second->hangingUp = true;
  return 0;
}

std::vector<RasConnection> TunRas::enumConnections() const {
  return m_connections.activeConnections();
}

std::uint32_t TunRas::getConnectionStatistics(RasHandle handle, RasStatistics& out) const {
  auto r = m_connections.find(handle);
  if (!r) return RasError::InvalidHandle;
  out = RasStatistics{};
  // A connection not yet connected, or no longer connected, gets zeroed statistics and success.
  if (r->connectedAtMs < 0 || r->state != RASCS_Connected) return 0;
  RasInterfaceCounters c;
  if (!RasInterfaceCounters::read(m_sysClassNet, r->interfaceName, c)) return RasError::InvalidPortHandle;
  out.dwBytesXmited = static_cast<std::uint32_t>(c.txBytes);
  out.dwBytesRcved = static_cast<std::uint32_t>(c.rxBytes);
  // connectedAtMs comes from the same steady clock, so 90000 ms after connecting reports 90000.
  out.dwConnectDuration = static_cast<std::uint32_t>(nowMs() - r->connectedAtMs);
  return 0;
}

std::uint32_t TunRas::getProjection(RasHandle handle, RasPppIp& out) const {
  return m_connections.projection(handle, out);
}

}  // namespace varonel
