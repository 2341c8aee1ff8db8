#include "client/lines/switching/LineSwitcher.h"

#include <exception>

#include "client/core/Language.h"

namespace varonel {

namespace {
constexpr int kRateLimitMs = 15000;
constexpr int kRateLimitTailMs = 12000;
}  // namespace

LineSwitcher::LineSwitcher(Services& services, MainFrame& main, LinesWindow& lines, LatencyTester* latency,
                           ConnectionController& connection)
    : m_s(services), m_main(main), m_lines(lines), m_latency(latency), m_connection(connection) {
  m_onechangetime = m_s.loop.createTimer([this] { onechangetimeTimer(); });
  m_onechangetime->setInterval(kRateLimitMs);
}

LineSwitcher::~LineSwitcher() = default;

void LineSwitcher::status(const std::string& chinese, const std::string& english) {
  m_main.view.statuslabel.text = Localised(m_s.ctx, chinese, english);
  m_main.view.statuslabel.color = colors::kWindowText;
}

bool LineSwitcher::wait(std::uint64_t id, int ms) {
  PumpWait(m_s.loop, ms);
  return m_connection.switchWanted(id);
}

bool LineSwitcher::ClearBrowserTraces() {
  if (!hooks.clearBrowserTraces) return true;
  try {
    return hooks.clearBrowserTraces();
  } catch (const std::exception& e) {
    m_s.log.failure("browser data", e.what());
  } catch (...) {
    m_s.log.failure("browser data", "failed");
  }
  return false;
}

bool LineSwitcher::nextLine() {
  MainView& v = m_main.view;
  auto& table = v.vt1;
  const int n = static_cast<int>(table.rows.size());
  if (n == 0) return false;
  if (n == 1) return true;  // a single line redials itself
  // The current line is found by its name: the table may have been rebuilt or sorted since the connect.
  int current = -1;
  for (int i = 0; i < n && !m_connection.currentLineName.empty(); ++i) {
    if (table.rows[static_cast<std::size_t>(i)].name == m_connection.currentLineName) {
      current = i;
      break;
    }
  }
  const int next = current >= 0 && current + 1 < n ? current + 1 : 0;
  const std::string name = table.rows[static_cast<std::size_t>(next)].name;
  table.focusedRow = next;
  m_connection.currentLineRow = next;
  m_connection.currentLineName = name;
  const auto& items = v.IPAddrTxt.items;
  auto indexOf = [&items](const std::string& wanted) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i] == wanted) return static_cast<int>(i);
    }
    return -1;
  };
  int index = indexOf(name);
  if (index < 0) index = indexOf(table.rows.front().name);
  v.IPAddrTxt.itemIndex = items.empty() ? -1 : (index < 0 ? 0 : index);
  if (m_latency) m_latency->PingSelectedLine();
  return true;
}

void LineSwitcher::AutoSwitchLine() {
  const SettingsMirror& st = m_s.ctx.settings;
  if (st.aclcheck != "2") return;
  const std::uint64_t id = m_connection.beginSwitch();
  if (!id) return;  // a connect, a stop or a switch is under way
  status("正在准备连接下一条线路", "ready to connect next line...");
  if (!wait(id, 1000)) return;
  m_connection.btn_disconn2Click();
  if (!m_connection.switchWanted(id)) return;
  if (st.acldelcheck == "2") {
    status("正在清理缓存和cookies", "cleaning IE cache and cookies");
    if (!wait(id, 1000)) return;
    if (!ClearBrowserTraces()) {
      m_connection.abandonSwitch(id);
      return;
    }
    if (!m_connection.switchWanted(id)) return;
  }
  if (!nextLine() || !wait(id, 2000)) {
    m_connection.abandonSwitch(id);
    return;
  }
  m_connection.switchConnect(id);
}

void LineSwitcher::HotKeySwitchLine() {
  if (m_onechangetime->enabled()) {
    m_s.prompts.message(Localised(m_s.ctx, "你更换节点太频繁了，别累坏了，请稍等一下即可",
                                  "You replace the IP too much, do not tired, please wait a moment"),
                        m_s.ctx.applicationTitle, MessageIcon::Warning);
    return;
  }
  const SettingsMirror& st = m_s.ctx.settings;
  if (st.shortcutkeycheck == "2") {
    const std::uint64_t id = m_connection.beginSwitch();
    if (!id) return;  // a connect, a stop or a switch is under way: the key does nothing
    status("正在准备连接下一条线路", "ready to connect next line...");
    if (!wait(id, 2000)) return;
    if (st.shortcutdelcheck == "2") {
      status("正在清理缓存和cookies", "cleaning IE cache and cookies");
      if (!wait(id, 1000)) return;
      if (!ClearBrowserTraces()) {
        m_connection.abandonSwitch(id);
        return;  // without the rate limit
      }
      if (!m_connection.switchWanted(id)) return;
    }
    const auto& table = m_main.view.vt1;
    const int focused = table.focusedRow;
    m_connection.currentLineRow = focused;
    m_connection.currentLineName = focused >= 0 && focused < static_cast<int>(table.rows.size())
                                       ? table.rows[static_cast<std::size_t>(focused)].name
                                       : std::string();
    m_connection.btn_disconn2Click();
    if (m_connection.switchWanted(id)) {
      if (nextLine() && wait(id, 2000)) {
        m_connection.switchConnect(id);
      } else {
        m_connection.abandonSwitch(id);
      }
    }
  }
  m_onechangetime->setEnabled(true);
}

void LineSwitcher::onechangetimeTimer() {
  // 15 s after a switch, then 12 s more: a switch counts as too recent for 27 s.
  if (m_onechangetime->interval() == kRateLimitMs) {
    m_onechangetime->setInterval(kRateLimitTailMs);
    return;
  }
  m_onechangetime->setEnabled(false);
  m_onechangetime->setInterval(kRateLimitMs);
}

bool LineSwitcher::RegisterSwitchHotKey(const std::string& keyName) {
  m_s.ctx.hotKeyId = kSwitchHotKeyId;
  // Registering again is harmless: the key held before is given back first.
  UnregisterSwitchHotKey();
  if (!hooks.grabKey) {
    m_registeredKey = keyName;
    return true;
  }
  if (!hooks.grabKey(keyName)) return false;
  m_registeredKey = keyName;
  m_keyRegistered = true;
  return true;
}

void LineSwitcher::UnregisterSwitchHotKey() {
  if (m_keyRegistered && hooks.releaseKey) hooks.releaseKey();
  m_keyRegistered = false;
  m_registeredKey.clear();
}

void InstallSwitchingHooks(MainFrame& main, ConnectionController& connection, LineSwitcher& switcher,
                           SmartChoice* smart) {
  connection.hooks.autoSwitchLine = [&switcher] { switcher.AutoSwitchLine(); };
  main.hooks.unregisterHotKey = [&switcher] { switcher.UnregisterSwitchHotKey(); };
  if (!smart) return;
  connection.hooks.smartChoose = [&connection, smart](int& bestDelay) {
    const bool chosen = smart->SmartChoose([&connection] { return connection.state() == ConnectionState::Checking; });
    bestDelay = smart->best().delay;
    return chosen;
  };
}

}  // namespace varonel
