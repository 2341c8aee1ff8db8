#include "platform/sim/SimInterfaceDns.h"

namespace varonel {

void SimInterfaceDns::declare(const std::string& adapter, Settings settings) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_adapters[adapter] = std::move(settings);
}

std::optional<SimInterfaceDns::Settings> SimInterfaceDns::settings(const std::string& adapter) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_adapters.find(adapter);
  if (it == m_adapters.end()) return std::nullopt;
  return it->second;
}

int SimInterfaceDns::writeCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_writes;
}

std::optional<std::string> SimInterfaceDns::readStatic(const std::string& adapter) {
  auto s = settings(adapter);
  if (!s) return std::nullopt;
  return s->nameServer;
}

std::optional<std::string> SimInterfaceDns::readDhcp(const std::string& adapter) {
  auto s = settings(adapter);
  if (!s) return std::nullopt;
  return s->dhcpNameServer;
}

void SimInterfaceDns::refuseWrites(const std::string& reason) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_refusal = reason;
}

std::string SimInterfaceDns::lastError() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_refusal;
}

bool SimInterfaceDns::writeStatic(const std::string& adapter, const std::string& servers) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_refusal.empty()) return false;
  m_adapters[adapter].nameServer = servers;
  ++m_writes;
  return true;
}

}  // namespace varonel
