#pragma once

#include <string>

#include "platform/Shell.h"

namespace varonel {

enum class UpdaterLaunch {
  Started,
  Missing,         // no updater beside the client
  ReadOnlyFolder,  // the client's folder cannot be written (a system package): an updater could replace nothing
  Failed,          // the shell could not start it
};

// Starts the updater `name` from the client's own folder (Shell::programFolder), detached and without parameters,
// for a mandatory update. The updater replaces files in that folder, so it is not started when the folder cannot be
// written.
UpdaterLaunch LaunchUpdater(Shell& shell, const std::string& name);

}  // namespace varonel
