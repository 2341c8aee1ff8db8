#include "client/dialogs/SettingsMirror.h"

#include <algorithm>
#include <optional>

#include "client/core/Constants.h"

namespace varonel {

namespace {

const char* onOff(bool on) {
  return on ? "2" : "1";
}

// Reads the values of one group. The first value of the wrong type fails the group: it is logged, and every later
// read of the group reports failure too, so the group stops where it stands.
class GroupReader {
 public:
  GroupReader(const Registry& registry, Log& log) : m_registry(registry), m_log(log) {}

  bool failed() const { return m_failed; }

  // A switch: absent reads as off, any non-zero number as on.
  std::optional<bool> readBool(const char* name) {
    if (m_failed) return std::nullopt;
    const auto v = m_registry.readValue(Hive::CurrentUser, kUserKey, name);
    if (!v) return false;
    if (v->type != RegValue::Type::Integer) return fail(name, "holds text where a switch is stored as a number");
    return v->number != 0;
  }
  // A text: nullopt when absent or when the group has failed (see failed()).
  std::optional<std::string> readText(const char* name) {
    if (m_failed) return std::nullopt;
    const auto v = m_registry.readValue(Hive::CurrentUser, kUserKey, name);
    if (!v) return std::nullopt;
    if (v->type != RegValue::Type::String) {
      fail(name, "holds a number where text is stored");
      return std::nullopt;
    }
    return v->text;
  }
  bool exists(const char* name) const { return !m_failed && m_registry.valueExists(Hive::CurrentUser, kUserKey, name); }
  std::nullopt_t fail(const std::string& name, const std::string& why) {
    m_failed = true;
    m_log.failure("settings: " + name, why);
    return std::nullopt;
  }

 private:
  const Registry& m_registry;
  Log& m_log;
  bool m_failed = false;
};

void loadDns(GroupReader& r, SettingsControls& c, ClientContext& ctx) {
  const auto index = r.readText("selectdnsindex");
  if (r.failed()) return;
  std::string choice = index.value_or("");
  if (choice.empty()) choice = "1";
  if (choice.size() != 1 || choice[0] < '1' || choice[0] > '6') {
    r.fail("selectdnsindex", "\"" + choice + "\" is not one of the DNS choices 1 to 6");
    return;
  }
  std::string servers;
  if (choice != "1") {
    servers = r.readText("selectdnsvalue").value_or("");
    if (r.failed()) return;
  }
  c.dnsChoice = choice;
  ctx.settings.selectdnsindex = choice;
  ctx.settings.selectdnsvalue = servers;
  ctx.chosenDnsList = servers;
}

void loadHotKey(GroupReader& r, SettingsControls& c, ClientContext& ctx, const HotKeyActions& hotKeys, Log& log) {
  const auto del = r.readBool("shortcutdelcheck");
  if (!del) return;
  c.shortcutdelcheck = *del;
  const auto on = r.readBool("shortcutkeycheck");
  if (!on) return;
  c.shortcutkeycheck = *on;
  if (c.shortcutkeycheck) {
    const auto name = r.readText("shortcutname");
    if (r.failed()) return;
    if (name) {
      const auto& names = HotKeyNames();
      if (std::find(names.begin(), names.end(), *name) != names.end()) {
        c.shortcutname = *name;
      } else {
        log.failure("settings: shortcutname",
                    "\"" + *name + "\" is not a key of the list; " + c.shortcutname + " kept");
      }
    }
  }
  SettingsMirror& s = ctx.settings;
  if (c.shortcutkeycheck) {
    s.shortcutkeycheck = "2";
    s.shortcutname = c.shortcutname;
    if (hotKeys.registerKey && !hotKeys.registerKey(c.shortcutname)) {
      log.failure("settings: hot key " + c.shortcutname, "the system refused to register it");
    }
  } else {
    s.shortcutkeycheck = "1";
    if (hotKeys.unregisterKey) hotKeys.unregisterKey();
  }
  s.shortcutdelcheck = onOff(c.shortcutdelcheck);
}

void loadAutoSwitch(GroupReader& r, SettingsControls& c, ClientContext& ctx) {
  const auto del = r.readBool("acldelcheck");
  if (!del) return;
  c.acldelcheck = *del;
  const auto on = r.readBool("aclcheck");
  if (!on) return;
  c.aclcheck = *on;
  if (c.aclcheck) {
    const auto interval = r.readText("acltime");
    if (r.failed()) return;
    if (interval) c.acltime = *interval;
  }
  SettingsMirror& s = ctx.settings;
  s.aclcheck = onOff(c.aclcheck);
  if (c.aclcheck) s.acltime = c.acltime;
  s.acldelcheck = onOff(c.acldelcheck);
}

void loadRedial(GroupReader& r, SettingsControls& c, ClientContext& ctx) {
  const auto on = r.readBool("redialcheck");
  if (!on) return;
  c.redialcheck = *on;
  if (c.redialcheck) {
    const auto interval = r.readText("redialtime");
    if (r.failed()) return;
    if (interval) c.redialtime = *interval;
  }
  ctx.settings.redialcheck = onOff(c.redialcheck);
  if (c.redialcheck) ctx.settings.redialtime = c.redialtime;
}

void loadOther(GroupReader& r, SettingsControls& c, ClientContext& ctx) {
  const auto block = r.readBool("stoplocalcheck");
  if (!block) return;
  c.stoplocalcheck = *block;
  if (r.exists("taskmincheck")) {
    const auto minimise = r.readBool("taskmincheck");
    if (!minimise) return;
    c.taskmincheck = *minimise;
  }
  ctx.settings.stoplocalcheck = onOff(c.stoplocalcheck);
  ctx.settings.taskmincheck = onOff(c.taskmincheck);
}

}  // namespace

const std::vector<std::string>& HotKeyNames() {
  static const std::vector<std::string> names = {"F6", "F7", "F8", "F9", "F10", "F11", "F12", "HOME", "END"};
  return names;
}

SettingsControls LoadSettingsMirror(Registry& registry, ClientContext& ctx, const HotKeyActions& hotKeys, Log& log) {
  // A key that cannot be created reads as empty: every control keeps its designed default.
  if (!registry.openKey(Hive::CurrentUser, kUserKey, true)) {
    log.failure("settings: opening the user key", registry.lastError());
  }
  SettingsControls c;
  GroupReader dns(registry, log);
  loadDns(dns, c, ctx);
  GroupReader hotKey(registry, log);
  loadHotKey(hotKey, c, ctx, hotKeys, log);
  GroupReader autoSwitch(registry, log);
  loadAutoSwitch(autoSwitch, c, ctx);
  GroupReader redial(registry, log);
  loadRedial(redial, c, ctx);
  GroupReader other(registry, log);
  loadOther(other, c, ctx);
  return c;
}

}  // namespace varonel
