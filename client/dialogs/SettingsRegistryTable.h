#pragma once

#include <string>
#include <vector>

#include "platform/Registry.h"

namespace varonel {

// One value the client keeps in the registry.
struct RegistryValueInfo {
  Hive hive;
  std::string key;
  std::string name;
  RegValue::Type type;  // switches are integers 0/1
  std::string whenMissing;
  std::string meaning;
  std::string writtenBy;
};

// Every value of the client's two keys: the current user's "Software\varonelztclient" (the login and the settings
// window) and the machine's "SOFTWARE\varonelztclient" (what the shutdown remembers).
const std::vector<RegistryValueInfo>& ClientRegistryValues();

// The entry of that value; nullptr for a value the client does not keep.
const RegistryValueInfo* FindRegistryValue(Hive hive, const std::string& name);

}  // namespace varonel
