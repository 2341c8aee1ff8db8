#pragma once

#include <string>
#include <vector>

#include "client/core/ClientContext.h"
#include "client/core/HostConfig.h"

namespace varonel {

// The operator's pages the client shows in windows of their own (704 x 568, on top, centred, modal).
enum class PageWindow {
  Recharge,          // TForm8
  UserInformation,   // TForm9
  RechargeLog,       // TForm10
  RealName,          // TForm11
  UserAgreement,     // TForm12
  PrivacyPolicy,     // TForm13
  RenewalAgreement,  // TForm14
};

struct PagePlan {
  const char* form;                    // the window's name
  const char* name;                    // a short name for scripts ("realname", ...)
  std::string caption;                 // in the language of the interface
  std::string url;                     // empty when it could not be built: the window stays blank
  bool refreshAccountOnClose = false;  // closing it runs the account refresh
};

// What the window shows for the account logged in. The agreements live on the host of `webdomainname`; an empty one is
// replaced by the seed host first, and stays so in the context.
PagePlan PlanPage(PageWindow page, ClientContext& ctx, const HostConfig& hosts);

// Every page window, in the order of their names.
const std::vector<PageWindow>& AllPageWindows();

}  // namespace varonel
