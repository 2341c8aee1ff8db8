#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace varonel {

// The game an account has added, as the route list describes it.
struct DemoGame {
  std::string name, area, region, zone;
  std::vector<std::string> routes;  // "destination|mask"
};

// One account of the service with every value the account endpoints report.
struct DemoAccount {
  std::string user, password;
  std::string note;  // what the account is for (documentation only)
  // User check and account refresh members.
  std::string expire = "0", useup = "0", realnamevalue = "2", remainstr, statusvalue = "1", delrequestvalue = "1",
              exceedsim = "0";
  std::string simstr;            // "simstr" of the route list; not sent when empty
  std::string dateCheck;         // literal reply of the account-date check; derived from the state when empty
  int remainDays = -1;           // >= 0: the account-date check answers with the remaining-days phrase and this count
  int maxOnline = 1;             // distinct connections that may report within the status window
  std::optional<DemoGame> game;  // no game: the route list answers id "7"
  bool routeError = false;       // the route list answers with an error id
  nlohmann::ordered_json bootstrap = nlohmann::ordered_json::object();  // bootstrap members for this account
};

// How the line query answers for a line: "k1" (dial with the account), "s1" (user and password of the service),
// "s2" (user of the service, password of the account), or "raw" (the literal reply text).
struct DemoLineQuery {
  std::string form = "k1";
  std::string user, password, raw;
};

struct DemoLine {
  std::string name, address, load = "0", mark = "1", zone;
  int echoMs = 30;                   // the sim network answers an echo to the address after this long
  bool echoSilent = false;           // the sim network never answers an echo to the address
  std::optional<std::string> value;  // the literal catalogue value, replacing the one built from the fields
  DemoLineQuery query;
};

struct DemoArea {
  std::string name;
  std::vector<DemoLine> lines;
};

struct DemoPackage {
  std::string name, id, retail;  // retail: the price in yuan as decimal text ("30", "19.9")
};

// A game of the hot-games and game-list pages.
struct DemoGameChoice {
  std::string id, name, area, gameClass;
  bool hot = false;
};

struct DemoUpdateFile {
  std::string filename, content;
  std::string url;  // where the description sends the updater instead of the service's own file URL (tests)
};

struct DemoUpdate {
  std::string updateset = "0", netversion, mainfile, forceupdate = "0";
  std::vector<std::string> notes;
  std::vector<DemoUpdateFile> files;
  std::string reply;  // when set, the description sent as it is instead of the one built from the rest (tests)
};

// Everything the development service answers with. Text values may hold "{self}" (host:port of the main port)
// and "{backup}" (host:port of the backup port); the service expands them when it answers.
struct DemoData {
  nlohmann::ordered_json bootstrap;  // every member of the bootstrap reply, in reply order; null: left out
  std::vector<DemoAccount> accounts;
  std::vector<DemoArea> areas;
  std::vector<DemoPackage> packages;
  std::vector<DemoGameChoice> games;
  DemoUpdate update;
  DemoAccount newAccount;  // the state of accounts created by registration
  bool registrationOpen = true;
  std::string exitAddress = "127.0.0.1";
  int statusWindowSeconds = 180;
  std::string remainDaysPhrase = "剩余天数";
  std::string paymentAppKey = "4k52RRTW";

  // The bootstrap members with their default values, in reply order.
  static nlohmann::ordered_json defaultBootstrap();
  // Reads the data; unknown keys and wrong types are errors (std::runtime_error naming the key).
  static DemoData fromJson(const nlohmann::json& json);
  static DemoData fromFile(const std::string& path);
};

}  // namespace varonel
