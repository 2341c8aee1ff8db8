#pragma once

#include <mutex>

#include "platform/Registry.h"
#include "platform/RegistryStore.h"

namespace varonel {

// Both hives in memory; nothing survives the process. Tests can make writes fail.
class MemoryRegistry : public Registry {
 public:
  bool keyExists(Hive hive, const std::string& key) const override;
  bool createKey(Hive hive, const std::string& key) override;
  bool deleteKey(Hive hive, const std::string& key) override;
  std::optional<RegValue> readValue(Hive hive, const std::string& key, const std::string& name) const override;
  bool writeValue(Hive hive, const std::string& key, const std::string& name, const RegValue& value) override;
  bool deleteValue(Hive hive, const std::string& key, const std::string& name) override;
  std::vector<std::string> valueNames(Hive hive, const std::string& key) const override;
  std::string lastError() const override;

  // Every change of the hive is refused from now on (a hive the user may not write).
  void setReadOnly(Hive hive, bool readOnly);

 private:
  RegistryStore& store(Hive h) { return h == Hive::CurrentUser ? m_user : m_machine; }
  const RegistryStore& store(Hive h) const { return h == Hive::CurrentUser ? m_user : m_machine; }
  bool refuse(Hive h);

  mutable std::mutex m_mutex;
  RegistryStore m_user, m_machine;
  bool m_userReadOnly = false, m_machineReadOnly = false;
  std::string m_lastError;
};

}  // namespace varonel
