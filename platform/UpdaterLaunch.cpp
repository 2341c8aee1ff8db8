#include "platform/UpdaterLaunch.h"

namespace varonel {

UpdaterLaunch LaunchUpdater(Shell& shell, const std::string& name) {
  const std::string folder = shell.programFolder();
  const std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
  if (!shell.fileExists(path)) return UpdaterLaunch::Missing;
  if (!shell.folderWritable(folder)) return UpdaterLaunch::ReadOnlyFolder;
  return shell.open(path) ? UpdaterLaunch::Started : UpdaterLaunch::Failed;
}

}  // namespace varonel
