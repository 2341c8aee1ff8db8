#include "client/lines/window/LinesWindow.h"

#include <algorithm>
#include <charconv>

#include "client/api/ServiceCalls.h"
#include "client/core/Constants.h"
#include "client/core/Language.h"

namespace varonel {

namespace {
constexpr const char* kRememberKey = "\\SOFTWARE\\varonelztclient";

long long delayNumber(const std::string& text) {
  long long v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || p != text.data() + text.size()) return 37000000;
  return v;
}
}  // namespace

LinesWindow::LinesWindow(Services& services, MainFrame& main) : m_s(services), m_main(main), m_view(main.view) {
  m_timer1 = m_s.loop.createTimer([this] { sortTable(); });
  m_timer1->setInterval(2000);
}

LinesWindow::~LinesWindow() = default;

std::string LinesWindow::selectedArea() const {
  return m_view.AreaTxt2.text();
}
std::string LinesWindow::selectedLine() const {
  return m_view.IPAddrTxt.text();
}

void LinesWindow::load(const std::string& text) {
  catalog = LineCatalog::Parse(text);
}

std::string LinesWindow::FetchLineList(bool refresh) {
  const ClientContext& ctx = m_s.ctx;
  const std::string reply =
      GetEndpoint(m_s.http, ctx.domains, m_s.hosts, refresh ? Endpoint::LineListRefresh : Endpoint::LineList,
                  {ctx.codes.viewCode, ctx.userName, ctx.bootstrap.localiprange});
  if (!reply.empty()) load(reply);
  return reply;
}

