#pragma once

#include <iostream>
#include <optional>
#include <string>

#include "cli/ClientSession.h"

namespace varonel {

// The lines and connect commands, on a session that has logged in and run its show sequence. They wait through the
// session's loop, so they run in real time in the program and in virtual time in the tests.

// Every line of the catalogue, one row each, areas and lines in catalogue order, tab-separated: area, name, ip,
// onlinerate, marknum, areaname, zonename, delay. The delay is "NA", or with ping what one pass of the batch
// latency test measured (the shown delay, or the no-reply word). Returns false when the run ended before.
bool ListLines(ClientSession& s, bool ping, std::ostream& out);

struct ConnectRequest {
  std::string area;               // the area's name, or its index from 0 when no area has that name
  std::string line;               // the line's name in that area
  std::string mode;               // "1" (PPTP), "2" (L2TP), or "" for the window's choice
  std::string dns;                // a DNS choice "1".."6" for this run, or "" for the stored setting
  bool blockLocal = false;        // block the local network for this run
  std::optional<int> forSeconds;  // how long the link stays up; without it, until the run ends (a signal)
  bool smart = false;  // "智能选线": the fastest line of the game's area; area and line are optional then
};

// Selects the line, connects ("启动加速"), prints every change of the status line and of the connection's state
// as "status" and "connection" lines (balloons and messages print as they come), keeps the link up for the time
// asked, then stops ("停止加速"). With `smart` the line is the smart choice's (from the area given, or the game's, or
// the remembered one). The attempt ending without a link ends the wait at once. Returns 0 when the link came up, 1 when
// it did not, 2 (with the reason on err) when the area or the line is not there. The shutdown is the caller's.
int ConnectToLine(ClientSession& s, const ConnectRequest& request, std::ostream& err);

}  // namespace varonel
