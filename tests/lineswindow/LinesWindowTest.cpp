#include <gtest/gtest.h>

#include "client/lines/AddressCodec.h"
#include "client/lines/window/LinesWindow.h"
#include "tests/support/ClientHarness.h"

namespace varonel {
namespace {

constexpr const char* kMachine = "\\SOFTWARE\\varonelztclient";
constexpr const char* kRefreshPath = "/api/pc/int/flushlinelistztnet2112.php";

std::string line(const std::string& name, const std::string& address, const std::string& load = "10") {
  return name + "=" + ScrambleAddress(address) + "," + load + ",x,K1,area,zone\n";
}

// Three areas; the second has seventeen lines, one without a value.
std::string catalogText() {
  std::string t = "[电信区]\n" + line("电信一线", "127.0.1.1") + line("电信二线", "127.0.1.2") + "[联通区]\n";
  for (int i = 1; i <= 16; ++i)
    t += line("联通" + std::to_string(i), "127.0.2." + std::to_string(i));
  t += "空线=\n[移动区]\n";
  return t;
}

class Lines : public ::testing::Test {
 protected:
  test::ClientHarness h;
  LinesWindow lines{*h.services, *h.main};
  MainView& v = h.main->view;
  int singleTests = 0;

  void SetUp() override {
    InstallLinesHooks(*h.main, lines);
    lines.onSingleLineTest = [this] { ++singleTests; };
    lines.load(catalogText());
  }
  void remember(const std::string& area, const std::string& line) {
    h.registry.createKey(Hive::LocalMachine, kMachine);
    h.registry.writeString(Hive::LocalMachine, kMachine, "AREACombobox2", area);
    h.registry.writeString(Hive::LocalMachine, kMachine, "IPCombobox2", line);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& r : v.vt1.rows)
      out.push_back(r.name);
    return out;
  }
  // What the main window's show does with the line controls.
  void showMainWindow() {
    h.main->FormShow();
    h.loop.advance(100);
  }
};

TEST_F(Lines, FirstShowReturnsToTheRememberedAreaAndLine) {
  remember("1", "11");
  showMainWindow();
  EXPECT_EQ(v.sb.buttons, (std::vector<std::string>{"电信区", "联通区", "移动区"}));
  EXPECT_EQ(v.sb.rememberedItem, 1);
  EXPECT_EQ(v.sb.shownItem, 1);
  EXPECT_EQ(lines.selectedArea(), "联通区");
  EXPECT_EQ(lines.selectedLine(), "联通12");
  EXPECT_EQ(v.vt1.rows.size(), 16u);  // the line without a value has no row
  EXPECT_EQ(v.IPAddrTxt.items.size(), 17u);
  EXPECT_EQ(v.vt1.rows[0].ip, "127.0.2.1");
  EXPECT_EQ(v.vt1.rows[0].delay, "NA");
  // the twelfth row is focused and scrolled into view with three rows below it
  EXPECT_EQ(v.vt1.focusedRow, 11);
  EXPECT_EQ(v.vt1.topRow, 5);
  EXPECT_EQ(v.linelabel.text, "当前节点：联通12");
  EXPECT_EQ(singleTests, 1);
}

TEST_F(Lines, RememberedIndicesOutOfRangeOrAbsentSelectTheFirstArea) {
  for (const auto& [area, lineIndex] :
       {std::pair<std::string, std::string>{"9", "0"}, {"-1", "-1"}, {"", ""}, {"abc", "0"}}) {
    remember(area, lineIndex);
    ASSERT_TRUE(lines.RebuildAreaBar());
    EXPECT_EQ(v.AreaTxt2.itemIndex, 0) << area;
    EXPECT_EQ(v.sb.rememberedItem, 0) << area;
  }
}

TEST_F(Lines, AreaButtonsShowTheirLines) {
  lines.RebuildAreaBar();
  lines.ShowArea(0);
  EXPECT_EQ(names(), (std::vector<std::string>{"电信一线", "电信二线"}));
  EXPECT_EQ(lines.selectedLine(), "电信一线");
  EXPECT_EQ(v.vt1.focusedRow, -1);
  // an area without lines clears the line list
  lines.ShowArea(2);
  EXPECT_TRUE(v.vt1.rows.empty());
  EXPECT_TRUE(v.IPAddrTxt.items.empty());
  EXPECT_EQ(lines.selectedArea(), "移动区");
}

TEST_F(Lines, BatchTestRefusesAreaChanges) {
  lines.RebuildAreaBar();
  lines.ShowArea(0);
  h.ctx.batchTestRunning = true;
  lines.ShowArea(1);
  lines.AreaTxt2Change();
  EXPECT_EQ(names(), (std::vector<std::string>{"电信一线", "电信二线"}));
  ASSERT_EQ(h.prompts.shown.size(), 2u);
  EXPECT_EQ(h.prompts.shown[0].text, "请先关闭测速");
  EXPECT_EQ(h.prompts.shown[0].icon, MessageIcon::Information);
}

TEST_F(Lines, SearchFiltersRowsButKeepsEveryLineName) {
  lines.RebuildAreaBar();
  lines.ShowArea(1);
  v.linenametxt.text = "联通1";
  lines.keyPress("linenametxt", 13);
  EXPECT_EQ(names(),
            (std::vector<std::string>{"联通1", "联通10", "联通11", "联通12", "联通13", "联通14", "联通15", "联通16"}));
  EXPECT_EQ(v.vt1.focusedRow, 0);
  EXPECT_EQ(lines.selectedLine(), "联通1");
  EXPECT_EQ(v.linenametxt.text, "联通1");
  EXPECT_EQ(singleTests, 1);
  v.linenametxt.text = "nothing";
  lines.FilterLines();
  EXPECT_TRUE(v.vt1.rows.empty());
  EXPECT_EQ(v.IPAddrTxt.items.size(), 17u);
}

TEST_F(Lines, SortingByDelayAndByLoad) {
  lines.load("[A]\n" + line("a", "127.0.0.1", "100") + line("b", "127.0.0.2", "20") + line("c", "127.0.0.3", "3"));
  lines.RebuildAreaBar();
  lines.ShowArea(0);
  v.vt1.rows[0].delay = "35";
  v.vt1.rows[1].delay = "NA";
  v.vt1.rows[2].delay = "8";
  v.vt1.ascending = false;
  lines.headerClick(1);  // ascending
  EXPECT_EQ(names(), (std::vector<std::string>{"c", "a", "b"}));
  lines.headerClick(1);
  EXPECT_EQ(names(), (std::vector<std::string>{"b", "a", "c"}));
  lines.headerClick(2);  // the direction flips on every click, also when the column changes: ascending
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));  // "100" < "20" < "3" as text
}

