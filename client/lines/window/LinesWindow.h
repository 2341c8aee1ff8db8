#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/core/MainFrame.h"
#include "client/core/Services.h"
#include "client/lines/LineCatalog.h"

namespace varonel {

// The main window's line controls: the catalogue, the area bar `sb`, the table `vt1`, the hidden lists
// `AreaTxt2` and `IPAddrTxt`, search, refresh, sorting and the remembered selection.
class LinesWindow {
 public:
  LinesWindow(Services& services, MainFrame& main);
  ~LinesWindow();

  LineCatalog catalog;

  // Started for the selected line after a row selection (the single-line latency test).
  std::function<void()> onSingleLineTest;

  // Fetch of the line list; a non-empty reply replaces the catalogue. Returns the reply.
  std::string FetchLineList(bool refresh);
  void load(const std::string& text);

  // "刷新线路": the button `flushline` and the menu entries.
  void flushlineClick();
  // Returns false when the catalogue has no area to show.
  bool RebuildAreaBar();
  // The handler of an area button.
  void ShowArea(int button);
  // A change of `AreaTxt2`'s selection made by code: refused while a batch test runs.
  void AreaTxt2Change();
  void FilterLines();
  void FocusSelectedLine();
  // A click (or double click) on a row.
  void rowClick(int row, bool doubleClick);
  void headerClick(int column);
  void sortTable();
  // Enter in `IPAddrTxt`, `vt1` or `linenametxt`.
  void keyPress(const std::string& control, int key);
  // Context menu "复制线路名称".
  void copyLineName();

  // The selected line: (`AreaTxt2` text, `IPAddrTxt` text).
  std::string selectedArea() const;
  std::string selectedLine() const;

  Timer& Timer1() { return *m_timer1; }

 private:
  void areaChange(bool filtered);
  // Shows "请先关闭测速" and returns true while a batch test runs.
  bool refusedWhileBatchTest();
  void fillBar();
  std::optional<int> rememberedIndex(const char* value) const;
  std::string lineLabel(const std::string& name, bool doubleClick) const;

  Services& m_s;
  MainFrame& m_main;
  MainView& m_view;
  bool m_guard = false;
  std::uint64_t m_nextRowId = 1;
  std::unique_ptr<Timer> m_timer1;
};

// Puts the line controls into the main window's creation, show and shutdown steps.
void InstallLinesHooks(MainFrame& main, LinesWindow& lines);

}  // namespace varonel
