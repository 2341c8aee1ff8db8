#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "client/core/ClientContext.h"
#include "client/core/Prompts.h"
#include "client/core/View.h"
#include "client/dialogs/SettingsMirror.h"
#include "platform/Registry.h"

namespace varonel {

struct GroupBox {
  std::string caption;
  bool visible = true;
  bool enabled = true;
};

struct RadioButton {
  std::string caption;
  bool checked = false;
  bool enabled = true;
};

// The settings window `TForm7`, its controls named as designed.
struct SettingsView {
  std::string caption = "设置";
  GroupBox sGroupBox1{"自动换节点"}, sGroupBox2{"手工换节点热键设置"}, sGroupBox3{"自动断线设定"}, sGroupBox4{"其它"},
      sGroupBox5{"DNS设置"};
  CheckBox aclcheck{"启用自动换节点"}, acldelcheck{"换节点时自动清理IE缓存和Cookies"},
      shortcutkeycheck{"启用手工换节点热键"}, shortcutdelcheck{"换节点时自动清理IE缓存和Cookies"},
      redialcheck{"启用断线自动重拨"}, stoplocalcheck{"断线状态时自动禁止本地网络(掉线断网)"},
      taskmincheck{"连接成功后最小化到任务栏"};
  Edit acltime{"180"}, redialtime{"30"}, dnsiptxt;
  ComboBox shortcutname;
  Label sLabel1{"时间间隔为："}, sLabel2{"秒"}, sLabel3{"重拨间隔时间："}, sLabel4{"秒"};
  // The DNS choices in screen order: sRadioButton2, 3, 7, 4, 5, 6 (choices "1" to "6").
  std::vector<RadioButton> dns;
  Button sButton1{"确定"}, sButton2{"取消"};
  bool closed = false;

  SettingsView();
  // The index ("1".."6") of the checked DNS choice; "1" when none is.
  std::string dnsChoice() const;
  void checkDns(const std::string& index);
};

// What the settings reach outside their window.
struct SettingsActions {
  HotKeyActions hotKeys;
  // RestoreDnsFromSettings: the computer's own DNS servers come back when the client had replaced them.
  std::function<void()> restoreDnsFromSettings;
};

// The settings window's logic: the load at creation, the show, OK and Cancel.
class SettingsDialog {
 public:
  // The creation: a fresh window whose controls the load fills; the settings go into ctx as they load.
  SettingsDialog(Registry& registry, ClientContext& ctx, Prompts& prompts, SettingsActions actions,
                 Log& log = DefaultLog());

  SettingsView view;

  // Captions in the interface language, the switching groups shown only when the service allows them
  // ("autoiponoff" "2"), and only the DNS choice and the buttons usable while connected.
  void FormShow();
  // OK: the DNS choice is stored first; then the checks in order (the first failure shows its warning and leaves the
  // window open); then the groups are stored and applied and the window closes. Returns whether it closed.
  bool sButton1Click();
  // Cancel: closes; nothing is stored.
  void sButton2Click();

 private:
  bool storeDns();
  std::string check() const;
  void warn(const std::string& text);
  std::string L(const std::string& chinese, const std::string& english) const;

  Registry& m_registry;
  ClientContext& m_ctx;
  Prompts& m_prompts;
  SettingsActions m_actions;
  Log& m_log;
};

// The manual DNS text is one or two dotted IPv4 addresses separated by a comma ("1.2.3.4" or "1.2.3.4,5.6.7.8").
bool ValidManualDns(const std::string& text);
// An interval text as a number of seconds: a whole number whose milliseconds fit a timer (with `extraSeconds` added).
// Nothing when it is not one.
std::optional<long long> IntervalSeconds(const std::string& text, long long extraSeconds = 0);

}  // namespace varonel
