#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "base/LocalDateTime.h"

namespace varonel {

// Host names handed out by the service; each replaces a host placeholder of the endpoint table.
struct ServerDomains {
  std::string webdomainname;
  std::string web2domainname;
  std::string sysdomainname;
  std::string sys2domainname;
  std::string ipdomainname;
  std::string wapdomainname;
  std::string sysdomainname2;
};

// Values of the bootstrap reply other than the ServerDomains.
struct BootstrapValues {
  std::string userpeerip;
  std::string localiprange;
  std::string domainnameip;
  std::string netversion;
  std::string netversionid;
  std::string reckontype;
  std::string remindonoff;
  std::string ipqueryonoff;
  std::string autoiponoff;
  int aiareaindex = 0;
  int gfareaindex = 0;
  std::string autogameonoff;
  std::string downwebsite;
  std::string gamewebpre;
  std::string gamewebpage;
  std::string gamewebpage2;
  std::string leftbtn1txt, leftbtn1url;
  std::string leftbtn2txt, leftbtn2url;
  std::string leftbtn3txt, leftbtn3url;
  std::string leftbtn4txt, leftbtn4url;
  std::string statusprompt;
  std::string norealnotime;
  std::string yesrealnotime;
  std::string noreal;
  std::string advset;
};

// Values of the user check reply (refreshed by the account refresh).
struct UserCheckValues {
  std::string id;
  std::string expire;
  std::string useup;
  std::string realnamevalue;
  std::string remainstr;
  std::string statusvalue;
  std::string delrequestvalue;
  std::string exceedsim;
};

// Every value of the check-code chain of one login attempt; lowercase hexadecimal text.
struct CheckCodes {
  std::string userHash;          // 32, intermediate
  std::string passwordHash;      // 32, intermediate
  std::string key1;              // 32, intermediate
  std::string key2;              // 32, intermediate
  std::string connectCheckCode;  // 32, line query
  std::string pairHash;          // 32, intermediate
  std::string viewSeed;          // 22, intermediate
  std::string viewCode;          // 8, line list
  std::string accountSeed;       // 25, intermediate
  std::string accountCheckCode;  // 5, most other requests
};

// The user's settings as the timers read them. Switches are "2" for on and "1" for off.
struct SettingsMirror {
  std::string aclcheck;          // automatic line change
  std::string acltime;           // its interval, seconds
  std::string acldelcheck;       // clean browser data on automatic change
  std::string shortcutkeycheck;  // line-change hot key
  std::string shortcutname;      // "F6".."F12", "HOME", "END"
  std::string shortcutdelcheck;  // clean browser data on hot-key change
  std::string redialcheck;       // redial after a drop
  std::string redialtime;        // its interval, seconds
  std::string stoplocalcheck;    // block the local network while disconnected
  std::string taskmincheck;      // minimise after connecting
  std::string selectdnsindex;    // "1".."6"
  std::string selectdnsvalue;    // comma-separated servers of the DNS choice ("" for the computer's own)
};

// The values of the current dial.
struct DialValues {
  std::uint64_t rasConnHandle = 0;
  std::string rasEntryName;
  std::string serverAddress;
  LocalDateTime dialStartTime{};
  std::int64_t dialStartTicks = 0;  // the same moment on the event loop's monotonic clock
  bool ownAccountDial = false;
  std::string uniqueid;
};

// One flag for each route set the client may have installed.
struct RouteFlags {
  bool apiRouteSet = false;
  bool defaultRouteRemoved = false;
  bool dnsRoutesSet = false;
  bool lineRouteSet = false;
  bool gameRoutesSet = false;
};

// The game the game selection window chose last (not saved).
struct GameSelectionValues {
  std::string id, name, area, gameClass;
};

// The one process-wide record of the logged-in run. Created zeroed, lives until the process ends, owned by the
// client core. Only the UI thread writes it: workers hand their results over with EventLoop::post.
struct ClientContext {
  std::string applicationTitle;  // the caption of message boxes and windows
  bool loggedIn = false;
  std::string userName;
  std::string userPassword;
  int uiLanguage = 0;  // 0 and 1: Simplified Chinese, 2: English, 3: Traditional Chinese
  bool accelerating = false;
  std::string dnsState;  // "1": local DNS recorded, "2": the tunnel's DNS in force
  int hotKeyId = 0;
  std::string updateChosen;
  std::string chosenDnsList;  // the DNS servers to apply once connected, read when the main window shows

  ServerDomains domains;
  BootstrapValues bootstrap;
  UserCheckValues user;
  CheckCodes codes;
  SettingsMirror settings;
  DialValues dial;
  RouteFlags routes;
  GameSelectionValues game;

  // Latency workers poll it from their threads, so it is the one field with atomic access.
  std::atomic<bool> batchTestRunning{false};
};

}  // namespace varonel
