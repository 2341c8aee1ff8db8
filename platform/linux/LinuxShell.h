#pragma once

#include "platform/Shell.h"

namespace varonel {

// URLs and documents go to xdg-open; a program file is started directly. Nothing waits for the child.
class LinuxShell : public Shell {
 public:
  bool open(const std::string& target) override;
  bool fileExists(const std::string& path) const override;
  bool removeFile(const std::string& path) override;
  std::string programFolder() const override;
  bool folderWritable(const std::string& folder) const override;
};

}  // namespace varonel
