#pragma once

#include <string>
#include <vector>

namespace varonel {

// Plain view state of designer controls. A window's logic owns one member per named control; the front renders
// them after each event and writes user input back.

// Colours as 0xRRGGBB.
namespace colors {
inline constexpr unsigned kWhite = 0xFFFFFF;
inline constexpr unsigned kRed = 0xFF0000;
inline constexpr unsigned kLime = 0x00FF00;
inline constexpr unsigned kYellow = 0xFFFF00;
inline constexpr unsigned kPanel = 0x353B4A;
inline constexpr unsigned kWindowText = 0xFFFFFE;  // the system window colour on the dark theme
}  // namespace colors

struct Label {
  std::string text;
  bool visible = true;
  bool enabled = true;
  unsigned color = colors::kWhite;
  int fontSize = 9;
  bool handCursor = false;
};

struct Button {
  std::string caption;
  bool visible = true;
  bool enabled = true;
};

struct Edit {
  std::string text;
  bool visible = true;
  bool enabled = true;
};

struct CheckBox {
  std::string caption;
  bool checked = false;
  bool visible = true;
  bool enabled = true;
};

struct ComboBox {
  std::vector<std::string> items;
  int itemIndex = -1;
  bool visible = true;
  bool enabled = true;
  // The selected item's text, "" without a selection.
  std::string text() const {
    return itemIndex >= 0 && itemIndex < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(itemIndex)]
                                                                        : std::string();
  }
};

struct Browser {
  std::string url;      // what the browser was last told to show ("about:..." for inline pages)
  int navigations = 0;  // counts every navigation, so a repeated one is visible to the front
  bool enabled = true;
  int reloads = 0;  // counts every reload of what it shows
  void navigate(const std::string& u) {
    url = u;
    ++navigations;
  }
  void reload() { ++reloads; }
};

struct MenuItem {
  std::string caption;
  bool visible = true;
  bool enabled = true;
};

struct Panel {
  unsigned color = colors::kPanel;
};

// A vertical bar of buttons, one per area.
struct AreaBar {
  std::vector<std::string> buttons;
  int rememberedItem = -1;  // the button of the remembered area
  int shownItem = -1;       // the button of the area shown
  bool enabled = true;
};

// A table of line rows with its sort state and focus.
template <typename Row>
struct RowTable {
  std::vector<Row> rows;
  int sortColumn = 1;
  bool ascending = true;
  int focusedRow = -1;
  int topRow = 0;        // the first row in view
  int visibleRows = 10;  // how many rows the table shows at once
  bool enabled = true;
};

}  // namespace varonel
