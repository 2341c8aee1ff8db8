#include "client/dialogs/SettingsRegistryTable.h"

#include "client/core/Constants.h"
#include "client/lines/LineCatalog.h"

namespace varonel {

const std::vector<RegistryValueInfo>& ClientRegistryValues() {
  using T = RegValue::Type;
  const Hive U = Hive::CurrentUser;
  const Hive M = Hive::LocalMachine;
  static const std::vector<RegistryValueInfo> kValues{
      {U, kUserKey, "username", T::String, "", "account name to prefill", "login, with 记住密码"},
      {U, kUserKey, "password", T::String, "", "the password as typed", "login, with 记住密码"},
      {U, kUserKey, "savepassword", T::Integer, "0", "the login box 记住密码", "login"},
      {U, kUserKey, "readmyagree", T::Integer, "0", "the login agreement mark 阅读并同意", "login"},
      {U, kUserKey, "saveautodial", T::Integer, "", "the hidden login box 断线重拨 (not read)", "login"},
      {U, kUserKey, "savelang", T::String, "0", "interface language, index of the language list", "login"},
      {U, kUserKey, "selectdnsindex", T::String, "1", "DNS choice 1 to 6", "settings"},
      {U, kUserKey, "selectdnsvalue", T::String, "", "servers of the DNS choice (empty for 1)", "settings"},
      {U, kUserKey, "shortcutkeycheck", T::Integer, "0", "line-change hot key on", "settings"},
      {U, kUserKey, "shortcutname", T::String, "F6", "the hot key, F6-F12, HOME or END", "settings"},
      {U, kUserKey, "shortcutdelcheck", T::Integer, "0", "clean browser data on a hot-key change", "settings"},
      {U, kUserKey, "aclcheck", T::Integer, "0", "automatic line change on", "settings"},
      {U, kUserKey, "acltime", T::String, "180", "its interval, seconds", "settings"},
      {U, kUserKey, "acldelcheck", T::Integer, "0", "clean browser data on an automatic change", "settings"},
      {U, kUserKey, "redialcheck", T::Integer, "0", "redial after a drop", "settings"},
      {U, kUserKey, "redialtime", T::String, "30", "its interval, seconds", "settings"},
      {U, kUserKey, "stoplocalcheck", T::Integer, "0", "block the local network while disconnected", "settings"},
      {U, kUserKey, "taskmincheck", T::Integer, "0", "minimise after connecting", "settings"},
      {M, kMachineKey, "AREACombobox2", T::String, "-1", "area selected at exit", "shutdown"},
      {M, kMachineKey, "IPCombobox2", T::String, "", "line selected at exit", "shutdown"},
      {M, kMachineKey, "gamefilepath", T::String, "", "path of the game program", "shutdown"},
      {M, kMachineKey, "saveaichose", T::Integer, "0", "the main window's box 智能选线", "shutdown"},
  };
  return kValues;
}

const RegistryValueInfo* FindRegistryValue(Hive hive, const std::string& name) {
  for (const auto& v : ClientRegistryValues()) {
    if (v.hive == hive && SameTextIgnoringCase(v.name, name)) return &v;
  }
  return nullptr;
}

}  // namespace varonel
