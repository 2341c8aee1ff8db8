#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varonel {

enum class Hive { CurrentUser, LocalMachine };

struct RegValue {
  enum class Type { String, Integer };
  Type type = Type::String;
  std::string text;         // String
  std::uint32_t number = 0;  // Integer (32 bits)

  static RegValue ofString(std::string s) { return RegValue{Type::String, std::move(s), 0}; }
  static RegValue ofInteger(std::uint32_t n) { return RegValue{Type::Integer, {}, n}; }
  friend bool operator==(const RegValue&, const RegValue&) = default;
};

// Two hives of keys holding named string and 32-bit integer values. Key paths use backslashes; a leading
// backslash, doubled separators and letter case do not matter ("\SOFTWARE\x" and "Software\x" are one key), and
// value names are case-insensitive too. Booleans are integers 0/1; any non-zero reads as true.
class Registry {
 public:
  virtual ~Registry() = default;

  virtual bool keyExists(Hive hive, const std::string& key) const = 0;
  // Creates the key (and its parents); false when it cannot be stored.
  virtual bool createKey(Hive hive, const std::string& key) = 0;
  virtual bool deleteKey(Hive hive, const std::string& key) = 0;
  virtual std::optional<RegValue> readValue(Hive hive, const std::string& key, const std::string& name) const = 0;
  // Writes into an existing key only (like a key opened without the right to create); false otherwise.
  virtual bool writeValue(Hive hive, const std::string& key, const std::string& name, const RegValue& value) = 0;
  virtual bool deleteValue(Hive hive, const std::string& key, const std::string& name) = 0;
  virtual std::vector<std::string> valueNames(Hive hive, const std::string& key) const = 0;
  // What went wrong with the last failed call, or a problem found when the storage was opened.
  virtual std::string lastError() const { return {}; }

  // Opens a key for the caller: when create is set, the key is created if missing. False when it is not there.
  bool openKey(Hive hive, const std::string& key, bool create) {
    return keyExists(hive, key) || (create && createKey(hive, key));
  }
  bool valueExists(Hive hive, const std::string& key, const std::string& name) const {
    return readValue(hive, key, name).has_value();
  }
  // A string value; nullopt when it is absent or holds an integer.
  std::optional<std::string> readString(Hive hive, const std::string& key, const std::string& name) const;
  // An integer value; nullopt when it is absent or holds a string.
  std::optional<std::uint32_t> readInteger(Hive hive, const std::string& key, const std::string& name) const;
  // Absent -> false; non-zero integer -> true.
  bool readBool(Hive hive, const std::string& key, const std::string& name) const;
  bool writeString(Hive hive, const std::string& key, const std::string& name, const std::string& value) {
    return writeValue(hive, key, name, RegValue::ofString(value));
  }
  bool writeInteger(Hive hive, const std::string& key, const std::string& name, std::uint32_t value) {
    return writeValue(hive, key, name, RegValue::ofInteger(value));
  }
  bool writeBool(Hive hive, const std::string& key, const std::string& name, bool value) {
    return writeInteger(hive, key, name, value ? 1 : 0);
  }
};

// Canonical form of a key path: lower case, no leading/trailing/doubled backslashes.
std::string CanonicalRegistryKey(const std::string& key);

}  // namespace varonel