TEST_F(Lines, RowClickSelectsTheLineAndLabelsItInEachLanguage) {
  lines.RebuildAreaBar();
  lines.ShowArea(0);
  struct Case {
    int lang;
    bool dbl;
    std::string label;
  };
  for (const auto& c : {Case{0, false, "当前节点：电信二线"}, Case{2, false, "Line:电信二线"},
                        Case{3, false, "當前節點 ： 电信二线"}, Case{3, true, "當前節點：电信二线"}}) {
    h.ctx.uiLanguage = c.lang;
    lines.rowClick(1, c.dbl);
    EXPECT_EQ(v.linelabel.text, c.label);
    EXPECT_EQ(lines.selectedLine(), "电信二线");
  }
  EXPECT_EQ(singleTests, 4);
  lines.copyLineName();
  EXPECT_EQ(h.windows.clipboard, "电信二线");
}

TEST_F(Lines, RefreshReplacesTheCatalogueOrReportsAnEmptyReply) {
  h.ctx.codes.viewCode = "3bbed32f";
  h.ctx.userName = "demo";
  h.ctx.bootstrap.localiprange = "1";
  h.ctx.domains.sys2domainname = "sys2.test";
  lines.RebuildAreaBar();
  lines.ShowArea(0);
  h.fakeHttp.reply(kRefreshPath, "");
  lines.flushlineClick();
  EXPECT_EQ(h.prompts.texts(), (std::vector<std::string>{"无法更新服务器列表，请稍后再试"}));
  EXPECT_EQ(names(), (std::vector<std::string>{"电信一线", "电信二线"}));
  EXPECT_EQ(h.fakeHttp.calls.at(0).url,
            "http://sys2.test/api/pc/int/flushlinelistztnet2112.php?viewstr=3bbed32f&&viewuser=demo&&localiprange=1");

  h.fakeHttp.reply(kRefreshPath, "[新区]\n" + line("新线", "127.0.3.1"));
  lines.flushlineClick();
  EXPECT_EQ(v.sb.buttons, (std::vector<std::string>{"新区"}));
  EXPECT_EQ(names(), (std::vector<std::string>{"新线"}));
  EXPECT_EQ(v.vt1.focusedRow, 0);
}

TEST_F(Lines, EnterInTheTableConnectsAndTheShutdownRemembersTheSelection) {
  int connects = 0;
  h.main->hooks.connectClick = [&] { ++connects; };
  lines.RebuildAreaBar();
  lines.ShowArea(1);
  lines.rowClick(4, false);
  lines.keyPress("vt1", 13);
  lines.keyPress("IPAddrTxt", 13);
  EXPECT_EQ(connects, 2);
  h.ctx.loggedIn = true;
  h.main->close();
  EXPECT_EQ(h.registry.readString(Hive::LocalMachine, kMachine, "AREACombobox2").value_or(""), "1");
  EXPECT_EQ(h.registry.readString(Hive::LocalMachine, kMachine, "IPCombobox2").value_or(""), "4");
}

TEST_F(Lines, EmptyCatalogueLeavesTheBarEmptyAndTheShowGoesOn) {
  lines.load("");
  showMainWindow();
  EXPECT_TRUE(v.sb.buttons.empty());
  EXPECT_TRUE(v.vt1.rows.empty());
  EXPECT_EQ(v.linelabel.text, "当前节点：");
  EXPECT_FALSE(h.main->mainshow().enabled());
}

}  // namespace
}  // namespace varonel
