#pragma once

#include <string>

#include "client/api/EndpointTable.h"
#include "devservice/Reply.h"
#include "devservice/ServiceCall.h"
#include "devservice/ServiceState.h"

namespace varonel {

// The operator's web pages.
std::string HtmlEscape(const std::string& text);
// A whole page with its title and body markup.
Reply HtmlPage(const std::string& title, const std::string& body);

// Banners, agreements and the other pages without parameters, by endpoint.
Reply FixedPage(Endpoint page, const ServiceCall& call, ServiceState& state);
// Recharge, real-name, recharge-log and user-information pages ("UserName", "secstr").
Reply AccountPage(Endpoint page, const ServiceCall& call, ServiceState& state);
// The link of the real-name page that completes the verification ("UserName", "secstr").
Reply RealNameDonePage(const ServiceCall& call, ServiceState& state);
// The game page ("userid", "checkcode"): carries the element "vrcheck" with the value "2022".
Reply GamePage(const ServiceCall& call, ServiceState& state);
// Hot games (hotOnly) and the game list: each game links to a game-choice URL
// ".../choose.php?WebGameJqId=ID#id=ID#name=NAME#area=AREA#class=CLASS".
Reply GameListPage(bool hotOnly, const ServiceCall& call, ServiceState& state);
// The target of a game-choice link.
Reply GameChosenPage(const ServiceCall& call, ServiceState& state);
// The game-choice URL of a game.
std::string GameChoiceUrl(const std::string& self, const DemoGameChoice& game);

}  // namespace varonel
