#include "platform/Registry.h"

namespace varonel {

std::string CanonicalRegistryKey(const std::string& key) {
  std::string out;
  out.reserve(key.size());
  for (char c : key) {
    if (c == '\\' || c == '/') {
      if (!out.empty() && out.back() != '\\') out.push_back('\\');
      continue;
    }
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  if (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

std::optional<std::string> Registry::readString(Hive hive, const std::string& key, const std::string& name) const {
  auto v = readValue(hive, key, name);
  if (!v || v->type != RegValue::Type::String) return std::nullopt;
  return v->text;
}

std::optional<std::uint32_t> Registry::readInteger(Hive hive, const std::string& key, const std::string& name) const {
  auto v = readValue(hive, key, name);
  if (!v || v->type != RegValue::Type::Integer) return std::nullopt;
  return v->number;
}

bool Registry::readBool(Hive hive, const std::string& key, const std::string& name) const {
  auto v = readInteger(hive, key, name);
  return v && *v != 0;
}

}  // namespace varonel
