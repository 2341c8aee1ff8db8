#pragma once

#include <set>

#include "platform/Shell.h"

namespace varonel {

// Records what the client asked the shell to open; files are a set of paths.
class RecordingShell : public Shell {
 public:
  std::vector<std::string> opened;
  std::set<std::string> files;
  std::vector<std::string> removed;
  std::string folder = "/opt/varonel";
  std::set<std::string> readOnlyFolders;

  bool open(const std::string& target) override {
    opened.push_back(target);
    return true;
  }
  bool fileExists(const std::string& path) const override { return files.count(path) > 0; }
  bool removeFile(const std::string& path) override {
    if (!files.erase(path)) return false;
    removed.push_back(path);
    return true;
  }
  std::string programFolder() const override { return folder; }
  bool folderWritable(const std::string& f) const override { return readOnlyFolders.count(f) == 0; }
};

}  // namespace varonel
