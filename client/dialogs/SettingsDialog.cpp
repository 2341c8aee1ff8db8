#include "client/dialogs/SettingsDialog.h"

#include <limits>

#include "client/core/Constants.h"
#include "client/core/Language.h"
#include "client/netcfg/DnsChoices.h"

namespace varonel {

namespace {

const char* onOff(bool on) {
  return on ? "2" : "1";
}

bool dottedQuad(const std::string& text) {
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t digits = 0;
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      value = value * 10 + (text[i] - '0');
      ++digits;
      ++i;
    }
    // No empty part, no value above 255, no leading zero (a resolver would read it as octal).
    if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[i - digits] == '0')) return false;
    ++parts;
    if (i == text.size()) return parts == 4;
    if (text[i] != '.' || parts == 4) return false;
    ++i;
  }
}

}  // namespace

bool ValidManualDns(const std::string& text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return dottedQuad(text);
  return dottedQuad(text.substr(0, comma)) && dottedQuad(text.substr(comma + 1));
}

std::optional<long long> IntervalSeconds(const std::string& text, long long extraSeconds) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::size_t start = negative ? 1 : 0;
  if (text.size() == start || text.size() - start > 10) return std::nullopt;
  long long v = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  if (negative) v = -v;
  // The timers take the interval in milliseconds as an int.
  if ((v + extraSeconds) * 1000 > std::numeric_limits<int>::max()) return std::nullopt;
  return v;
}

SettingsView::SettingsView() {
  for (const auto& c : DnsChoices())
    dns.push_back(RadioButton{c.chinese, c.index == "1", true});
  dnsiptxt.text = kManualDnsDefault;
  shortcutname.items = HotKeyNames();
  shortcutname.itemIndex = 0;
}

std::string SettingsView::dnsChoice() const {
  for (std::size_t i = 0; i < dns.size(); ++i) {
    if (dns[i].checked) return std::to_string(i + 1);
  }
  return "1";
}

void SettingsView::checkDns(const std::string& index) {
  for (std::size_t i = 0; i < dns.size(); ++i)
    dns[i].checked = std::to_string(i + 1) == index;
}

SettingsDialog::SettingsDialog(Registry& registry, ClientContext& ctx, Prompts& prompts, SettingsActions actions,
                               Log& log)
    : m_registry(registry), m_ctx(ctx), m_prompts(prompts), m_actions(std::move(actions)), m_log(log) {
  const SettingsControls c = LoadSettingsMirror(m_registry, m_ctx, m_actions.hotKeys, m_log);
  SettingsView& v = view;
  v.checkDns(c.dnsChoice);
  v.shortcutkeycheck.checked = c.shortcutkeycheck;
  v.shortcutdelcheck.checked = c.shortcutdelcheck;
  const auto& names = HotKeyNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == c.shortcutname) v.shortcutname.itemIndex = static_cast<int>(i);
  }
  v.aclcheck.checked = c.aclcheck;
  v.acltime.text = c.acltime;
  v.acldelcheck.checked = c.acldelcheck;
  v.redialcheck.checked = c.redialcheck;
  v.redialtime.text = c.redialtime;
  v.stoplocalcheck.checked = c.stoplocalcheck;
  v.taskmincheck.checked = c.taskmincheck;
}

std::string SettingsDialog::L(const std::string& chinese, const std::string& english) const {
  return Localised(m_ctx, chinese, english);
}

