#pragma once

#include <string>

#include "client/api/Json.h"
#include "client/core/ClientContext.h"

namespace varonel {

// Readers of the service's JSON replies into the context. Each returns false when the text is not a JSON object
// (the fields then keep their values); members are read in the reply's fixed order, the first missing required
// member ends the reading, and a missing optional member clears its field.

// Domain check: "id", "webdomainname", "sysdomainname".
bool ReadDomainCheckReply(const std::string& text, ClientContext& ctx);
// Bootstrap (and backup bootstrap): the switches, the ServerDomains and the texts of the service.
bool ReadBootstrapReply(const std::string& text, ClientContext& ctx);
// User check: the account members below, then "exceedsim".
bool ReadUserCheckReply(const std::string& text, ClientContext& ctx);
// The account members the user check and the account refresh share, in their order: "id", "expire", "useup",
// "realnamevalue", "remainstr", "statusvalue", "delrequestvalue".
void ReadAccountMembers(JsonMemberReader& r, UserCheckValues& u);

}  // namespace varonel
