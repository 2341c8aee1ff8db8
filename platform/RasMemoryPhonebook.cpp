#include "platform/RasMemoryPhonebook.h"

namespace varonel {

void MergeRasCredentials(RasCredentials& stored, const RasCredentials& update) {
  if (update.dwMask & RASCM_UserName) stored.szUserName = update.szUserName;
  if (update.dwMask & RASCM_Password) stored.szPassword = update.szPassword;
  if (update.dwMask & RASCM_Domain) stored.szDomain = update.szDomain;
  stored.dwMask |= update.dwMask & (RASCM_UserName | RASCM_Password | RASCM_Domain);
}

std::uint32_t RasMemoryPhonebook::setEntry(const std::string& name, const RasEntry& entry) {
  if (!IsValidRasEntryName(name)) return RasError::InvalidName;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_items[name].entry = entry;
  return 0;
}

std::uint32_t RasMemoryPhonebook::getEntry(const std::string& name, RasEntry& out) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_items.find(name);
  if (it == m_items.end()) return RasError::CannotFindPhonebookEntry;
  out = it->second.entry;
  return 0;
}

std::uint32_t RasMemoryPhonebook::validateName(const std::string& name) const {
  if (!IsValidRasEntryName(name)) return RasError::InvalidName;
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_items.count(name) ? RasError::AlreadyExists : 0;
}

std::uint32_t RasMemoryPhonebook::deleteEntry(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_items.erase(name) ? 0 : RasError::CannotFindPhonebookEntry;
}

std::uint32_t RasMemoryPhonebook::setCredentials(const std::string& name, const RasCredentials& credentials) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_items.find(name);
  if (it == m_items.end()) return RasError::CannotFindPhonebookEntry;
  MergeRasCredentials(it->second.credentials, credentials);
  return 0;
}

std::uint32_t RasMemoryPhonebook::getCredentials(const std::string& name, RasCredentials& out) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_items.find(name);
  if (it == m_items.end()) return RasError::CannotFindPhonebookEntry;
  out = it->second.credentials;
  return 0;
}

std::size_t RasMemoryPhonebook::size() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_items.size();
}

}  // namespace varonel
