#pragma once

#include "client/app/MainWindow.h"

namespace varonel {

// The start sequence: the application title, the main window (whose creation runs the login), the remaining
// windows, then the main window is shown. Returns false when the process ended during the start (no login).
bool StartClient(Services& services, MainWindow& main);

}  // namespace varonel
