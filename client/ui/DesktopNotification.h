#pragma once

#include <string>

namespace varonel {

// Shows a notification through the desktop's notification service (org.freedesktop.Notifications on the session
// bus), for desktops without a tray. False when there is no session bus or no such service; the call does not wait
// for the service's answer.
bool ShowDesktopNotification(const std::string& title, const std::string& text, int timeoutMs);

}  // namespace varonel
