#include "client/lines/window/SmartChoice.h"

#include "client/core/Language.h"

namespace varonel {

namespace {
constexpr int kRouteWaitSteps = 6;
constexpr int kRouteWaitStepMs = 500;
constexpr int kMeasureStepMs = 1000;
}  // namespace

bool WaitForGameRoutes(EventLoop& loop, const GameRouteList& games, const std::function<bool()>& wanted) {
  for (int i = 0; i < kRouteWaitSteps && !games.state().ready; ++i) {
    if (loop.terminating() || (wanted && !wanted())) break;
    PumpWait(loop, kRouteWaitStepMs);
  }
  return games.state().ready;
}

SmartChoice::SmartChoice(Services& services, MainFrame& main, LinesWindow& lines, LatencyTester& latency,
                         GameRouteList& games)
    : m_s(services), m_main(main), m_lines(lines), m_latency(latency), m_games(games) {
  // A new route list request clears the success flag.
  m_games.onFetchStarted = [this] { success = false; };
}

SmartChoice::~SmartChoice() {
  m_games.onFetchStarted = nullptr;
}

bool SmartChoice::stillWanted(const std::function<bool()>& wanted) const {
  return !m_s.loop.terminating() && (!wanted || wanted());
}

bool SmartChoice::SmartChoose(const std::function<bool()>& wanted) {
  success = choose(wanted);
  return success;
}

bool SmartChoice::choose(const std::function<bool()>& wanted) {
  MainView& v = m_main.view;
  if (!WaitForGameRoutes(m_s.loop, m_games, wanted) || !stillWanted(wanted)) return false;
  m_best = SmartBest{};
  m_vt2 = RowTable<ps>{};

  // A running batch test would refuse the change of area below and leave the first line of another area.
  m_latency.stopBatchForConnection();
  const std::string region = m_games.state().region;
  if (!region.empty()) {
    const auto& areas = v.AreaTxt2.items;
    int found = -1;
    for (std::size_t i = 0; i < areas.size(); ++i) {
      if (areas[i] == region) {
        found = static_cast<int>(i);
        break;
      }
    }
    if (found < 0) return false;
    v.AreaTxt2.itemIndex = found;
    m_lines.AreaTxt2Change();
  }
  const std::string area = m_lines.selectedArea();
  if (area.empty()) return false;
  if (m_lines.catalog.entryCount(area) == 0) return false;
  fillRows(area, m_games.state().zone);

  auto pass = std::make_shared<SmartPass>();
  pass->rows = m_vt2;
  // Shared with the pass: an answer may come after a choice that was given up.
  auto done = std::make_shared<bool>(false);
  m_measuring = true;
  m_latency.PingSmartRows(pass, [done] { *done = true; });
  // Steps of a second with the window running; a step ends as soon as the last answer is in.
  while (!*done && stillWanted(wanted))
    PumpUntil(m_s.loop, kMeasureStepMs, [done] { return *done; });
  m_measuring = false;
  pass->running = false;
  // The pass stays alive for echoes still in flight; what it measured so far is the result.
  m_vt2 = pass->rows;
  m_best = pass->best;
  if (!stillWanted(wanted)) return false;

  // The area's bar button becomes the active one: `vt1` is rebuilt for it.
  const auto& buttons = v.sb.buttons;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i] == area) {
      m_lines.ShowArea(static_cast<int>(i));
      break;
    }
  }
  if (m_vt2.rows.empty()) return false;
  selectBest();
  return true;
}

// `vt2` gets the area's lines as `vt1` would, without those of other zones when the game names a zone.
void SmartChoice::fillRows(const std::string& area, const std::string& zone) {
  std::uint64_t id = 1;
  for (const auto& section : m_lines.catalog.sections()) {
    if (!SameTextIgnoringCase(section.name, area)) continue;
    for (const auto& [name, value] : section.entries) {
      if (value.empty()) continue;
      ps row = MakeLineRow(name, value);
      if (!zone.empty() && row.zonename != zone) continue;
      row.rowId = id++;
      m_vt2.rows.push_back(std::move(row));
    }
    break;
  }
}

void SmartChoice::selectBest() {
  MainView& v = m_main.view;
  auto rowNamed = [this](const RowTable<ps>& table) {
    if (m_best.name.empty()) return -1;
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
      if (table.rows[i].name == m_best.name) return static_cast<int>(i);
    }
    return -1;
  };
  m_vt2.focusedRow = rowNamed(m_vt2);
  if (v.vt1.rows.empty()) return;
  const int row = rowNamed(v.vt1);
  if (row >= 0) {
    // Focused and brought into view as a remembered line is, then selected as a click selects it.
    const auto& items = v.IPAddrTxt.items;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i] == m_best.name) v.IPAddrTxt.itemIndex = static_cast<int>(i);
    }
    m_lines.FocusSelectedLine();
    m_lines.rowClick(row, false);
    return;
  }
  // Nothing answered in time: no row is focused and the area's first line is the one selected.
  v.vt1.focusedRow = -1;
  v.IPAddrTxt.itemIndex = v.IPAddrTxt.items.empty() ? -1 : 0;
}

}  // namespace varonel
