#include "devservice/ServiceRoutes.h"

#include "devservice/AccountReplies.h"
#include "devservice/LineReplies.h"
#include "devservice/PageReplies.h"
#include "devservice/PurchaseReplies.h"
#include "devservice/UpdateReplies.h"

namespace varonel {
namespace {

using Answer = std::function<Reply(const ServiceCall&, ServiceState&)>;

ServiceRoute tableRoute(Endpoint id, Answer answer) {
  const EndpointDef& def = EndpointOf(id);
  return ServiceRoute{def.name, [&def](const ReceivedRequest& r) { return ReadEndpointRequest(def, r); },
                      std::move(answer)};
}

ServiceRoute pageRoute(const char* name, std::vector<std::string> keys, Answer answer) {
  return ServiceRoute{name,
                      [keys = std::move(keys), name](const ReceivedRequest& r) {
                        if (r.method != "GET" && r.method != "HEAD") {
                          return FieldRead{
                              {},
                              Reply::malformed(405, "method " + r.method + " not allowed: the " + name + " is a page")};
                        }
                        return ReadQueryFields(keys, "&", r);
                      },
                      std::move(answer)};
}

Answer page(Endpoint id) {
  return [id](const ServiceCall& c, ServiceState& s) { return FixedPage(id, c, s); };
}

Answer accountPage(Endpoint id) {
  return [id](const ServiceCall& c, ServiceState& s) { return AccountPage(id, c, s); };
}

std::map<std::string, ServiceRoute> buildRoutes() {
  using E = Endpoint;
  std::map<std::string, ServiceRoute> routes;
  const std::pair<Endpoint, Answer> table[] = {
      {E::DomainCheck, DomainCheckReply},
      {E::Bootstrap, BootstrapReply},
      {E::BackupBootstrap, BootstrapReply},
      {E::UserCheck, UserCheckReply},
      {E::AccountRefresh, AccountRefreshReply},
      {E::AccountDateCheck, DateCheckReply},
      {E::StatusReport, StatusReportReply},
      {E::LineQuery, LineQueryReply},
      {E::Registration, RegistrationReply},
      {E::LineList, LineListReply},
      {E::LineListRefresh, LineListReply},
      {E::RouteList, RouteListReply},
      {E::ExitAddress, ExitAddressReply},
      {E::PasswordChange, PasswordChangeReply},
      {E::PackageList, PackageListReply},
      {E::OrderCreation, OrderCreationReply},
      {E::LoginBanner, page(E::LoginBanner)},
      {E::MainBanner, page(E::MainBanner)},
      {E::UserAgreement, page(E::UserAgreement)},
      {E::PrivacyPolicy, page(E::PrivacyPolicy)},
      {E::RenewalAgreement, page(E::RenewalAgreement)},
      {E::RechargePage, accountPage(E::RechargePage)},
      {E::RealNamePage, accountPage(E::RealNamePage)},
      {E::RechargeLogPage, accountPage(E::RechargeLogPage)},
      {E::UserInfoPage, accountPage(E::UserInfoPage)},
      {E::AccountSite, page(E::AccountSite)},
      {E::HotGames, [](const ServiceCall& c, ServiceState& s) { return GameListPage(true, c, s); }},
      {E::GameList, [](const ServiceCall& c, ServiceState& s) { return GameListPage(false, c, s); }},
      {E::UpdateDescription, UpdateDescriptionReply},
  };
  for (const auto& [id, answer] : table)
    routes.emplace(EndpointOf(id).path, tableRoute(id, answer));

  // Pages whose URLs the bootstrap hands out.
  const EndpointDef& game = EndpointOf(E::GamePage);
  routes.emplace("/api/pc/ztnetclient2112/game.php", pageRoute("game page", game.fields, GamePage));
  routes.emplace("/api/pc/ztnetclient2112/game2.php", pageRoute("game page", game.fields, GamePage));
  routes.emplace("/api/pc/ztnetclient2112/gamepre.htm", pageRoute("game pre-page", {}, page(E::GamePrePage)));
  routes.emplace("/download.htm", pageRoute("download site", {}, page(E::DownloadSite)));
  routes.emplace("/help.htm", pageRoute("left button page", {}, page(E::LeftButtonPage)));
  routes.emplace("/api/pc/ztnetpc/realname_done.php",
                 pageRoute("real-name verification", {"UserName", "secstr"}, RealNameDonePage));
  routes.emplace("/sysadmin/gameapi/choose.php",
                 ServiceRoute{"game choice", [](const ReceivedRequest&) { return FieldRead{}; }, GameChosenPage});

  // The payment provider and the update files.
  routes.emplace(
      "/pay/register.php",
      ServiceRoute{
          "payment registration",
          [](const ReceivedRequest& r) {
            return ReadFormFields({"appkey", "orderid", "amount", "ordertime", "userid", "productid", "title"}, r);
          },
          PayRegisterReply});
  routes.emplace("/pay/qr.php", pageRoute("payment page", {"token"}, PayQrPage));
  routes.emplace("/pay/status.php", pageRoute("payment status", {"orderid"}, PayStatusReply));
  routes.emplace("/update/file.php", pageRoute("update file", {"name"}, UpdateFileReply));
  return routes;
}

}  // namespace

const std::map<std::string, ServiceRoute>& ServiceRoutes() {
  static const std::map<std::string, ServiceRoute> routes = buildRoutes();
  return routes;
}

}  // namespace varonel