void SettingsDialog::FormShow() {
  SettingsView& v = view;
  // Two labels take their Traditional text from the variant with an ASCII colon.
  auto withColon = [this](const std::string& chinese, const std::string& ascii, const std::string& english) {
    return m_ctx.uiLanguage == 3 ? ToTraditional(ascii) : L(chinese, english);
  };
  v.caption = L("高级设置", "Advanced settings");
  v.sGroupBox1.caption = L("自动换节点", "Auto Change IP setting");
  v.aclcheck.caption = L("启用自动换节点", "Enable Auto Change IP");
  v.sLabel1.text = withColon("时间间隔为：", "时间间隔为:", "Interval:");
  v.sLabel2.text = v.sLabel4.text = L("秒", "seconds");
  v.acldelcheck.caption = v.shortcutdelcheck.caption =
      L("换节点时自动清理IE缓存和Cookies", "Auto clean  IE cache and Cookies when change ip");
  v.sGroupBox2.caption = L("手工换节点热键设置", "Change Line Hotkey setting");
  v.shortcutkeycheck.caption = L("启用手工换节点热键", "Enable Hotkey");
  v.sButton1.caption = L("确认", "OK");
  v.sButton2.caption = L("取消", "Cancel");
  v.sGroupBox3.caption = L("自动断线设定", "Auto Redial");
  v.redialcheck.caption = L("启用断线自动重拨", "Enable auto redial");
  v.sLabel3.text = withColon("重拨间隔时间：", "重拨间隔时间:", "redial interval:");
  v.stoplocalcheck.caption =
      L("断线状态时自动禁止本地网络(掉线断网)", "Automatically disable local networks when disconnected");
  v.sGroupBox4.caption = L("其它", "Other");
  v.taskmincheck.caption = L("连接成功后最小化到任务栏", "Minimized to the tray After successful");
  v.sGroupBox5.caption = L("DNS设置", "DNS Settings");
  const auto& choices = DnsChoices();
  for (std::size_t i = 0; i < v.dns.size() && i < choices.size(); ++i)
    v.dns[i].caption = L(choices[i].chinese, choices[i].english);

  const bool switching = m_ctx.bootstrap.autoiponoff == "2";
  v.sGroupBox1.visible = v.sGroupBox2.visible = switching;

  if (m_ctx.accelerating) {
    for (GroupBox* g : {&v.sGroupBox1, &v.sGroupBox2, &v.sGroupBox3, &v.sGroupBox4})
      g->enabled = false;
    for (CheckBox* c : {&v.aclcheck, &v.acldelcheck, &v.shortcutkeycheck, &v.shortcutdelcheck, &v.redialcheck,
                        &v.stoplocalcheck, &v.taskmincheck})
      c->enabled = false;
    v.acltime.enabled = v.redialtime.enabled = v.shortcutname.enabled = false;
    for (Label* l : {&v.sLabel1, &v.sLabel2, &v.sLabel3, &v.sLabel4})
      l->enabled = false;  // greyed
  }
}

void SettingsDialog::warn(const std::string& text) {
  m_prompts.message(text, m_ctx.applicationTitle, MessageIcon::Warning);
}

// The DNS choice is taken and stored before anything is checked. False: the manual text was refused, nothing stored.
bool SettingsDialog::storeDns() {
  const std::string choice = view.dnsChoice();
  std::string servers;
  if (choice == "1") {
    if (m_actions.restoreDnsFromSettings) m_actions.restoreDnsFromSettings();
  } else if (choice == "6") {
    const std::string& text = view.dnsiptxt.text;
    if (text.empty()) {
      warn(L("DNS IP不能为空", "DNS IP can not be empty"));
      return false;
    }
    // The list goes into the system's resolver configuration: nothing but addresses gets there.
    if (!ValidManualDns(text)) {
      warn(L("DNS IP格式不正确，请输入一个或两个IPv4地址，用逗号分开",
             "DNS IP is not valid: enter one or two IPv4 addresses separated by a comma"));
      return false;
    }
    servers = text;
  } else {
    servers = ChosenDnsList(choice, "");
  }
  m_ctx.settings.selectdnsindex = choice;
  m_ctx.settings.selectdnsvalue = servers;
  m_ctx.chosenDnsList = servers;
  if (!m_registry.openKey(Hive::CurrentUser, kUserKey, true) ||
      !m_registry.writeString(Hive::CurrentUser, kUserKey, "selectdnsindex", choice) ||
      !m_registry.writeString(Hive::CurrentUser, kUserKey, "selectdnsvalue", servers)) {
    m_log.failure("settings: DNS choice", m_registry.lastError());
  }
  return true;
}

