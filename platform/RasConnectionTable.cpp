/*
 * Keeps a backend's connection records in an ordered map guarded by one mutex. add hands out
 * increasing handles, update and report change a record in place, and find, status and projection
 * answer from copies. Because handles only grow, map order is also dial order.
 */
#include "platform/RasConnectionTable.h"

namespace varonel {

// Device type and name come from the entry snapshot taken at dial time, not from the phonebook's
// current entry.
RasConnStatus RasConnectionRecord::status() const {
  RasConnStatus s;
  s.rasconnstate = state;
  s.dwError = error;
  s.szDeviceType = entry.szDeviceType;
  s.szDeviceName = entry.szDeviceName;
  s.szPhoneNumber = phoneNumber;
  return s;
}

// The counter is pre-incremented, so the first handle is 0x1001. The handle passed in with the
// record is overwritten.
RasHandle RasConnectionTable::add(RasConnectionRecord record) {
  std::lock_guard<std::mutex> lock(m_mutex);
  record.handle = ++m_next;
  m_records[record.handle] = std::move(record);
  return m_next;
}

// Returns a copy, so callers can read fields after the lock is released.
std::optional<RasConnectionRecord> RasConnectionTable::find(RasHandle handle) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_records.find(handle);
  if (it == m_records.end()) return std::nullopt;
  return it->second;
}

// change runs under the lock, so it must not call back into this table, because the std::mutex is
// not recursive.
bool RasConnectionTable::update(RasHandle handle, const std::function<void(RasConnectionRecord&)>& change) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_records.find(handle);
  if (it == m_records.end()) return false;
  change(it->second);
  return true;
}

// The notifier is copied under the lock and called after it is released, so a notifier may call
// hangUp or remove without deadlocking. After an error or Disconnected, later reports are dropped,
// so the first failure stays recorded.
void RasConnectionTable::report(RasHandle handle, std::uint32_t state, std::uint32_t error) {
  RasNotifier notifier;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_records.find(handle);
    if (it == m_records.end() || !it->second.active()) return;
    it->second.state = state;
    it->second.error = error;
    notifier = it->second.notifier;
  }
  if (notifier) notifier(RasDialEvent{handle, state, error});
}

bool RasConnectionTable::remove(RasHandle handle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_records.erase(handle) > 0;
}

// Iterating the map in handle order gives oldest-first output.
std::vector<RasConnection> RasConnectionTable::activeConnections() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<RasConnection> out;
  for (const auto& [handle, r] : m_records)
    if (r.active()) out.push_back(RasConnection{handle, r.entryName, r.entry.szDeviceType, r.entry.szDeviceName});
  return out;
}

bool RasConnectionTable::isDialling(const std::string& entryName) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& [handle, r] : m_records)
    if (r.active() && r.entryName == entryName) return true;
  return false;
}

std::vector<RasHandle> RasConnectionTable::handles() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<RasHandle> out;
  for (const auto& [handle, r] : m_records)
    out.push_back(handle);
  return out;
}

std::uint32_t RasConnectionTable::status(RasHandle handle, RasConnStatus& out) const {
  auto r = find(handle);
  if (!r) return RasError::InvalidHandle;
  out = r->status();
  return 0;
}

// When the link is not connected, the result is Pending while the dial is still active and
// InvalidPortHandle once it has failed or been disconnected.
std::uint32_t RasConnectionTable::projection(RasHandle handle, RasPppIp& out) const {
  auto r = find(handle);
  if (!r) return RasError::InvalidHandle;
  if (r->state != RASCS_Connected) return r->active() ? RasError::Pending : RasError::InvalidPortHandle;
  out = RasPppIp{0, r->clientAddress, r->serverAddress};
  return 0;
}

}  // namespace varonel
