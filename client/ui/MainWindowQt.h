#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "client/app/MainWindow.h"
#include "client/ui/ViewBinding.h"

class QFrame;
class QMenu;
class QSystemTrayIcon;
class QTableWidget;
class QVBoxLayout;

namespace varonel {

class BrowserWidget;
class ConnectionController;
class LatencyTester;
class LinesWindow;
class MainActions;
class SpeedTestDialog;

// The main window on screen: renders MainView and hands every click, key and window event to the logic of its
// control (the main window, the lines, the latency tests, the connection). See ViewBinding.h for the pattern.
class MainWindowQt : public QMainWindow {
 public:
  explicit MainWindowQt(MainWindow& logic, LinesWindow* lines = nullptr, LatencyTester* latency = nullptr,
                        ConnectionController* connection = nullptr);
  ~MainWindowQt() override;
  void render();
  QSystemTrayIcon* tray() const { return m_tray; }
  // The menus and the account and game buttons act through it (set once, after the window was built).
  void setActions(MainActions* actions);
  BrowserWidget* gamePage() const { return web2; }
  // The menu entry "一键换IP": the hot key's line change.
  std::function<void()> onSwitchLine;
  // A click on the real-name mark `userrzlabel` (a label has no click of its own).
  std::function<void()> onUserrzlabelClick;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildSteps(QWidget* parent);
  void buildLines(QWidget* parent, QVBoxLayout* into);
  void buildMenus();
  QAction* captioned(QMenu* menu, const char* name);
  void renderLines();
  void renderWindowState();

  MainWindow& m_logic;
  LinesWindow* m_lines;
  LatencyTester* m_latency;
  ConnectionController* m_connection;
  SpeedTestDialog* m_speedTest = nullptr;

  LabelBinding usernamelabel, usertimelabel, versioninfolabel, localiplabel, userrzlabel, statuslabel, linelabel,
      datalabel, jiasulabel, txtlabel1, txtlabel2;
  std::array<LabelBinding, 4> numlabels;
  std::array<QFrame*, 4> panels{};
  std::array<Shown<unsigned>, 4> m_panelColors;
  EditBinding gamefilepath, linenametxt;
  CheckBinding aichose, rb_pptp, rb_lp2p;
  std::array<ButtonBinding, 4> leftbtns;
  ButtonBinding btn_conn, btn_disconn, linenamesearch, flushline, btn_speed, cesu;
  BrowserWidget *web1 = nullptr, *web2 = nullptr;
  Shown<int> m_web1Navigations, m_web2Navigations, m_web2Reloads;
  ButtonBinding userinfobtn, reckonlogbtn, buybtn, manualchose, rungame, adset;
  LabelBinding rungamelabel;

  // the area bar and the line table
  QWidget* sb = nullptr;
  QVBoxLayout* m_barLayout = nullptr;
  Shown<std::vector<std::string>> m_barButtons;
  Shown<bool> m_barEnabled, m_tableEnabled;
  QTableWidget* vt1 = nullptr;
  Shown<std::string> m_tableRows;
  std::array<Shown<std::string>, 3> m_headers;

  // menus, whose captions come from the view's caption table
  std::map<std::string, ActionBinding> m_captioned;
  std::set<std::string> m_hidden;  // menu entries without an action
  ActionBinding N16;

  // the window itself and its tray icon
  QSystemTrayIcon* m_tray = nullptr;
  Shown<std::string> m_title, m_trayHint;
  Shown<bool> m_minimized, m_toTray;
};

}  // namespace varonel
