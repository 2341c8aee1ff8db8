#include <gtest/gtest.h>

#include "client/app/ClientApp.h"
#include "client/core/Constants.h"
#include "client/dialogs/SettingsMirror.h"
#include "tests/support/ClientHarness.h"

namespace varonel {
namespace {

using Values = std::vector<std::pair<std::string, RegValue>>;

RegValue text(const std::string& s) {
  return RegValue::ofString(s);
}
RegValue number(std::uint32_t n) {
  return RegValue::ofInteger(n);
}

// The settings as the timers read them, in one line.
std::string describe(const ClientContext& ctx) {
  const SettingsMirror& s = ctx.settings;
  return "dns " + s.selectdnsindex + " [" + s.selectdnsvalue + "] chosen [" + ctx.chosenDnsList + "] | hotkey " +
         s.shortcutkeycheck + " " + s.shortcutname + " clean " + s.shortcutdelcheck + " | auto " + s.aclcheck + " " +
         s.acltime + " clean " + s.acldelcheck + " | redial " + s.redialcheck + " " + s.redialtime + " | block " +
         s.stoplocalcheck + " min " + s.taskmincheck;
}

// The settings window's controls, in one line.
std::string describe(const SettingsControls& c) {
  auto box = [](bool on) { return std::string(on ? "on" : "off"); };
  return "dns " + c.dnsChoice + " | hotkey " + box(c.shortcutkeycheck) + " " + c.shortcutname + " clean " +
         box(c.shortcutdelcheck) + " | auto " + box(c.aclcheck) + " " + c.acltime + " clean " + box(c.acldelcheck) +
         " | redial " + box(c.redialcheck) + " " + c.redialtime + " | block " + box(c.stoplocalcheck) + " min " +
         box(c.taskmincheck);
}

// Every setting holds "old" before the load, so that what a load leaves alone shows.
void fillWithOld(ClientContext& ctx) {
  SettingsMirror& s = ctx.settings;
  for (std::string* f : {&s.aclcheck, &s.acltime, &s.acldelcheck, &s.shortcutkeycheck, &s.shortcutname,
                         &s.shortcutdelcheck, &s.redialcheck, &s.redialtime, &s.stoplocalcheck, &s.taskmincheck,
                         &s.selectdnsindex, &s.selectdnsvalue, &ctx.chosenDnsList})
    *f = "old";
}

TEST(SettingsMirror, RegistryContentsBecomeControlsAndSettings) {
  struct Case {
    std::string name;
    Values values;
    std::string controls;
    std::string settings;
    std::vector<std::string> hotKeyCalls;
    std::vector<std::string> logged;
  };
  const Case cases[] = {
      {"first run: an empty key",
       {},
       "dns 1 | hotkey off F6 clean off | auto off 180 clean off | redial off 30 | block off min off",
       "dns 1 [] chosen [] | hotkey 1 old clean 1 | auto 1 old clean 1 | redial 1 old | block 1 min 1",
       {"unregister"},
       {}},
      {"everything on",
       {{"selectdnsindex", text("6")},
        {"selectdnsvalue", text("1.2.3.4,5.6.7.8")},
        {"shortcutkeycheck", number(1)},
        {"shortcutname", text("HOME")},
        {"shortcutdelcheck", number(1)},
        {"aclcheck", number(1)},
        {"acltime", text("240")},
        {"acldelcheck", number(7)},  // any non-zero number is on
        {"redialcheck", number(1)},
        {"redialtime", text("45")},
        {"stoplocalcheck", number(1)},
        {"taskmincheck", number(1)}},
       "dns 6 | hotkey on HOME clean on | auto on 240 clean on | redial on 45 | block on min on",
       "dns 6 [1.2.3.4,5.6.7.8] chosen [1.2.3.4,5.6.7.8] | hotkey 2 HOME clean 2 | auto 2 240 clean 2 | redial 2 45 | "
       "block 2 min 2",
       {"register HOME"},
       {}},
      {"switches off: their stored interval and key name are not read",
       {{"selectdnsindex", text("1")},
        {"selectdnsvalue", text("8.8.8.8,8.8.4.4")},
        {"shortcutkeycheck", number(0)},
        {"shortcutname", text("F9")},
        {"aclcheck", number(0)},
        {"acltime", text("240")},
        {"redialcheck", number(0)},
        {"redialtime", text("45")},
        {"taskmincheck", number(0)}},
       "dns 1 | hotkey off F6 clean off | auto off 180 clean off | redial off 30 | block off min off",
       "dns 1 [] chosen [] | hotkey 1 old clean 1 | auto 1 old clean 1 | redial 1 old | block 1 min 1",
       {"unregister"},
       {}},
      {"switches on without their interval or key name: the designed defaults",
       {{"selectdnsindex", text("2")},
        {"shortcutkeycheck", number(1)},
        {"aclcheck", number(1)},
        {"redialcheck", number(1)}},
       "dns 2 | hotkey on F6 clean off | auto on 180 clean off | redial on 30 | block off min off",
       "dns 2 [] chosen [] | hotkey 2 F6 clean 1 | auto 2 180 clean 1 | redial 2 30 | block 1 min 1",
       {"register F6"},
       {}},
      {"an empty DNS choice is the computer's own DNS",
       {{"selectdnsindex", text("")}, {"selectdnsvalue", text("8.8.8.8,8.8.4.4")}},
       "dns 1 | hotkey off F6 clean off | auto off 180 clean off | redial off 30 | block off min off",
       "dns 1 [] chosen [] | hotkey 1 old clean 1 | auto 1 old clean 1 | redial 1 old | block 1 min 1",
       {"unregister"},
       {}},
      {"a key name the list does not have",
       {{"shortcutkeycheck", number(1)}, {"shortcutname", text("F13")}},
       "dns 1 | hotkey on F6 clean off | auto off 180 clean off | redial off 30 | block off min off",
       "dns 1 [] chosen [] | hotkey 2 F6 clean 1 | auto 1 old clean 1 | redial 1 old | block 1 min 1",
       {"register F6"},
       {"settings: shortcutname: \"F13\" is not a key of the list; F6 kept"}},
      {"values of the wrong type end their group; the other groups load",
       {{"selectdnsindex", number(2)},
        {"shortcutdelcheck", number(1)},
        {"shortcutkeycheck", text("1")},
        {"acldelcheck", number(1)},
        {"aclcheck", number(1)},
        {"acltime", number(240)},
        {"redialcheck", text("1")},
        {"stoplocalcheck", number(1)},
        {"taskmincheck", text("0")}},
       "dns 1 | hotkey off F6 clean on | auto on 180 clean on | redial off 30 | block on min off",
       "dns old [old] chosen [old] | hotkey old old clean old | auto old old clean old | redial old old | block old "
       "min old",
       {},
       {"settings: selectdnsindex: holds a number where text is stored",
        "settings: shortcutkeycheck: holds text where a switch is stored as a number",
        "settings: acltime: holds a number where text is stored",
        "settings: redialcheck: holds text where a switch is stored as a number",
        "settings: taskmincheck: holds text where a switch is stored as a number"}},
      {"a DNS choice outside 1 to 6 ends the DNS group",
       {{"selectdnsindex", text("7")}, {"selectdnsvalue", text("9.9.9.9")}, {"redialcheck", number(1)}},
       "dns 1 | hotkey off F6 clean off | auto off 180 clean off | redial on 30 | block off min off",
       "dns old [old] chosen [old] | hotkey 1 old clean 1 | auto 1 old clean 1 | redial 2 30 | block 1 min 1",
       {"unregister"},
       {"settings: selectdnsindex: \"7\" is not one of the DNS choices 1 to 6"}},
  };
  for (const auto& c : cases) {
    MemoryRegistry registry;
    registry.createKey(Hive::CurrentUser, kUserKey);
    for (const auto& [name, value] : c.values)
      registry.writeValue(Hive::CurrentUser, kUserKey, name, value);
    ClientContext ctx;
    fillWithOld(ctx);
    std::vector<std::string> calls;
    HotKeyActions hotKeys{[&](const std::string& key) {
                            calls.push_back("register " + key);
                            return true;
                          },
                          [&] { calls.push_back("unregister"); }};
    MemoryLog log;
    const SettingsControls controls = LoadSettingsMirror(registry, ctx, hotKeys, log);
    EXPECT_EQ(describe(controls), c.controls) << c.name;
    EXPECT_EQ(describe(ctx), c.settings) << c.name;
    EXPECT_EQ(calls, c.hotKeyCalls) << c.name;
    EXPECT_EQ(log.lines(), c.logged) << c.name;
  }
}

TEST(SettingsMirror, MissingKeyIsCreatedAndARefusedHotKeyIsLogged) {
  MemoryRegistry registry;
  ClientContext ctx;
  MemoryLog log;
  LoadSettingsMirror(registry, ctx, {}, log);  // no hot-key actions: nothing to call
  EXPECT_TRUE(registry.keyExists(Hive::CurrentUser, kUserKey));
  EXPECT_EQ(ctx.settings.redialcheck, "1");
  EXPECT_TRUE(log.lines().empty());

  registry.writeBool(Hive::CurrentUser, kUserKey, "shortcutkeycheck", true);
  registry.writeString(Hive::CurrentUser, kUserKey, "shortcutname", "END");
  LoadSettingsMirror(registry, ctx, {[](const std::string&) { return false; }, nullptr}, log);
  EXPECT_EQ(ctx.settings.shortcutkeycheck, "2");
  EXPECT_EQ(ctx.settings.shortcutname, "END");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"settings: hot key END: the system refused to register it"}));
}

