#pragma once

#include <string>

#include "client/core/MainView.h"
#include "client/core/Services.h"
#include "client/core/View.h"

namespace varonel {

// The game selection window TForm5: the hot games and the game list of the game host; a game page that navigates to
// a game choice sets the main window's game labels.
struct GameSelectionView {
  std::string caption, hotTab, listTab, otherTab, otherText, sBitBtn1;
  Browser wb1, wb2;
  bool closed = false;
};

class GameSelection {
 public:
  GameSelection(Services& services, MainView& main);

  GameSelectionView view;

  void FormShow();
  // Either browser completed a navigation (a finished load or a change of the address within the page). The first
  // game choice is acted on, once; the others and the addresses without a choice change nothing.
  void NavigationComplete(const std::string& url);
  // "其它所有游戏".
  void sBitBtn1Click();

 private:
  void chosen();

  Services& m_s;
  MainView& m_main;
  bool m_done = false;
};

}  // namespace varonel
