#include "cli/SessionCommands.h"

#include <charconv>
#include <iomanip>
#include <sstream>

#include "platform/RasConstants.h"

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
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && !text.empty();
}

std::string hex(std::uint32_t value) {
  std::ostringstream s;
  s << "0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << value;
  return s.str();
}

const char* strategyName(std::uint32_t strategy) {
  switch (strategy) {
    case VS_Default:
      return "VS_Default";
    case VS_PptpOnly:
      return "VS_PptpOnly";
    case VS_PptpFirst:
      return "VS_PptpFirst";
    case VS_L2tpOnly:
      return "VS_L2tpOnly";
    case VS_L2tpFirst:
      return "VS_L2tpFirst";
  }
  return "?";
}

// The names of the option bits set, lowest bit first.
std::string optionNames(std::uint32_t options) {
  static const std::pair<std::uint32_t, const char*> kBits[] = {
      {RASEO_UseCountryAndAreaCodes, "UseCountryAndAreaCodes"},
      {RASEO_SpecificIpAddr, "SpecificIpAddr"},
      {RASEO_SpecificNameServers, "SpecificNameServers"},
      {RASEO_IpHeaderCompression, "IpHeaderCompression"},
      {RASEO_RemoteDefaultGateway, "RemoteDefaultGateway"},
      {RASEO_DisableLcpExtensions, "DisableLcpExtensions"},
      {RASEO_TerminalBeforeDial, "TerminalBeforeDial"},
      {RASEO_TerminalAfterDial, "TerminalAfterDial"},
      {RASEO_ModemLights, "ModemLights"},
      {RASEO_SwCompression, "SwCompression"},
      {RASEO_RequireEncryptedPw, "RequireEncryptedPw"},
      {RASEO_RequireMsEncryptedPw, "RequireMsEncryptedPw"},
      {RASEO_RequireDataEncryption, "RequireDataEncryption"},
      {RASEO_NetworkLogon, "NetworkLogon"},
      {RASEO_UseLogonCredentials, "UseLogonCredentials"},
      {RASEO_PromoteAlternates, "PromoteAlternates"},
      {RASEO_SecureLocalFiles, "SecureLocalFiles"},
      {RASEO_RequireEAP, "RequireEAP"},
      {RASEO_RequirePAP, "RequirePAP"},
      {RASEO_RequireSPAP, "RequireSPAP"},
      {RASEO_Custom, "Custom"},
      {RASEO_PreviewPhoneNumber, "PreviewPhoneNumber"},
      {RASEO_SharedPhoneNumbers, "SharedPhoneNumbers"},
      {RASEO_PreviewUserPw, "PreviewUserPw"},
      {RASEO_PreviewDomain, "PreviewDomain"},
      {RASEO_ShowDialingProgress, "ShowDialingProgress"},
      {RASEO_RequireCHAP, "RequireCHAP"},
      {RASEO_RequireMsCHAP, "RequireMsCHAP"},
      {RASEO_RequireMsCHAP2, "RequireMsCHAP2"},
      {RASEO_RequireW95MSCHAP, "RequireW95MSCHAP"},
      {RASEO_CustomScript, "CustomScript"},
  };
  std::string names;
  for (const auto& [bit, name] : kBits) {
    if (!(options & bit)) continue;
    if (!names.empty()) names += ' ';
    names += name;
  }
  return names;
}

void printEntry(ClientSession& s) {
  const auto written = s.lastWrittenEntry();
  if (!written) {
    PrintEvent(s.out, "entry", "none");
    return;
  }
  const RasEntry& e = written->entry;
  PrintEvent(s.out, "entry", written->name);
  PrintEvent(s.out, "entrydevice", e.szDeviceType + "\t" + e.szDeviceName);
  PrintEvent(s.out, "entrystrategy", std::to_string(e.dwVpnStrategy) + "\t" + strategyName(e.dwVpnStrategy));
  PrintEvent(s.out, "entryoptions", hex(e.dwfOptions) + "\t" + optionNames(e.dwfOptions));
  PrintEvent(s.out, "entryoptions2", hex(e.dwfOptions2));
  PrintEvent(s.out, "entryuser", written->userName);
  PrintEvent(s.out, "entryphone", e.szLocalPhoneNumber);
}

}  // namespace

const char* ConnectionStateName(ConnectionState state) {
  switch (state) {
    case ConnectionState::Idle:
      return "idle";
    case ConnectionState::Checking:
      return "checking";
    case ConnectionState::Preparing:
      return "preparing";
    case ConnectionState::Dialling:
      return "dialling";
    case ConnectionState::Up:
      return "up";
    case ConnectionState::Stopping:
      return "stopping";
    case ConnectionState::Switching:
      return "switching";
  }
  return "?";
}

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
         "  status                the status line, traffic, status-bar panels, the button shown (启动加速 or\n"
         "                        停止加速) and the connection state\n"
         "  entry                 the dial-up entry written last: name, device, strategy, option bits, user name,\n"
         "                        phone number (never the password)\n"
         "  uniqueid              the connection identifier of the last dial\n"
         "  echo TEXT             print TEXT (a marker for scripts)\n"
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
    PrintEvent(s.out, "panel0", v.statusPanel0);
    PrintEvent(s.out, "panel1", v.statusPanel1);
    PrintEvent(s.out, "button", v.btn_disconn.visible ? v.btn_disconn.caption : v.btn_conn.caption);
    if (s.vpn) {
      PrintEvent(s.out, "state", std::to_string(s.vpn->lastState()));
      PrintEvent(s.out, "connection", ConnectionStateName(s.vpn->state()));
    }
  } else if (cmd == "entry") {
    printEntry(s);
  } else if (cmd == "uniqueid") {
    PrintEvent(s.out, "uniqueid", s.ctx.dial.uniqueid);
  } else if (cmd == "echo") {
    s.out << arg << std::endl;
  } else if (cmd == "wait" && toInt(arg, n)) {
    s.loop.pumpFor(n);
  } else {
    PrintEvent(s.out, "error", "unknown command: " + line);
  }
  s.loop.processPending();
  return true;
}

}  // namespace varonel
