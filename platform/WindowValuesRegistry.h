#pragma once

#include <memory>

#include "platform/Registry.h"

namespace varonel {

// The values the client keeps for its own windows (the remembered area and line, the game program, the smart-choice
// box) are stored under the machine's client key, which a desktop user cannot write. Wrapped in this, the settings
// store keeps them in the user's own hive instead (key "Software\varonelztclient\windows"), and reads a value found
// only in the machine hive once, copying it over. Every other key and value goes to the wrapped store unchanged.
class WindowValuesRegistry : public Registry {
 public:
  explicit WindowValuesRegistry(std::unique_ptr<Registry> inner);

  bool keyExists(Hive hive, const std::string& key) const override;
  bool createKey(Hive hive, const std::string& key) override;
  bool deleteKey(Hive hive, const std::string& key) override;
  std::optional<RegValue> readValue(Hive hive, const std::string& key, const std::string& name) const override;
  bool writeValue(Hive hive, const std::string& key, const std::string& name, const RegValue& value) override;
  bool deleteValue(Hive hive, const std::string& key, const std::string& name) override;
  std::vector<std::string> valueNames(Hive hive, const std::string& key) const override;
  std::string lastError() const override { return m_inner->lastError(); }

  // Where the window values live in the user's hive.
  static const char* const kWindowsKey;

 private:
  bool redirected(Hive hive, const std::string& key, const std::string& name) const;

  std::unique_ptr<Registry> m_inner;
};

}  // namespace varonel