std::optional<int> LinesWindow::rememberedIndex(const char* value) const {
  auto text = m_s.registry.readString(Hive::LocalMachine, kRememberKey, value);
  if (!text || text->empty() || *text == "-1") return std::nullopt;
  int v = 0;
  auto [p, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
  // A remembered value that is not a number counts as the first item.
  if (ec != std::errc() || p != text->data() + text->size()) return 0;
  return v;
}

void LinesWindow::fillBar() {
  m_view.sb.buttons = m_view.AreaTxt2.items;
  const std::string area = selectedArea();
  m_view.sb.rememberedItem = m_view.sb.shownItem = -1;
  for (std::size_t i = 0; i < m_view.sb.buttons.size(); ++i) {
    if (m_view.sb.buttons[i] == area) {
      m_view.sb.rememberedItem = m_view.sb.shownItem = static_cast<int>(i);
      break;
    }
  }
}

bool LinesWindow::RebuildAreaBar() {
  ComboBox& areas = m_view.AreaTxt2;
  ComboBox& lines = m_view.IPAddrTxt;
  areas.items = catalog.sectionNames();
  const auto area = rememberedIndex("AREACombobox2");
  if (area && *area >= 0 && *area < static_cast<int>(areas.items.size())) {
    areas.itemIndex = *area;
    lines.items = catalog.keyNames(areas.text());
  } else {
    areas.itemIndex = areas.items.empty() ? -1 : 0;
  }
  const auto line = rememberedIndex("IPCombobox2");
  const int lineIndex = line ? *line : 0;
  lines.itemIndex = lineIndex >= 0 && lineIndex < static_cast<int>(lines.items.size()) ? lineIndex : -1;
  fillBar();
  return !areas.items.empty();
}

bool LinesWindow::refusedWhileBatchTest() {
  if (!m_s.ctx.batchTestRunning) return false;
  m_s.prompts.message(Localised(m_s.ctx, "请先关闭测速", "please close bat speed"), m_s.ctx.applicationTitle,
                      MessageIcon::Information);
  return true;
}

void LinesWindow::ShowArea(int button) {
  if (refusedWhileBatchTest()) return;
  if (m_guard) return;
  if (button < 0 || button >= static_cast<int>(m_view.sb.buttons.size())) return;
  m_view.vt1.rows.clear();
  m_view.vt1.focusedRow = -1;
  m_view.vt1.topRow = 0;
  m_view.AreaTxt2.itemIndex = button;
  m_view.sb.shownItem = button;
  const std::string area = m_view.sb.buttons[static_cast<std::size_t>(button)];
  if (catalog.entryCount(area) == 0) {
    m_view.IPAddrTxt.items.clear();
    m_view.IPAddrTxt.itemIndex = -1;
    return;
  }
  areaChange(false);
  const auto remembered = rememberedIndex("AREACombobox2");
  if (remembered && *remembered == m_view.AreaTxt2.itemIndex) {
    const auto line = rememberedIndex("IPCombobox2");
    const int index = line ? *line : 0;
    m_view.IPAddrTxt.itemIndex = index >= 0 && index < static_cast<int>(m_view.IPAddrTxt.items.size()) ? index : -1;
  } else {
    m_view.IPAddrTxt.itemIndex = m_view.IPAddrTxt.items.empty() ? -1 : 0;
  }
}

void LinesWindow::AreaTxt2Change() {
  if (refusedWhileBatchTest()) return;
  areaChange(false);
}

void LinesWindow::areaChange(bool filtered) {
  // The bar button of the selected area becomes the active one; the guard keeps that activation from running
  // the area handler again.
  m_guard = true;
  m_view.sb.shownItem = m_view.AreaTxt2.itemIndex;
  const std::string area = selectedArea();
  const std::string search = m_view.linenametxt.text;
  auto& table = m_view.vt1;
  table.rows.clear();
  table.focusedRow = -1;
  table.topRow = 0;
  if (const auto* section = [&]() -> const LineCatalog::Section* {
        for (const auto& s : catalog.sections()) {
          if (SameTextIgnoringCase(s.name, area)) return &s;
        }
        return nullptr;
      }()) {
    for (const auto& e : section->entries) {
      const auto& [name, value] = e;
      if (value.empty()) continue;
      if (filtered && !search.empty() && name.find(search) == std::string::npos) continue;
      ps row = MakeLineRow(name, value);
      row.rowId = m_nextRowId++;
      table.rows.push_back(std::move(row));
    }
  }
  m_view.IPAddrTxt.items = catalog.keyNames(area);
  m_view.IPAddrTxt.itemIndex = m_view.IPAddrTxt.items.empty() ? -1 : 0;
  if (!filtered) m_view.linenametxt.text.clear();
  m_guard = false;
}

void LinesWindow::FilterLines() {
  const int remembered = m_view.AreaTxt2.itemIndex;
  m_view.AreaTxt2.items = catalog.sectionNames();
  m_view.AreaTxt2.itemIndex = remembered < static_cast<int>(m_view.AreaTxt2.items.size()) ? remembered : -1;
  m_view.IPAddrTxt.items = catalog.keyNames(selectedArea());
  fillBar();
  // The table is not rebuilt under a running batch test.
  if (refusedWhileBatchTest()) return;
  areaChange(true);
  if (m_view.vt1.rows.empty()) return;
  m_view.vt1.focusedRow = 0;
  rowClick(0, false);
}

void LinesWindow::FocusSelectedLine() {
  auto& table = m_view.vt1;
  const std::string line = selectedLine();
  const int n = static_cast<int>(table.rows.size());
  if (n == 0) return;
  if (table.rows[0].name == line) {
    table.focusedRow = 0;
    return;
  }
  auto ensureVisible = [&table](int row) {
    if (row < table.topRow) table.topRow = row;
    if (row >= table.topRow + table.visibleRows) table.topRow = row - table.visibleRows + 1;
  };
  for (int i = 1; i < n; ++i) {
    if (table.rows[static_cast<std::size_t>(i)].name != line) continue;
    table.focusedRow = i;
    ensureVisible(i);
    if (i >= 9) {
      for (int k = 1; k <= 3 && i + k < n; ++k)
        ensureVisible(i + k);
      ensureVisible(i);
    }
    return;
  }
}

std::string LinesWindow::lineLabel(const std::string& name, bool doubleClick) const {
  if (m_s.ctx.uiLanguage == 2) return "Line:" + name;
  if (m_s.ctx.uiLanguage == 3) return ToTraditional(doubleClick ? "当前节点：" : "当前节点 ： ") + name;
  return "当前节点：" + name;
}

void LinesWindow::rowClick(int row, bool doubleClick) {
  auto& table = m_view.vt1;
  if (row < 0 || row >= static_cast<int>(table.rows.size())) return;
  table.focusedRow = row;
  const std::string name = table.rows[static_cast<std::size_t>(row)].name;
  if (name.empty()) return;
  int index = 0;
  const auto& items = m_view.IPAddrTxt.items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (SameTextIgnoringCase(items[i], name)) {
      index = static_cast<int>(i);
      break;
    }
  }
  m_view.IPAddrTxt.itemIndex = items.empty() ? -1 : index;
  m_view.linelabel.text = lineLabel(name, doubleClick);
  if (onSingleLineTest) onSingleLineTest();
}

