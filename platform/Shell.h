#pragma once

#include <string>
#include <vector>

namespace varonel {

// The system shell and the few file operations the client does in its own folder.
class Shell {
 public:
  virtual ~Shell() = default;
  // Opens a URL or a file with the default program ("open" verb); false when nothing could be started.
  virtual bool open(const std::string& target) = 0;
  virtual bool fileExists(const std::string& path) const = 0;
  virtual bool removeFile(const std::string& path) = 0;
  // Folder of the client's program (for files that live beside it).
  virtual std::string programFolder() const = 0;
  // Whether this process may create and replace files in a folder (shells that touch no files say yes).
  virtual bool folderWritable(const std::string& /*folder*/) const { return true; }
};

}  // namespace varonel
