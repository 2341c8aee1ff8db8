#include <gtest/gtest.h>

#include "client/core/Constants.h"
#include "client/dialogs/SettingsDialog.h"
#include "client/dialogs/SettingsRegistryTable.h"
#include "platform/sim/MemoryRegistry.h"
#include "tests/support/RecordingPrompts.h"

namespace varonel {
namespace {

// A settings window over an in-memory registry, with the hot key and the DNS restore recorded.
struct Settings : public ::testing::Test {
  MemoryRegistry registry;
  ClientContext ctx;
  test::RecordingPrompts prompts;
  MemoryLog log;
  std::vector<std::string> calls;

  Settings() { ctx.applicationTitle = "Varonel加速器专版"; }

  std::unique_ptr<SettingsDialog> open() {
    SettingsActions actions;
    actions.hotKeys.registerKey = [this](const std::string& key) {
      calls.push_back("register " + key);
      return true;
    };
    actions.hotKeys.unregisterKey = [this] { calls.push_back("unregister"); };
    actions.restoreDnsFromSettings = [this] { calls.push_back("restore dns"); };
    auto d = std::make_unique<SettingsDialog>(registry, ctx, prompts, actions, log);
    d->FormShow();
    return d;
  }
  std::optional<RegValue> stored(const std::string& name) const {
    return registry.readValue(Hive::CurrentUser, kUserKey, name);
  }
  std::string storedText(const std::string& name) const { return stored(name) ? stored(name)->text : "(none)"; }
};

TEST_F(Settings, FirstRunShowsTheDefaultsAndRegistersNothing) {
  auto d = open();
  const SettingsView& v = d->view;
  EXPECT_EQ(v.dnsChoice(), "1");
  EXPECT_FALSE(v.aclcheck.checked || v.acldelcheck.checked || v.shortcutkeycheck.checked ||
               v.shortcutdelcheck.checked || v.redialcheck.checked || v.stoplocalcheck.checked ||
               v.taskmincheck.checked);
  EXPECT_EQ(v.acltime.text, "180");
  EXPECT_EQ(v.redialtime.text, "30");
  EXPECT_EQ(v.shortcutname.text(), "F6");
  EXPECT_EQ(v.dnsiptxt.text, "202.96.128.86,202.96.134.33");
  EXPECT_EQ(calls, (std::vector<std::string>{"unregister"}));
  EXPECT_EQ(v.caption, "高级设置");
  EXPECT_EQ(v.sButton1.caption, "确认");
}

TEST_F(Settings, TheIntervalsAreCheckedInOrder) {
  struct Case {
    bool english;
    std::string acl, redial;
    std::string refusal;  // "" when accepted
  };
  for (const Case& c : {
           Case{false, "30", "15", ""},
           Case{false, "29", "15", "间隔时间不能小于30秒"},
           Case{false, "30", "14", "自动重拨间隔时间不能小于15秒"},
           Case{false, "", "", "间隔时间不能为空"},
           Case{false, "30", "", "自动重拨间隔时间不能为空"},
           Case{false, "99999999", "30", "间隔时间必须是整数秒，且不能超过2147473秒"},
           Case{false, "2147473", "2147483", ""},
           Case{false, "2147474", "30", "间隔时间必须是整数秒，且不能超过2147473秒"},
           Case{false, "30", "2147484", "自动重拨间隔时间必须是整数秒，且不能超过2147483秒"},
           Case{false, "3O", "30", "间隔时间必须是整数秒，且不能超过2147473秒"},
           Case{false, "-40", "30", "间隔时间不能小于30秒"},
           Case{true, "29", "15", "Interval Time cannot be less than 30 seconds"},
           Case{true, "30", "14", "auto redial Interval Time cannot be less than 15 seconds"},
       }) {
    registry.deleteKey(Hive::CurrentUser, kUserKey);
    prompts.shown.clear();
    ctx.uiLanguage = c.english ? 2 : 0;
    auto d = open();
    d->view.acltime.text = c.acl;
    d->view.redialtime.text = c.redial;
    const std::string what = c.acl + "/" + c.redial;
    EXPECT_EQ(d->sButton1Click(), c.refusal.empty()) << what;
    EXPECT_EQ(d->view.closed, c.refusal.empty()) << what;
    if (c.refusal.empty()) {
      EXPECT_TRUE(prompts.shown.empty()) << what;
      EXPECT_EQ(storedText("acltime"), c.acl) << what;
      EXPECT_EQ(storedText("redialtime"), c.redial) << what;
    } else {
      ASSERT_EQ(prompts.shown.size(), 1u) << what;
      EXPECT_EQ(prompts.shown[0].text, c.refusal) << what;
      EXPECT_EQ(prompts.shown[0].icon, MessageIcon::Warning);
      EXPECT_EQ(prompts.shown[0].caption, "Varonel加速器专版");
      EXPECT_FALSE(stored("acltime")) << what;
      EXPECT_EQ(storedText("selectdnsindex"), "1") << what;  // stored before the checks
    }
  }
}

TEST_F(Settings, BothSwitchesAreRefusedWithTheDnsChoiceAlreadyStored) {
  auto d = open();
  d->view.checkDns("3");
  d->view.aclcheck.checked = true;
  d->view.redialcheck.checked = true;
  EXPECT_FALSE(d->sButton1Click());
  EXPECT_EQ(prompts.texts(), (std::vector<std::string>{"自动换IP和自动重拨不能同时启用"}));
  EXPECT_EQ(storedText("selectdnsindex"), "3");
  EXPECT_EQ(storedText("selectdnsvalue"), "223.5.5.5,223.6.6.6");
  EXPECT_EQ(ctx.chosenDnsList, "223.5.5.5,223.6.6.6");
  EXPECT_FALSE(stored("aclcheck"));
  EXPECT_FALSE(stored("redialcheck"));
  EXPECT_NE(ctx.settings.aclcheck, "2");
}

TEST_F(Settings, AManualDnsTextThatIsNotOneOrTwoAddressesStoresNothing) {
  struct Case {
    std::string text, refusal;
  };
  const std::string invalid = "DNS IP格式不正确，请输入一个或两个IPv4地址，用逗号分开";
  for (const Case& c : {Case{"", "DNS IP不能为空"}, Case{"1.2.3.4\nnameserver 6.6.6.6", invalid},
                        Case{"1.2.3.4,5.6.7.8,9.9.9.9", invalid}, Case{"1.2.3", invalid}, Case{"256.1.1.1", invalid},
                        Case{"01.2.3.4", invalid}, Case{"1.2.3.4 ", invalid}, Case{",1.2.3.4", invalid},
                        Case{"1.2.3.4,", invalid}, Case{"a.b.c.d", invalid}}) {
    registry.deleteKey(Hive::CurrentUser, kUserKey);
    prompts.shown.clear();
    auto d = open();
    const SettingsMirror before = ctx.settings;
    d->view.checkDns("6");
    d->view.dnsiptxt.text = c.text;
    EXPECT_FALSE(d->sButton1Click()) << c.text;
    EXPECT_EQ(prompts.texts(), (std::vector<std::string>{c.refusal})) << c.text;
    EXPECT_FALSE(stored("selectdnsindex")) << c.text;
    EXPECT_FALSE(stored("selectdnsvalue")) << c.text;
    EXPECT_EQ(ctx.settings.selectdnsvalue, before.selectdnsvalue) << c.text;
  }
  EXPECT_TRUE(ValidManualDns("8.8.8.8"));
  EXPECT_TRUE(ValidManualDns("1.2.3.4,255.0.0.10"));
}

TEST_F(Settings, ReopeningAfterAManualListShowsTheChoiceButTheDefaultText) {
  {
    auto d = open();
    d->view.checkDns("6");
    d->view.dnsiptxt.text = "9.9.9.9,1.1.1.1";
    ASSERT_TRUE(d->sButton1Click());
  }
  auto d = open();
  EXPECT_EQ(d->view.dnsChoice(), "6");
  EXPECT_EQ(ctx.settings.selectdnsvalue, "9.9.9.9,1.1.1.1");
  EXPECT_EQ(ctx.chosenDnsList, "9.9.9.9,1.1.1.1");
  EXPECT_EQ(d->view.dnsiptxt.text, "202.96.128.86,202.96.134.33");
  ASSERT_TRUE(d->sButton1Click());
  EXPECT_EQ(storedText("selectdnsvalue"), "202.96.128.86,202.96.134.33");
}

TEST_F(Settings, OkStoresAndAppliesEveryGroup) {
  auto d = open();
  calls.clear();
  SettingsView& v = d->view;
  v.shortcutkeycheck.checked = true;
  v.shortcutname.itemIndex = 3;  // F9
  v.shortcutdelcheck.checked = true;
  v.aclcheck.checked = true;
  v.acltime.text = "60";
  v.stoplocalcheck.checked = true;
  v.redialtime.text = "20";
  ASSERT_TRUE(d->sButton1Click());
  EXPECT_EQ(calls, (std::vector<std::string>{"restore dns", "register F9"}));
  EXPECT_EQ(stored("shortcutkeycheck"), RegValue::ofInteger(1));
  EXPECT_EQ(storedText("shortcutname"), "F9");
  EXPECT_EQ(stored("aclcheck"), RegValue::ofInteger(1));
  EXPECT_EQ(stored("redialcheck"), RegValue::ofInteger(0));
  EXPECT_EQ(stored("taskmincheck"), RegValue::ofInteger(0));
  const SettingsMirror& s = ctx.settings;
  EXPECT_EQ(s.shortcutkeycheck + s.shortcutname + s.shortcutdelcheck, "2F92");
  EXPECT_EQ(s.aclcheck + s.acltime + s.acldelcheck, "2601");
  EXPECT_EQ(s.redialcheck + s.stoplocalcheck + s.taskmincheck, "121");
  EXPECT_EQ(s.selectdnsindex, "1");
  // A new window loads what OK stored.
  auto again = open();
  EXPECT_TRUE(again->view.shortcutkeycheck.checked);
  EXPECT_EQ(again->view.shortcutname.text(), "F9");
  EXPECT_EQ(again->view.acltime.text, "60");
}

TEST_F(Settings, TheSwitchingGroupsShowOnlyWhenTheServiceAllowsThemAndConnectedOnlyDnsCanChange) {
  for (const std::string onoff : {"2", "1", ""}) {
    ctx.bootstrap.autoiponoff = onoff;
    auto d = open();
    EXPECT_EQ(d->view.sGroupBox1.visible, onoff == "2") << onoff;
    EXPECT_EQ(d->view.sGroupBox2.visible, onoff == "2") << onoff;
    EXPECT_TRUE(d->view.sGroupBox3.visible);
  }
  ctx.accelerating = true;
  ctx.uiLanguage = 2;
  auto d = open();
  const SettingsView& v = d->view;
  EXPECT_FALSE(v.aclcheck.enabled || v.redialcheck.enabled || v.acltime.enabled || v.shortcutname.enabled ||
               v.stoplocalcheck.enabled || v.taskmincheck.enabled || v.sGroupBox3.enabled);
  EXPECT_FALSE(v.sLabel1.enabled || v.sLabel2.enabled || v.sLabel3.enabled || v.sLabel4.enabled);
  EXPECT_TRUE(v.sGroupBox5.enabled && v.dns[2].enabled && v.dnsiptxt.enabled && v.sButton1.enabled &&
              v.sButton2.enabled);
  EXPECT_EQ(v.caption, "Advanced settings");
  EXPECT_EQ(v.dns[2].caption, "Set to Ali DNS(223.5.5.5,223.6.6.6)");
  EXPECT_EQ(v.sLabel3.text, "redial interval:");
}

TEST_F(Settings, EveryValueOkWritesIsInTheRegistryTableWithItsType) {
  auto d = open();
  d->view.checkDns("6");
  d->view.dnsiptxt.text = "1.1.1.1";
  ASSERT_TRUE(d->sButton1Click());
  const auto names = registry.valueNames(Hive::CurrentUser, kUserKey);
  EXPECT_EQ(names.size(), 12u);
  for (const auto& name : names) {
    const RegistryValueInfo* info = FindRegistryValue(Hive::CurrentUser, name);
    ASSERT_NE(info, nullptr) << name;
    EXPECT_EQ(stored(name)->type, info->type) << name;
    EXPECT_EQ(info->writtenBy, "settings") << name;
  }
  EXPECT_EQ(ClientRegistryValues().size(), 22u);
  EXPECT_NE(FindRegistryValue(Hive::LocalMachine, "saveaichose"), nullptr);
  EXPECT_EQ(FindRegistryValue(Hive::CurrentUser, "saveaichose"), nullptr);
}

TEST_F(Settings, CancelStoresNothing) {
  auto d = open();
  d->view.checkDns("2");
  d->view.aclcheck.checked = true;
  d->sButton2Click();
  EXPECT_TRUE(d->view.closed);
  EXPECT_FALSE(stored("selectdnsindex"));
  EXPECT_FALSE(stored("aclcheck"));
}

}  // namespace
}  // namespace varonel