void LinesWindow::headerClick(int column) {
  auto& table = m_view.vt1;
  table.sortColumn = column;
  table.ascending = !table.ascending;
  sortTable();
}

void LinesWindow::sortTable() {
  auto& table = m_view.vt1;
  const int column = table.sortColumn;
  const bool asc = table.ascending;
  const std::uint64_t focusedId = table.focusedRow >= 0 && table.focusedRow < static_cast<int>(table.rows.size())
                                      ? table.rows[static_cast<std::size_t>(table.focusedRow)].rowId
                                      : 0;
  auto less = [column, asc](const ps& a, const ps& b) {
    if (column == 1) {
      const long long x = delayNumber(a.delay), y = delayNumber(b.delay);
      return asc ? x < y : x > y;
    }
    const std::string& x = column == 0 ? a.name : a.onlinerate;
    const std::string& y = column == 0 ? b.name : b.onlinerate;
    return asc ? x < y : x > y;
  };
  std::stable_sort(table.rows.begin(), table.rows.end(), less);
  if (focusedId) {
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
      if (table.rows[i].rowId == focusedId) table.focusedRow = static_cast<int>(i);
    }
  }
}

void LinesWindow::keyPress(const std::string& control, int key) {
  if (key != 13) return;
  if (control == "linenametxt") {
    FilterLines();
  } else if ((control == "IPAddrTxt" || control == "vt1") && m_main.hooks.connectClick) {
    m_main.hooks.connectClick();
  }
}

void LinesWindow::copyLineName() {
  m_s.windows.setClipboardText(selectedLine());
}

void LinesWindow::flushlineClick() {
  if (FetchLineList(true).empty()) {
    m_s.prompts.message(Localised(m_s.ctx, "无法更新服务器列表，请稍后再试",
                                  "Unable to update the server list, please try again later"),
                        m_s.ctx.applicationTitle, MessageIcon::None);
    return;
  }
  if (!RebuildAreaBar()) {
    m_view.AreaTxt2.itemIndex = 0;
    areaChange(false);
  }
  if (m_view.sb.rememberedItem >= 0) ShowArea(m_view.sb.rememberedItem);
  FocusSelectedLine();
}

void InstallLinesHooks(MainFrame& main, LinesWindow& lines) {
  MainWindowHooks& h = main.hooks;
  h.lineListLoaded = [&lines](const std::string& text) { lines.load(text); };
  h.rebuildAreaBar = [&lines] { return lines.RebuildAreaBar(); };
  h.selectFirstArea = [&main, &lines] {
    main.view.AreaTxt2.itemIndex = 0;
    lines.AreaTxt2Change();
  };
  h.activateRememberedArea = [&main, &lines] {
    if (main.view.sb.rememberedItem >= 0) lines.ShowArea(main.view.sb.rememberedItem);
  };
  h.focusSelectedLine = [&lines] { lines.FocusSelectedLine(); };
  h.selectedLineName = [&lines] { return lines.selectedLine(); };
  h.selectedAreaIndex = [&main] { return main.view.AreaTxt2.itemIndex; };
  h.selectedLineIndex = [&main] { return main.view.IPAddrTxt.itemIndex; };
  h.startSingleLineTest = [&lines] {
    if (lines.onSingleLineTest) lines.onSingleLineTest();
  };
}

}  // namespace varonel
