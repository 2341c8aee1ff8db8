#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/RegistryStore.h"

namespace varonel {

// Each hive is one JSON file. Every change is written whole to a temporary file beside it, synced, and renamed
// over the old one, so a crash leaves either the old or the new content, never a mix. The user hive's folder is
// 0700 and its file 0600. A file that cannot be read as a hive is renamed aside (the first free ".corrupt-N"; an
// older set-aside file is never replaced) and reported through problems(); the hive then starts empty. Texts longer
// than kMaxRegistryText in a file are left out of the hive, each with a problem, and the rest of the file is used.
class FileRegistry : public Registry {
 public:
  struct Paths {
    std::string userFile;
    std::string machineFile;
  };
  // $DRAVIK_STATE_DIR/{user,machine}/registry.json when the variable is set, else
  // ~/.config/varonel/registry.json and /var/lib/varonel/registry.json.
  static Paths defaultPaths();

  explicit FileRegistry(Paths paths);

  bool keyExists(Hive hive, const std::string& key) const override;
  bool createKey(Hive hive, const std::string& key) override;
  bool deleteKey(Hive hive, const std::string& key) override;
  std::optional<RegValue> readValue(Hive hive, const std::string& key, const std::string& name) const override;
  bool writeValue(Hive hive, const std::string& key, const std::string& name, const RegValue& value) override;
  bool deleteValue(Hive hive, const std::string& key, const std::string& name) override;
  std::vector<std::string> valueNames(Hive hive, const std::string& key) const override;
  std::string lastError() const override;

  // Problems found while opening the hives (a corrupt file set aside...), one sentence each.
  std::vector<std::string> problems() const;

  // The text a hive file holds; exposed for tests and for the devservice's own state.
  static std::string serialise(const RegistryStore& store);
  // false (with a reason) when the text is not a hive. Key paths, value names and values longer than
  // kMaxRegistryText are left out, each with a sentence in leftOut.
  static bool parse(const std::string& text, RegistryStore& out, std::string& reason,
                    std::vector<std::string>* leftOut = nullptr);

 private:
  struct HiveFile {
    std::string path;
    bool privateFile = false;
    RegistryStore store;
  };
  HiveFile& hiveFile(Hive h) { return h == Hive::CurrentUser ? m_user : m_machine; }
  const HiveFile& hiveFile(Hive h) const { return h == Hive::CurrentUser ? m_user : m_machine; }
  void load(HiveFile& f);
  // Applies change to a copy, stores the copy, and keeps it only when stored.
  template <typename Change>
  bool commit(Hive hive, Change change);
  bool store(const HiveFile& f, const RegistryStore& content);

  mutable std::mutex m_mutex;
  HiveFile m_user, m_machine;
  std::vector<std::string> m_problems;
  std::string m_lastError;
};

}  // namespace varonel
