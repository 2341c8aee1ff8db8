#include "cli/SessionCommands.h"

#include <sstream>

namespace varonel {

namespace {

void printLines(ClientSession& s) {
  const MainView& v = s.main->view;
  PrintEvent(s.out, "area", s.lines->selectedArea());
  for (const auto& r : v.vt1.rows) {
    PrintEvent(s.out, "line", r.name + "\t" + r.delay + "\t" + r.onlinerate + "\t" + r.ip + "\t" + r.marknum);
  }
  PrintEvent(s.out, "selected", s.lines->selectedLine());
}

bool toInt(const std::string& text, int& out) {
  try {
    std::size_t used = 0;
    out = std::stoi(text, &used);
    return used == text.size();
  } catch (...) {
    return false;
  }
}

}  // namespace

const char* SessionCommandsHelp() {
  return "  areas                 the area bar\n"
         "  area N                show area N (from 0)\n"
         "  lines                 the line table of the shown area\n"
         "  row N                 select row N of the table\n"
         "  search TEXT           filter the table by line name\n"
         "  sort COLUMN           click the header of column 0, 1 or 2\n"
         "  refresh               fetch the line list again\n"
         "  batch                 start or stop the batch latency test\n"
         "  speedtest             seven echoes to the selected line\n"
         "  label                 the current line label\n"
         "  mode 1|2              mode one (PPTP) or mode two (L2TP)\n"
         "  connect               \"启动加速\": dial the selected line\n"
         "  disconnect            \"停止加速\"\n"
         "  status                the status line, traffic and connection state\n"
         "  wait MS               let timers and workers run for MS milliseconds\n"
         "  quit                  shut down\n";
}

bool RunSessionCommand(ClientSession& s, const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  std::string arg;
  std::getline(in, arg);
  if (!arg.empty() && arg[0] == ' ') arg.erase(0, 1);
  MainView& v = s.main->view;
  int n = 0;
  if (cmd.empty()) return true;
  if (cmd == "quit" || cmd == "exit") return false;
  if (cmd == "areas") {
    for (std::size_t i = 0; i < v.sb.buttons.size(); ++i) {
      PrintEvent(s.out, "areabutton", std::to_string(i) + "\t" + v.sb.buttons[i]);
    }
  } else if (cmd == "area" && toInt(arg, n)) {
    s.lines->ShowArea(n);
    printLines(s);
  } else if (cmd == "lines") {
    printLines(s);
  } else if (cmd == "row" && toInt(arg, n)) {
    s.lines->rowClick(n, false);
    PrintEvent(s.out, "selected", s.lines->selectedLine());
  } else if (cmd == "search") {
    v.linenametxt.text = arg;
    s.lines->FilterLines();
    printLines(s);
  } else if (cmd == "sort" && toInt(arg, n) && n >= 0 && n <= 2) {
    s.lines->headerClick(n);
    printLines(s);
  } else if (cmd == "refresh") {
    s.lines->flushlineClick();
    printLines(s);
  } else if (cmd == "batch") {
    s.latency->btn_speedClick();
    PrintEvent(s.out, "btn_speed", v.btn_speed.caption);
  } else if (cmd == "speedtest") {
    s.latency->ShowSpeedTestWindow();
    for (const auto& l : s.latency->speedTest.list)
      PrintEvent(s.out, "speedtest", l);
  } else if (cmd == "label") {
    PrintEvent(s.out, "linelabel", v.linelabel.text);
  } else if (cmd == "mode" && (arg == "1" || arg == "2") && s.vpn) {
    arg == "1" ? s.vpn->rb_pptpClick() : s.vpn->rb_lp2pClick();
    PrintEvent(s.out, "protocollabel", v.captions["protocollabel"]);
  } else if (cmd == "connect" && s.vpn) {
    s.vpn->btn_connClick();
    PrintEvent(s.out, "status", v.statuslabel.text);
  } else if (cmd == "disconnect" && s.vpn) {
    s.vpn->btn_disconnClick();
    PrintEvent(s.out, "status", v.statuslabel.text);
  } else if (cmd == "status") {
    PrintEvent(s.out, "status", v.statuslabel.text);
    PrintEvent(s.out, "datalabel", v.datalabel.text);
    PrintEvent(s.out, "jiasulabel", v.jiasulabel.text);
    PrintEvent(s.out, "accelerating", s.ctx.accelerating ? "yes" : "no");
    if (s.vpn) PrintEvent(s.out, "state", std::to_string(s.vpn->lastState()));
  } else if (cmd == "wait" && toInt(arg, n)) {
    s.loop.pumpFor(n);
  } else {
    PrintEvent(s.out, "error", "unknown command: " + line);
  }
  s.loop.processPending();
  return true;
}

void RunSessionCommands(ClientSession& s, std::istream& in) {
  std::string line;
  while (!s.loop.terminating() && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!RunSessionCommand(s, line)) break;
  }
}

}  // namespace varonel
