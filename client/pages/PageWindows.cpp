#include "client/pages/PageWindows.h"

#include <stdexcept>

#include "client/api/EndpointTable.h"
#include "client/core/Language.h"

namespace varonel {

namespace {

struct PageRow {
  PageWindow page;
  const char* form;
  const char* name;
  const char* caption;  // Chinese only: Traditional is converted, English shows it unchanged
  Endpoint endpoint;
  bool accountQuery;
  bool refreshOnClose;
};

const PageRow kRows[] = {
    {PageWindow::Recharge, "TForm8", "recharge", "充值续费", Endpoint::RechargePage, true, true},
    {PageWindow::UserInformation, "TForm9", "userinfo", "用户信息", Endpoint::UserInfoPage, true, true},
    {PageWindow::RechargeLog, "TForm10", "rechargelog", "充值记录", Endpoint::RechargeLogPage, true, false},
    {PageWindow::RealName, "TForm11", "realname", "实名认证", Endpoint::RealNamePage, true, true},
    {PageWindow::UserAgreement, "TForm12", "agreement", "用户协议", Endpoint::UserAgreement, false, false},
    {PageWindow::PrivacyPolicy, "TForm13", "privacy", "隐私政策", Endpoint::PrivacyPolicy, false, false},
    {PageWindow::RenewalAgreement, "TForm14", "renewal", "续费服务协议", Endpoint::RenewalAgreement, false, false},
};

const PageRow& rowOf(PageWindow page) {
  for (const auto& r : kRows)
    if (r.page == page) return r;
  throw std::logic_error("page window without a row");
}

}  // namespace

const std::vector<PageWindow>& AllPageWindows() {
  static const std::vector<PageWindow> all = [] {
    std::vector<PageWindow> v;
    for (const auto& r : kRows)
      v.push_back(r.page);
    return v;
  }();
  return all;
}

PagePlan PlanPage(PageWindow page, ClientContext& ctx, const HostConfig& hosts) {
  const PageRow& row = rowOf(page);
  PagePlan plan{row.form, row.name, row.caption, "", row.refreshOnClose};
  if (ctx.uiLanguage == 3) plan.caption = ToTraditional(plan.caption);
  const EndpointDef& def = EndpointOf(row.endpoint);
  if (!row.accountQuery) UseSeedHostIfEmpty(ctx.domains.webdomainname, hosts);
  // A page whose host is still unknown stays blank rather than leading to a made-up address.
  if (DomainFor(def.host, ctx.domains).empty()) return plan;
  plan.url = EndpointUrl(row.endpoint, ctx.domains, hosts);
  if (row.accountQuery) plan.url += BuildQuery(def, {ctx.userName, CheckCodeValue(def.code, ctx.codes)});
  return plan;
}

}  // namespace varonel