TEST(SettingsMirror, ARegistryThatCannotBeWrittenStillLoads) {
  MemoryRegistry registry;
  registry.setReadOnly(Hive::CurrentUser, true);
  ClientContext ctx;
  MemoryLog log;
  const SettingsControls c = LoadSettingsMirror(registry, ctx, {}, log);
  EXPECT_EQ(c, SettingsControls{});
  EXPECT_EQ(describe(ctx), "dns 1 [] chosen [] | hotkey 1  clean 1 | auto 1  clean 1 | redial 1  | block 1 min 1");
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].rfind("settings: opening the user key: ", 0), 0u);
}

// The start sequence creates the settings window among the remaining windows; its creation loads the settings, so
// the main window's timers see the user's choices before the main window shows.
TEST(SettingsMirror, TheStartLoadsTheSettingsBeforeTheMainWindowShows) {
  test::ClientHarness h;
  h.registry.createKey(Hive::CurrentUser, kUserKey);
  h.registry.writeBool(Hive::CurrentUser, kUserKey, "redialcheck", true);
  h.registry.writeString(Hive::CurrentUser, kUserKey, "redialtime", "20");
  h.registry.writeBool(Hive::CurrentUser, kUserKey, "stoplocalcheck", true);
  h.windows.login = [&] { h.ctx.loggedIn = true; };
  std::string settingsAtShow;
  h.main->hooks.createRemainingWindows = [&] { LoadSettingsMirror(h.registry, h.ctx, {}, h.services->log); };
  h.main->hooks.initPayment = [&] { settingsAtShow = describe(h.ctx); };
  ASSERT_TRUE(StartClient(*h.services, *h.main));
  EXPECT_EQ(settingsAtShow, "dns 1 [] chosen [] | hotkey 1  clean 1 | auto 1  clean 1 | redial 2 20 | block 2 min 1");
}

}  // namespace
}  // namespace varonel
