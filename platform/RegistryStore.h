#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace varonel {

// The keys and values of one hive, in memory. Keys and names compare case-insensitively; the spelling of the
// first write is kept for display and storage.
class RegistryStore {
 public:
  struct Value {
    std::string name;
    RegValue value;
  };
  struct Key {
    std::string path;
    std::map<std::string, Value> values;  // by lower-case name
  };

  bool keyExists(const std::string& key) const;
  void createKey(const std::string& key);
  bool deleteKey(const std::string& key);
  std::optional<RegValue> read(const std::string& key, const std::string& name) const;
  bool write(const std::string& key, const std::string& name, const RegValue& value);
  bool remove(const std::string& key, const std::string& name);
  std::vector<std::string> valueNames(const std::string& key) const;

  const std::map<std::string, Key>& keys() const { return m_keys; }
  bool empty() const { return m_keys.empty(); }

 private:
  std::map<std::string, Key> m_keys;  // by canonical path
};

}  // namespace varonel
