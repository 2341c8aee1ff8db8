#pragma once

#include <functional>
#include <memory>
#include <string>

#include "client/core/MainFrame.h"
#include "client/core/Services.h"
#include "client/lines/window/LatencyTester.h"
#include "client/lines/window/LinesWindow.h"
#include "client/netcfg/GameRouteList.h"

namespace varonel {

// The wait of a connect for the game route list: while it has not arrived, up to six times half a second with the
// window running. Returns whether the list is ready. `wanted` (optional) ends the wait early when it turns false.
bool WaitForGameRoutes(EventLoop& loop, const GameRouteList& games, const std::function<bool()>& wanted = nullptr);

// "智能选线": measures the lines of the game's area (of its zone, when the game has one) and selects the fastest.
//
// The area is the game region's when the route list names one (an area of that exact name must exist), otherwise the
// selected one. A batch test is stopped first, since it would refuse the change of area. The lines answer in
// parallel within 1000 ms; the fastest is the one with the smallest delay, of equal delays the first answer; a line
// that does not answer never wins. The chosen line is focused and selected in `vt1`; when no line answered, the
// area's first line is selected and the best delay stays 1000.
class SmartChoice {
 public:
  SmartChoice(Services& services, MainFrame& main, LinesWindow& lines, LatencyTester& latency, GameRouteList& games);
  ~SmartChoice();
  SmartChoice(const SmartChoice&) = delete;
  SmartChoice& operator=(const SmartChoice&) = delete;

  // Runs one choice; true when a line was chosen (the success flag). `wanted` (optional) is asked after every wait:
  // once it turns false (the connect was stopped) the choice ends without a line.
  bool SmartChoose(const std::function<bool()>& wanted = nullptr);

  // The success flag; a new route list request clears it.
  bool success = false;
  // The best result of the last choice: delay (1000 when nothing answered in time), name and address.
  const SmartBest& best() const { return m_best; }
  // The hidden table `vt2` of the last choice: the measured lines with their delays.
  const RowTable<ps>& vt2() const { return m_vt2; }
  // While a choice measures.
  bool measuring() const { return m_measuring; }

 private:
  bool choose(const std::function<bool()>& wanted);
  bool stillWanted(const std::function<bool()>& wanted) const;
  void fillRows(const std::string& area, const std::string& zone);
  void selectBest();

  Services& m_s;
  MainFrame& m_main;
  LinesWindow& m_lines;
  LatencyTester& m_latency;
  GameRouteList& m_games;
  SmartBest m_best;
  RowTable<ps> m_vt2;
  bool m_measuring = false;
};

}  // namespace varonel
