#include <gtest/gtest.h>

#include "client/pages/PageWindows.h"

namespace varonel {
namespace {

struct PageCase {
  PageWindow page;
  const char* form;
  const char* caption;
  const char* url;
  bool refresh;
};

class PageWindowsTest : public ::testing::Test {
 protected:
  PageWindowsTest() {
    hosts.seedHost = "seed.example:8000";
    ctx.userName = "张三 a&b";
    ctx.codes.accountCheckCode = "1f2e3";
    ctx.domains.wapdomainname = "wap.example";
    ctx.domains.webdomainname = "web.example";
  }
  ClientContext ctx;
  HostConfig hosts = HostConfig::builtIn();
};

TEST_F(PageWindowsTest, EveryPageHasItsAddressCaptionAndFollowUp) {
  const std::string q = "?UserName=%E5%BC%A0%E4%B8%89%20a%26b&secstr=1f2e3";
  const PageCase cases[] = {
      {PageWindow::Recharge, "TForm8", "充值续费", "/api/pc/ztnetpc/reckon_wap_appztnet.php", true},
      {PageWindow::UserInformation, "TForm9", "用户信息", "/api/pc/ztnetpc/userinfo_wap_appztnet.php", true},
      {PageWindow::RechargeLog, "TForm10", "充值记录", "/api/pc/ztnetpc/reckonlog_wap_appztnet.php", false},
      {PageWindow::RealName, "TForm11", "实名认证", "/api/pc/ztnetpc/realname_wap_appztnet.php", true},
      {PageWindow::UserAgreement, "TForm12", "用户协议", "/api/pc/ztnetclient2112/service.htm", false},
      {PageWindow::PrivacyPolicy, "TForm13", "隐私政策", "/api/pc/ztnetclient2112/privacy.htm", false},
      {PageWindow::RenewalAgreement, "TForm14", "续费服务协议", "/api/pc/ztnetclient2112/renew.htm", false},
  };
  ASSERT_EQ(AllPageWindows().size(), std::size(cases));
  for (const auto& c : cases) {
    const PagePlan plan = PlanPage(c.page, ctx, hosts);
    SCOPED_TRACE(c.form);
    EXPECT_STREQ(plan.form, c.form);
    EXPECT_EQ(plan.caption, c.caption);
    const bool account = std::string(c.url).find("_wap_") != std::string::npos;
    EXPECT_EQ(plan.url,
              account ? "http://wap.example" + std::string(c.url) + q : "http://web.example" + std::string(c.url));
    EXPECT_EQ(plan.refreshAccountOnClose, c.refresh);
  }
}

TEST_F(PageWindowsTest, AgreementsFallBackToTheSeedHostAndKeepIt) {
  ctx.domains.webdomainname.clear();
  EXPECT_EQ(PlanPage(PageWindow::PrivacyPolicy, ctx, hosts).url,
            "http://seed.example:8000/api/pc/ztnetclient2112/privacy.htm");
  EXPECT_EQ(ctx.domains.webdomainname, "seed.example:8000");
}

TEST_F(PageWindowsTest, AnAccountPageWithoutItsHostStaysBlank) {
  ctx.domains.wapdomainname.clear();
  const PagePlan plan = PlanPage(PageWindow::RealName, ctx, hosts);
  EXPECT_EQ(plan.url, "");
  EXPECT_EQ(ctx.domains.wapdomainname, "");
}

TEST_F(PageWindowsTest, TraditionalCaptionsAreConverted) {
  ctx.uiLanguage = 3;
  EXPECT_EQ(PlanPage(PageWindow::Recharge, ctx, hosts).caption, "充值續費");
  ctx.uiLanguage = 2;
  EXPECT_EQ(PlanPage(PageWindow::Recharge, ctx, hosts).caption, "充值续费");
}

}  // namespace
}  // namespace varonel
