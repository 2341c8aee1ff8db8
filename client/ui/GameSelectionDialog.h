#pragma once

#include <QDialog>

#include "client/pages/GameSelection.h"

class QLabel;
class QPushButton;
class QTabWidget;

namespace varonel {

class BrowserWidget;

// The game selection window TForm5 (526 x 368, on top): the hot games, the game list and the other games. A game
// page that navigates to a game choice closes it.
class GameSelectionDialog : public QDialog {
 public:
  GameSelectionDialog(GameSelection& logic, QWidget* parent = nullptr);
  void render();

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void navigated(const std::string& url);

  GameSelection& m_logic;
  QTabWidget* m_tabs;
  BrowserWidget *m_wb1, *m_wb2;
  QLabel* m_text;
  QPushButton* m_other;
  int m_wb1Navigations = 0, m_wb2Navigations = 0;
};

}  // namespace varonel
