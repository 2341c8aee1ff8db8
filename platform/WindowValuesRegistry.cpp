#include "platform/WindowValuesRegistry.h"

#include <algorithm>
#include <cctype>

namespace varonel {

namespace {

// A key path as the store compares it: no leading, trailing or doubled backslashes, lower case.
std::string Normal(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '\\') {
      if (!out.empty() && out.back() != '\\') out += '\\';
    } else {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  if (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

std::string Lower(const std::string& s) {
  std::string out = s;
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

const char* const kClientKey = "software\\varonelztclient";

bool IsWindowValue(const std::string& name) {
  const std::string n = Lower(name);
  return n == "areacombobox2" || n == "ipcombobox2" || n == "gamefilepath" || n == "saveaichose";
}

// The machine keys on the way to the window values: they are there for the client even when the machine hive
// cannot be written.
bool IsClientKeyPath(const std::string& key) {
  const std::string k = Normal(key);
  return k == "software" || k == kClientKey;
}

}  // namespace

const char* const WindowValuesRegistry::kWindowsKey = "Software\\varonelztclient\\windows";

WindowValuesRegistry::WindowValuesRegistry(std::unique_ptr<Registry> inner) : m_inner(std::move(inner)) {}

bool WindowValuesRegistry::redirected(Hive hive, const std::string& key, const std::string& name) const {
  return hive == Hive::LocalMachine && Normal(key) == kClientKey && IsWindowValue(name);
}

bool WindowValuesRegistry::keyExists(Hive hive, const std::string& key) const {
  return m_inner->keyExists(hive, key) || (hive == Hive::LocalMachine && IsClientKeyPath(key));
}

bool WindowValuesRegistry::createKey(Hive hive, const std::string& key) {
  if (m_inner->createKey(hive, key)) return true;
  return hive == Hive::LocalMachine && IsClientKeyPath(key);
}

bool WindowValuesRegistry::deleteKey(Hive hive, const std::string& key) {
  return m_inner->deleteKey(hive, key);
}

std::optional<RegValue> WindowValuesRegistry::readValue(Hive hive, const std::string& key,
                                                        const std::string& name) const {
  if (!redirected(hive, key, name)) return m_inner->readValue(hive, key, name);
  if (auto mine = m_inner->readValue(Hive::CurrentUser, kWindowsKey, name)) return mine;
  // A value left in the machine hive by an earlier version: read once, and kept in the user's hive from now on.
  auto old = m_inner->readValue(Hive::LocalMachine, key, name);
  if (old && m_inner->createKey(Hive::CurrentUser, kWindowsKey))
    m_inner->writeValue(Hive::CurrentUser, kWindowsKey, name, *old);
  return old;
}

bool WindowValuesRegistry::writeValue(Hive hive, const std::string& key, const std::string& name,
                                      const RegValue& value) {
  if (!redirected(hive, key, name)) return m_inner->writeValue(hive, key, name, value);
  return m_inner->createKey(Hive::CurrentUser, kWindowsKey) &&
         m_inner->writeValue(Hive::CurrentUser, kWindowsKey, name, value);
}

bool WindowValuesRegistry::deleteValue(Hive hive, const std::string& key, const std::string& name) {
  if (!redirected(hive, key, name)) return m_inner->deleteValue(hive, key, name);
  const bool mine = m_inner->deleteValue(Hive::CurrentUser, kWindowsKey, name);
  const bool old = m_inner->deleteValue(Hive::LocalMachine, key, name);
  return mine || old;
}

std::vector<std::string> WindowValuesRegistry::valueNames(Hive hive, const std::string& key) const {
  std::vector<std::string> names = m_inner->valueNames(hive, key);
  if (hive != Hive::LocalMachine || Normal(key) != kClientKey) return names;
  for (const auto& n : m_inner->valueNames(Hive::CurrentUser, kWindowsKey)) {
    if (!IsWindowValue(n)) continue;
    const bool seen =
        std::any_of(names.begin(), names.end(), [&](const std::string& x) { return Lower(x) == Lower(n); });
    if (!seen) names.push_back(n);
  }
  return names;
}

}  // namespace varonel
