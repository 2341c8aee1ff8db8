#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace varonel {

// Key paths, value names and string values are at most this many bytes long: the client's longest value is a file
// path, and a settings file with a huge value in it would make every later write of the hive slow.
inline constexpr std::size_t kMaxRegistryText = 65536;

// The keys and values of one hive, in memory. Keys and names compare case-insensitively; the spelling of the
// first write is kept for display and storage. Texts longer than kMaxRegistryText are refused.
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

  // Why a key path, value name or value is refused for its length; "" when it fits.
  static std::string lengthRefusal(const std::string& key, const std::string& name = {}, const RegValue& value = {});

  bool keyExists(const std::string& key) const;
  // False when the path is too long.
  bool createKey(const std::string& key);
  bool deleteKey(const std::string& key);
  std::optional<RegValue> read(const std::string& key, const std::string& name) const;
  // False when the key does not exist or a text is too long.
  bool write(const std::string& key, const std::string& name, const RegValue& value);
  bool remove(const std::string& key, const std::string& name);
  std::vector<std::string> valueNames(const std::string& key) const;

  const std::map<std::string, Key>& keys() const { return m_keys; }
  bool empty() const { return m_keys.empty(); }

 private:
  std::map<std::string, Key> m_keys;  // by canonical path
};

}  // namespace varonel
