#pragma once

#include <utility>

#include "platform/Ras.h"

namespace varonel {

// The phonebook half of a Ras backend: entries and their credentials, kept by a Phonebook (in memory, or as
// pppd's files). The backend adds the dialling half.
template <typename Phonebook>
class PhonebookRas : public Ras {
 public:
  template <typename... Args>
  explicit PhonebookRas(Args&&... args) : m_phonebook(std::forward<Args>(args)...) {}

  std::uint32_t setEntryProperties(const std::string& name, const RasEntry& entry) override {
    return m_phonebook.setEntry(name, entry);
  }
  std::uint32_t getEntryProperties(const std::string& name, RasEntry& out) const override {
    return m_phonebook.getEntry(name, out);
  }
  std::uint32_t validateEntryName(const std::string& name) const override { return m_phonebook.validateName(name); }
  std::uint32_t deleteEntry(const std::string& name) override { return m_phonebook.deleteEntry(name); }
  std::uint32_t setCredentials(const std::string& entryName, const RasCredentials& credentials) override {
    return m_phonebook.setCredentials(entryName, credentials);
  }
  std::uint32_t getCredentials(const std::string& entryName, RasCredentials& out) const override {
    return m_phonebook.getCredentials(entryName, out);
  }

 protected:
  Phonebook m_phonebook;
};

}  // namespace varonel
