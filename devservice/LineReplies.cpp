#include "devservice/LineReplies.h"

#include "client/api/CheckCodes.h"
#include "client/api/DialCredentials.h"
#include "client/core/Constants.h"
#include "client/lines/AddressCodec.h"
#include "devservice/AccountReplies.h"

namespace varonel {
namespace {

using Json = nlohmann::ordered_json;

}  // namespace

std::string LineCatalogText(const DemoData& data) {
  std::string text;
  for (const auto& area : data.areas) {
    text += "[" + area.name + "]\r\n";
    for (const auto& line : area.lines) {
      const std::string value =
          line.value ? *line.value
                     : ScrambleAddress(line.address) + "," + (line.load.empty() ? "0" : line.load) + ",0," + line.mark +
                           "," + area.name + "," + (line.zone.empty() ? area.name : line.zone) + ",0,0,0,0";
      text += line.name + "=" + value + "\r\n";
    }
  }
  return text;
}

std::string GameIniText(const DemoGame& game) {
  const std::string eol = "\\r\\n";
  std::string ini = "[gameinfo]" + eol + "name=" + game.name + eol + "area=" + game.area + eol +
                    "region=" + game.region + eol + "zone=" + game.zone + eol + "[routeinfo]";
  for (std::size_t i = 0; i < game.routes.size(); ++i)
    ini += eol + std::to_string(i + 1) + "=" + game.routes[i];
  return ini;
}

Reply LineListReply(const ServiceCall& call, ServiceState& state) {
  const std::string& user = call.value(1);
  const DemoAccount* a = state.account(user);
  if (!a) return Reply::refuse("", "unknown user \"" + user + "\"");
  if (call.value(0) != ComputeCheckCodes(a->user, a->password).viewCode) {
    return Reply::refuse("", "wrong view code \"" + call.value(0) + "\" for \"" + user + "\"");
  }
  return Reply::text(LineCatalogText(state.data));
}

Reply LineQueryReply(const ServiceCall& call, ServiceState& state) {
  const std::string& address = call.value(0);
  const std::string& user = call.value(1);
  const DemoAccount* a = Authenticate(state, user, call.value(2));
  if (!a) return Reply::refuse("error", "unknown user or wrong password \"" + user + "\"");
  if (call.value(3) != ComputeCheckCodes(a->user, a->password).connectCheckCode) {
    return Reply::refuse("error", "wrong connect check code \"" + call.value(3) + "\" for \"" + user + "\"");
  }
  const DemoLine* line = state.lineByAddress(address);
  if (!line) return Reply::refuse("error", "no line has the address \"" + address + "\"");
  const DemoLineQuery& q = line->query;
  if (q.form == "s1") {
    const std::string filler = Md5Hex(address + q.user).substr(0, 8);
    return Reply::text(EncodeDialUser(q.user) + kLineQueryUserAndPassword + EncodeDialPassword(q.password, filler));
  }
  if (q.form == "s2") return Reply::text(std::string("1") + kLineQueryUserOnly + EncodeDialUser(q.user));
  if (q.form == "raw") return Reply::text(q.raw);
  return Reply::text(kLineQueryOwnAccount);
}

Reply RouteListReply(const ServiceCall& call, ServiceState& state) {
  const std::string& user = call.value(0);
  const DemoAccount* a = Authenticate(state, user, call.value(1));
  if (!a) return Reply::refuse(Json{{"id", "0"}}.dump(), "unknown user or wrong password \"" + user + "\"");
  if (call.value(2) != AccountCodeOf(user)) {
    return Reply::refuse(Json{{"id", "0"}}.dump(), "wrong check code \"" + call.value(2) + "\" for \"" + user + "\"");
  }
  Json j;
  if (a->routeError) {
    j["id"] = "3";
  } else if (!a->game) {
    j["id"] = "7";
  } else {
    j["id"] = "1";
  }
  if (!a->simstr.empty()) j["simstr"] = a->simstr;
  if (a->game && !a->routeError) j["inistr"] = GameIniText(*a->game);
  return Reply::json(j);
}

Reply ExitAddressReply(const ServiceCall& call, ServiceState& state) {
  const std::string& user = call.value(0);
  if (!state.account(user)) return Reply::refuse(Json{{"id", "0"}}.dump(), "unknown user \"" + user + "\"");
  if (call.value(1) != AccountCodeOf(user)) {
    return Reply::refuse(Json{{"id", "0"}}.dump(), "wrong check code \"" + call.value(1) + "\" for \"" + user + "\"");
  }
  if (call.value(2) != kApplicationName || call.value(3).empty()) {
    return Reply::refuse(Json{{"id", "0"}}.dump(),
                         "unknown application \"" + call.value(2) + "\" \"" + call.value(3) + "\"");
  }
  return Reply::json(Json{{"id", "1"}, {"ipremote", state.data.exitAddress}});
}

}  // namespace varonel
