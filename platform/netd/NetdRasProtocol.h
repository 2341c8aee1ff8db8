#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "platform/Ras.h"

namespace varonel {

// The dialler's half of the conversation with dravik-netd. Every reply carries "code" (0 or a RasError code); the
// records travel as the members below. A request the helper does not accept gets {"error":"..."}.
//
//   {"op":"ras.entry.set","name":N,"entry":{...}}        -> {"code":C}
//   {"op":"ras.entry.get","name":N}                      -> {"code":C,"entry":{...}}
//   {"op":"ras.entry.validate","name":N}                 -> {"code":C}
//   {"op":"ras.entry.delete","name":N}                   -> {"code":C}
//   {"op":"ras.credentials.set","name":N,"mask":M,"user":U,"password":P,"domain":D} -> {"code":C}
//   {"op":"ras.credentials.get","name":N}                -> {"code":C,"mask":M,"user":U,"password":P,"domain":D}
//   {"op":"ras.dial","entry":N,"phone":S,"user":U,"password":P,"domain":D} -> {"code":C,"handle":H}
//   {"op":"ras.status","handle":H}                       -> {"code":C,"state":S,"dwError":E,"deviceType":T,...}
//   {"op":"ras.hangup","handle":H}                       -> {"code":C}
//   {"op":"ras.connections"}                             -> {"code":0,"connections":[{"handle":H,"entry":N,...}]}
//   {"op":"ras.statistics","handle":H}                   -> {"code":C,"sent":B,"received":B,"duration":MS}
//   {"op":"ras.projection","handle":H}                   -> {"code":C,"dwError":E,"ip":A,"server":A}
//   {"op":"rasman.read","name":V}                        -> {"value":N} or {"value":null}
//   {"op":"rasman.write","name":V,"value":N}             -> {"written":true|false}
//   {"op":"process.terminate","pid":P}                   -> {"ended":true|false}
//   {"op":"service.start","name":S}                      -> {"started":true|false}
//
// The helper pushes the progress of a dial to the connection that dialled: {"event":{"handle":H,"state":S,
// "dwError":E}}. Handles are the helper's; a connection sees and ends only its own. The stored password is answered
// only to the connection that stored it.
namespace netd {

// The longest text member of a dialler request.
inline constexpr std::size_t kMaxRasText = 256;
// The mode-two value of the remote-access service that the helper keeps (ProhibitIpSec, in any letter case, as value
// names go), and the key it lives under.
inline constexpr const char* kRasManKey = "SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters";
bool IsRasManValue(const std::string& name);
// The L2TP daemon, the one process the helper ends and the one service it starts for mode two.
inline constexpr const char* kL2tpDaemon = "xl2tpd";

// A server as a dial may name it: a dotted IPv4 address or a host name (letters, digits, '-' and '.'), at most 253
// bytes, not starting with '-' or '.'.
bool ValidServerName(const std::string& server);

nlohmann::json EventJson(const RasDialEvent& event);
bool ReadEvent(const nlohmann::json& j, RasDialEvent& out);
nlohmann::json StatusJson(const RasConnStatus& status);
bool ReadStatus(const nlohmann::json& j, RasConnStatus& out);
nlohmann::json ConnectionJson(const RasConnection& connection);
bool ReadConnection(const nlohmann::json& j, RasConnection& out);
nlohmann::json StatisticsJson(const RasStatistics& statistics);
bool ReadStatistics(const nlohmann::json& j, RasStatistics& out);
nlohmann::json ProjectionJson(const RasPppIp& projection);
bool ReadProjection(const nlohmann::json& j, RasPppIp& out);

}  // namespace netd
}  // namespace varonel
