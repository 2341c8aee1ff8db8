#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "client/core/ClientContext.h"
#include "platform/Registry.h"

namespace varonel {

// The hot-key names the settings window offers, in list order; the first is the list's default.
const std::vector<std::string>& HotKeyNames();

// What the settings window's controls hold after the load: their designed state, then what the registry had.
struct SettingsControls {
  std::string dnsChoice = "1";  // the selected DNS choice, "1".."6"
  bool shortcutkeycheck = false;
  std::string shortcutname = "F6";
  bool shortcutdelcheck = false;
  bool aclcheck = false;
  std::string acltime = "180";
  bool acldelcheck = false;
  bool redialcheck = false;
  std::string redialtime = "30";
  bool stoplocalcheck = false;
  bool taskmincheck = false;

  friend bool operator==(const SettingsControls&, const SettingsControls&) = default;
};

// The line-change hot key on the main window. Registering returns false when the system refused the key.
struct HotKeyActions {
  std::function<bool(const std::string& keyName)> registerKey;
  std::function<void()> unregisterKey;
};

// The load the settings window runs at its creation: reads the current user's key "Software\varonelztclient"
// (creating it when missing), fills the controls and places the settings in ctx.settings and the chosen DNS list,
// and registers or releases the hot key. Five groups in order: DNS, hot key, automatic line change, redial, other.
// An absent value leaves its control at its designed default (a missing switch reads as off). A value of the wrong
// type, or a DNS choice outside "1".."6", ends its group: the rest of that group is skipped, its settings keep
// their previous values, and the next group runs. Every such failure is written to the log.
// Switches become "2" (on) or "1" (off); an interval and the hot-key name are taken only while their switch is on.
SettingsControls LoadSettingsMirror(Registry& registry, ClientContext& ctx, const HotKeyActions& hotKeys, Log& log);

}  // namespace varonel