// The first refusal's warning, in the order they are checked; "" when everything may be stored.
std::string SettingsDialog::check() const {
  const SettingsView& v = view;
  if (v.aclcheck.checked && v.redialcheck.checked) {
    return L("自动换IP和自动重拨不能同时启用", "Auto redial and Auto Change IP cannot simultaneously enabled");
  }
  // Both intervals are checked whether their switch is on or not.
  if (v.acltime.text.empty()) return L("间隔时间不能为空", "Interval can not be empty");
  const auto acl = IntervalSeconds(v.acltime.text, 10);
  if (!acl) {
    return L("间隔时间必须是整数秒，且不能超过2147473秒",
             "Interval must be a whole number of seconds, at most 2147473");
  }
  if (*acl < 30) return L("间隔时间不能小于30秒", "Interval Time cannot be less than 30 seconds");
  if (v.redialtime.text.empty()) return L("自动重拨间隔时间不能为空", "auto redial Interval can not be empty");
  const auto redial = IntervalSeconds(v.redialtime.text);
  if (!redial) {
    return L("自动重拨间隔时间必须是整数秒，且不能超过2147483秒",
             "auto redial Interval must be a whole number of seconds, at most 2147483");
  }
  if (*redial < 15) {
    return L("自动重拨间隔时间不能小于15秒", "auto redial Interval Time cannot be less than 15 seconds");
  }
  return {};
}

bool SettingsDialog::sButton1Click() {
  if (!storeDns()) return false;
  if (const std::string refusal = check(); !refusal.empty()) {
    warn(refusal);
    return false;
  }
  const SettingsView& v = view;
  SettingsMirror& s = m_ctx.settings;
  Registry& r = m_registry;
  // Each group is written, then applied; a group that cannot be written is skipped.
  auto write = [this, &r](const char* group, std::initializer_list<std::pair<const char*, RegValue>> values) {
    for (const auto& [name, value] : values) {
      if (!r.writeValue(Hive::CurrentUser, kUserKey, name, value)) {
        m_log.failure(std::string("settings: ") + group, std::string(name) + ": " + r.lastError());
        return false;
      }
    }
    return true;
  };
  auto flag = [](bool on) { return RegValue::ofInteger(on ? 1 : 0); };

  const std::string key = v.shortcutname.text();
  if (write("hot key", {{"shortcutdelcheck", flag(v.shortcutdelcheck.checked)},
                        {"shortcutkeycheck", flag(v.shortcutkeycheck.checked)},
                        {"shortcutname", RegValue::ofString(key)}})) {
    if (v.shortcutkeycheck.checked) {
      s.shortcutkeycheck = "2";
      s.shortcutname = key;
      if (m_actions.hotKeys.registerKey && !m_actions.hotKeys.registerKey(key))
        m_log.failure("settings: hot key " + key, "the system refused to register it");
    } else {
      s.shortcutkeycheck = "1";
      if (m_actions.hotKeys.unregisterKey) m_actions.hotKeys.unregisterKey();
    }
    s.shortcutdelcheck = onOff(v.shortcutdelcheck.checked);
  }
  if (write("automatic line change", {{"taskmincheck", flag(v.taskmincheck.checked)},
                                      {"stoplocalcheck", flag(v.stoplocalcheck.checked)},
                                      {"acldelcheck", flag(v.acldelcheck.checked)},
                                      {"aclcheck", flag(v.aclcheck.checked)},
                                      {"acltime", RegValue::ofString(v.acltime.text)}})) {
    s.aclcheck = onOff(v.aclcheck.checked);
    if (v.aclcheck.checked) s.acltime = v.acltime.text;
    s.acldelcheck = onOff(v.acldelcheck.checked);
    s.taskmincheck = onOff(v.taskmincheck.checked);
    s.stoplocalcheck = onOff(v.stoplocalcheck.checked);
  }
  if (write("redial",
            {{"redialcheck", flag(v.redialcheck.checked)}, {"redialtime", RegValue::ofString(v.redialtime.text)}})) {
    s.redialcheck = onOff(v.redialcheck.checked);
    if (v.redialcheck.checked) s.redialtime = v.redialtime.text;
  }
  view.closed = true;
  return true;
}

void SettingsDialog::sButton2Click() {
  view.closed = true;
}

}  // namespace varonel
