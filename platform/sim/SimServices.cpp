/*
 * Tracks named services as running or stopped, and logs every start request in order.
 */
#include "platform/sim/SimServices.h"

namespace varonel {

bool SimServices::start(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The request is logged before the check, so failed starts appear in the log too.
  m_requests.push_back(name);
  auto it = m_running.find(name);
  // Refuses an unknown name and one already running; only a known, stopped service starts.
  if (it == m_running.end() || it->second) return false;
  it->second = true;
  return true;
}

void SimServices::add(const std::string& name, bool running) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_running[name] = running;
}

void SimServices::stop(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_running.find(name);
  // Stopping an unknown name does nothing.
  if (it != m_running.end()) it->second = false;
}

bool SimServices::running(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_running.find(name);
  return it != m_running.end() && it->second;
}

std::vector<std::string> SimServices::requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

}  // namespace varonel
