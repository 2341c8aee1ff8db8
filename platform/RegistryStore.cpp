#include "platform/RegistryStore.h"

namespace varonel {
namespace {
std::string lower(const std::string& s) {
  std::string out = s;
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}
std::string tidyPath(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '\\' || c == '/') {
      if (!out.empty() && out.back() != '\\') out.push_back('\\');
      continue;
    }
    out.push_back(c);
  }
  if (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}
}  // namespace

std::string RegistryStore::lengthRefusal(const std::string& key, const std::string& name, const RegValue& value) {
  const std::string limit = " is longer than " + std::to_string(kMaxRegistryText) + " bytes";
  if (key.size() > kMaxRegistryText) return "the key path" + limit;
  if (name.size() > kMaxRegistryText) return "the value name" + limit;
  if (value.text.size() > kMaxRegistryText) return "the value" + limit;
  return {};
}

bool RegistryStore::keyExists(const std::string& key) const {
  const auto canon = CanonicalRegistryKey(key);
  if (canon.empty()) return true;  // the hive root
  if (m_keys.count(canon)) return true;
  // A key that only exists as the parent of another.
  auto it = m_keys.lower_bound(canon + "\\");
  return it != m_keys.end() && it->first.compare(0, canon.size() + 1, canon + "\\") == 0;
}

bool RegistryStore::createKey(const std::string& key) {
  if (key.size() > kMaxRegistryText) return false;
  const auto canon = CanonicalRegistryKey(key);
  if (canon.empty() || m_keys.count(canon)) return true;
  m_keys[canon].path = tidyPath(key);
  return true;
}

bool RegistryStore::deleteKey(const std::string& key) {
  const auto canon = CanonicalRegistryKey(key);
  if (canon.empty()) return false;
  bool any = m_keys.erase(canon) > 0;
  for (auto it = m_keys.lower_bound(canon + "\\");
       it != m_keys.end() && it->first.compare(0, canon.size() + 1, canon + "\\") == 0;) {
    it = m_keys.erase(it);
    any = true;
  }
  return any;
}

std::optional<RegValue> RegistryStore::read(const std::string& key, const std::string& name) const {
  auto k = m_keys.find(CanonicalRegistryKey(key));
  if (k == m_keys.end()) return std::nullopt;
  auto v = k->second.values.find(lower(name));
  if (v == k->second.values.end()) return std::nullopt;
  return v->second.value;
}

bool RegistryStore::write(const std::string& key, const std::string& name, const RegValue& value) {
  if (!lengthRefusal(key, name, value).empty() || !keyExists(key)) return false;
  createKey(key);
  auto& k = m_keys[CanonicalRegistryKey(key)];
  auto& v = k.values[lower(name)];
  if (v.name.empty()) v.name = name;
  v.value = value;
  return true;
}

bool RegistryStore::remove(const std::string& key, const std::string& name) {
  auto k = m_keys.find(CanonicalRegistryKey(key));
  if (k == m_keys.end()) return false;
  return k->second.values.erase(lower(name)) > 0;
}

std::vector<std::string> RegistryStore::valueNames(const std::string& key) const {
  std::vector<std::string> names;
  auto k = m_keys.find(CanonicalRegistryKey(key));
  if (k == m_keys.end()) return names;
  for (const auto& [lowerName, v] : k->second.values)
    names.push_back(v.name);
  return names;
}

}  // namespace varonel
