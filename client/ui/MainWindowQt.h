#pragma once

#include <QMainWindow>
#include <map>

#include "client/app/MainWindow.h"

class QLabel;
class QLineEdit;
class QCheckBox;
class QPushButton;
class QSystemTrayIcon;
class QMenu;
class QAction;
class QFrame;
class QTableWidget;
class QVBoxLayout;

namespace varonel {

class BrowserWidget;
class LinesWindow;
class LatencyTester;
class SpeedTestDialog;
class VpnWindow;

// The main window on screen: renders MainView, hands clicks, keys and the close button to MainWindow.
class MainWindowQt : public QMainWindow {
 public:
  explicit MainWindowQt(MainWindow& logic, LinesWindow* lines = nullptr, LatencyTester* latency = nullptr,
                        VpnWindow* vpn = nullptr);
  ~MainWindowQt() override;
  void render();
  QSystemTrayIcon* tray() const { return m_tray; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QAction* action(QMenu* menu, const char* name);
  void buildLines(QWidget* parent, QVBoxLayout* into);
  void renderLines();

  MainWindow& m_logic;
  LinesWindow* m_lines;
  LatencyTester* m_latency;
  VpnWindow* m_vpn;
  QLabel *datalabel = nullptr, *jiasulabel = nullptr;
  QCheckBox *rb_pptp = nullptr, *rb_lp2p = nullptr;
  SpeedTestDialog* m_speedTest = nullptr;
  QWidget* m_bar = nullptr;
  QVBoxLayout* m_barLayout = nullptr;
  std::vector<std::string> m_barShown;
  QTableWidget* vt1 = nullptr;
  std::string m_tableShown;
  QLineEdit* linenametxt = nullptr;
  QPushButton *linenamesearch = nullptr, *flushline = nullptr, *btn_speed = nullptr;
  QLabel *usernamelabel, *usertimelabel, *versioninfolabel, *localiplabel, *userrzlabel, *statuslabel, *linelabel;
  QLabel *txtlabel1, *txtlabel2;
  QLabel* numlabels[4];
  QFrame* panels[4];
  QLineEdit* gamefilepath;
  QCheckBox* aichose;
  QPushButton* leftbtns[4];
  QPushButton *btn_conn, *btn_disconn;
  BrowserWidget *web1, *web2;
  QSystemTrayIcon* m_tray;
  std::map<std::string, QAction*> m_actions;
  std::map<std::string, QMenu*> m_menus;
  int m_web1Navigations = 0, m_web2Navigations = 0;
};

}  // namespace varonel
