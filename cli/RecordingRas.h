#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Ras.h"

namespace varonel {

// The phonebook entry the client wrote last, as the console shows it: never the password.
struct WrittenEntry {
  std::string name;
  RasEntry entry;
  std::string userName;  // of the credentials stored for it; empty until they are
};

// The dialer of the console front: every call goes to the real backend; the last entry written (and the user name
// stored with it) is kept, so that it can be shown after the client deleted the entry again.
class RecordingRas : public Ras {
 public:
  explicit RecordingRas(std::unique_ptr<Ras> inner) : m_inner(std::move(inner)) {}

  std::optional<WrittenEntry> lastWritten() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_last;
  }

  std::uint32_t setEntryProperties(const std::string& name, const RasEntry& entry) override {
    const auto rc = m_inner->setEntryProperties(name, entry);
    if (rc == 0) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_last = WrittenEntry{name, entry, ""};
    }
    return rc;
  }
  std::uint32_t getEntryProperties(const std::string& name, RasEntry& out) const override {
    return m_inner->getEntryProperties(name, out);
  }
  std::uint32_t validateEntryName(const std::string& name) const override { return m_inner->validateEntryName(name); }
  std::uint32_t deleteEntry(const std::string& name) override { return m_inner->deleteEntry(name); }
  std::uint32_t setCredentials(const std::string& entryName, const RasCredentials& credentials) override {
    const auto rc = m_inner->setCredentials(entryName, credentials);
    if (rc == 0) {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_last && m_last->name == entryName) m_last->userName = credentials.szUserName;
    }
    return rc;
  }
  std::uint32_t getCredentials(const std::string& entryName, RasCredentials& out) const override {
    return m_inner->getCredentials(entryName, out);
  }
  std::uint32_t dial(const RasDialParams& params, RasNotifier notifier, RasHandle& handle) override {
    return m_inner->dial(params, std::move(notifier), handle);
  }
  std::uint32_t getConnectStatus(RasHandle handle, RasConnStatus& out) const override {
    return m_inner->getConnectStatus(handle, out);
  }
  std::uint32_t hangUp(RasHandle handle) override { return m_inner->hangUp(handle); }
  std::vector<RasConnection> enumConnections() const override { return m_inner->enumConnections(); }
  std::uint32_t getConnectionStatistics(RasHandle handle, RasStatistics& out) const override {
    return m_inner->getConnectionStatistics(handle, out);
  }
  std::uint32_t getProjection(RasHandle handle, RasPppIp& out) const override {
    return m_inner->getProjection(handle, out);
  }
  std::string getErrorString(std::uint32_t code) const override { return m_inner->getErrorString(code); }

 private:
  std::unique_ptr<Ras> m_inner;
  mutable std::mutex m_mutex;
  std::optional<WrittenEntry> m_last;
};

}  // namespace varonel
