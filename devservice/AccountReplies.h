#pragma once

#include "client/api/OverLimitToken.h"
#include "devservice/Reply.h"
#include "devservice/ServiceCall.h"
#include "devservice/ServiceState.h"

namespace varonel {

// Login and account endpoints. Each takes a call whose fields passed the endpoint's checks.
Reply DomainCheckReply(const ServiceCall& call, ServiceState& state);
Reply BootstrapReply(const ServiceCall& call, ServiceState& state);
Reply UserCheckReply(const ServiceCall& call, ServiceState& state);
Reply AccountRefreshReply(const ServiceCall& call, ServiceState& state);
Reply DateCheckReply(const ServiceCall& call, ServiceState& state);
Reply StatusReportReply(const ServiceCall& call, ServiceState& state);
Reply RegistrationReply(const ServiceCall& call, ServiceState& state);
Reply PasswordChangeReply(const ServiceCall& call, ServiceState& state);

// The account whose name and password these are, or null.
DemoAccount* Authenticate(ServiceState& state, const std::string& user, const std::string& password);
// The account check code of a user name.
std::string AccountCodeOf(const std::string& user);

}  // namespace varonel
