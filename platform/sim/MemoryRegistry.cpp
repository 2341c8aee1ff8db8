#include "platform/sim/MemoryRegistry.h"

namespace varonel {

bool MemoryRegistry::refuse(Hive h) {
  if (h == Hive::CurrentUser ? m_userReadOnly : m_machineReadOnly) {
    m_lastError = "access denied";
    return true;
  }
  return false;
}

bool MemoryRegistry::keyExists(Hive hive, const std::string& key) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return store(hive).keyExists(key);
}

bool MemoryRegistry::createKey(Hive hive, const std::string& key) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (store(hive).keyExists(key)) return true;
  if (refuse(hive)) return false;
  if (!store(hive).createKey(key)) {
    m_lastError = RegistryStore::lengthRefusal(key);
    return false;
  }
  return true;
}

bool MemoryRegistry::deleteKey(Hive hive, const std::string& key) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (refuse(hive)) return false;
  return store(hive).deleteKey(key);
}

std::optional<RegValue> MemoryRegistry::readValue(Hive hive, const std::string& key, const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return store(hive).read(key, name);
}

bool MemoryRegistry::writeValue(Hive hive, const std::string& key, const std::string& name, const RegValue& value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (refuse(hive)) return false;
  if (!store(hive).write(key, name, value)) {
    m_lastError = RegistryStore::lengthRefusal(key, name, value);
    if (m_lastError.empty()) m_lastError = "key not found";
    return false;
  }
  return true;
}

bool MemoryRegistry::deleteValue(Hive hive, const std::string& key, const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (refuse(hive)) return false;
  return store(hive).remove(key, name);
}

std::vector<std::string> MemoryRegistry::valueNames(Hive hive, const std::string& key) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return store(hive).valueNames(key);
}

std::string MemoryRegistry::lastError() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastError;
}

void MemoryRegistry::setReadOnly(Hive hive, bool readOnly) {
  std::lock_guard<std::mutex> lock(m_mutex);
  (hive == Hive::CurrentUser ? m_userReadOnly : m_machineReadOnly) = readOnly;
}

}  // namespace varonel
