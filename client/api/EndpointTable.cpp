/*
 * Holds the fixed description of every service endpoint, together with the helpers that turn a
 * description into a URL, a query string or form lines. Each row gives a method, a host source, a
 * path, field names, a query separator, and a number that is 2000 or 4000 for every Post row and 0
 * otherwise. It also gives a check code kind and a second list of field names, each of which is
 * also in the first list. EndpointOf finds a row by the enum value used as an index. URLs are
 * built in two steps: EndpointTemplate puts a fixed host or a placeholder name in front of the
 * path, and EndpointUrlOn has BuildUrl replace the placeholder with a domain.
 */
#include "client/api/EndpointTable.h"

#include <stdexcept>

#include "client/api/CheckCodes.h"
#include "client/api/Url.h"

namespace varonel {

const std::vector<EndpointDef>& EndpointTable() {
  using E = Endpoint;
  using M = Method;
  using H = HostSource;
  using C = CheckCodeKind;
  // The table is built once, on first use, and never changes. Rows must stay in the order of the
  // Endpoint enumerators, because EndpointOf indexes by enum value.
  static const std::vector<EndpointDef> table = {
      {E::DomainCheck,
       "domain check",
       M::Post,
       H::Seed,
       "/api/pc/int/domaincheckztnet2112.php",
       {"checkcode"},
       "&",
       2000,
       C::DomainFixed,
       {"checkcode"}},
      {E::Bootstrap,
       "bootstrap",
       M::Get,
       H::Sys,
       "/api/pc/int/mainnetcheckztnet2112.php",
       {"UserID", "checkcode"},
       "&",
       0,
       C::Account,
       {"checkcode"}},
      {E::BackupBootstrap,
       "backup bootstrap",
       M::Get,
       H::BackupSeed,
       "/api/pc/int/baknetcheckztnet2112.php",
       {"UserID", "checkcode"},
       "&",
       0,
       C::Account,
       {"checkcode"}},
      {E::UserCheck,
       "user check",
       M::Post,
       H::Sys,
       "/api/pc/int/usercheckztnet2112.php",
       {"UserID", "Upassword", "checkcode"},
       "&",
       2000,
       C::Account,
       {"checkcode"}},
      {E::AccountRefresh,
       "account refresh",
       M::Post,
       H::Sys,
       "/api/pc/int/userbackztnet2112.php",
       {"UserID", "Upassword", "checkcode"},
       "&",
       2000,
       C::Account,
       {"checkcode"}},
      {E::AccountDateCheck,
       "account-date check",
       M::Post,
       H::Sys,
       "/api/pc/int/datecheckztnet2112.php",
       {"UserID", "Upassword"},
       "&",
       2000,
       C::None,
       {}},
      {E::StatusReport,
       "status report",
       M::Post,
       H::Sys,
       "/api/pc/int/statusheckztnet2112.php",
       {"serverip", "userpeerip", "clientip", "uniqueid", "username", "xmitdata", "recvdata", "onlinetime"},
       "&",
       2000,
       C::None,
       {}},
      {E::LineQuery,
       "line query",
       M::Post,
       H::Sys,
       "/api/pc/int/ipcheckztnet2112.php",
       {"serverip", "username", "Upassword", "checkcode"},
       "&",
       4000,
       C::Connect,
       {"checkcode"}},
      {E::Registration,
       "registration",
       M::Post,
       H::Sys,
       "/api/pc/int/user_self_new_saveztnet2112.php",
       {"UserID", "Upassword", "Upassword2", "User_True", "User_Mobile", "Email_Address", "User_QQ", "User_Address",
        "usersid", "usermac", "userpcname", "userosname"},
       "&",
       2000,
       C::None,
       {}},
      {E::LineList,
       "line list",
       M::Get,
       H::Sys2,
       "/api/pc/int/linelistztnet2112.php",
       {"viewstr", "viewuser", "localiprange"},
       "&&",
       0,
       C::View,
       {"viewstr"}},
      {E::LineListRefresh,
       "line list refresh",
       M::Get,
       H::Sys2,
       "/api/pc/int/flushlinelistztnet2112.php",
       {"viewstr", "viewuser", "localiprange"},
       "&&",
       0,
       C::View,
       {"viewstr"}},
      {E::RouteList,
       "route list",
       M::Post,
       H::Sys2,
       "/api/pc/int/routelistztnet2112.php",
       {"UserID", "Upassword", "checkcode"},
       "&",
       2000,
       C::Account,
       {"checkcode"}},
      {E::ExitAddress,
       "exit address",
       M::Post,
       H::Ip,
       "/api/pc/int/ipshowztnet2112.php",
       {"UserID", "checkcode", "appname", "appversion"},
       "&",
       2000,
       C::Account,
       {"checkcode"}},
      {E::PasswordChange,
       "password change",
       M::Post,
       H::Password,
       "/api/pc/sysadmin/useradmin/mypass_savevr2180.php",
       {"UserID", "Upassword", "Upassword1", "Upassword2"},
       "&",
       2000,
       C::None,
       {}},
      {E::PackageList,
       "package list",
       M::Post,
       H::Wap,
       "/api/pc/redar360/getmeal360.php",
       {"userid", "checkcode"},
       "&",
       2000,
       C::Account,
       {"checkcode"}},
      {E::OrderCreation,
       "order creation",
       M::Post,
       H::Wap,
       "/api/pc/redar360/create360.php",
       {"userid", "orderid", "checkcode", "amount", "priceid"},
       "&",
       2000,
       C::Account,
       {"checkcode"}},
      {E::LoginBanner, "login banner", M::Page, H::Web, "/api/pc/ztnetclient2112/top.htm", {}, "&", 0, C::None, {}},
      {E::MainBanner, "main banner", M::Page, H::Web, "/api/pc/ztnetclient2112/maintop.htm", {}, "&", 0, C::None, {}},
      {E::UserAgreement,
       "user agreement",
       M::Page,
       H::Web,
       "/api/pc/ztnetclient2112/service.htm",
       {},
       "&",
       0,
       C::None,
       {}},
      {E::PrivacyPolicy,
       "privacy policy",
       M::Page,
       H::Web,
       "/api/pc/ztnetclient2112/privacy.htm",
       {},
       "&",
       0,
       C::None,
       {}},
      {E::RenewalAgreement,
       "renewal agreement",
       M::Page,
       H::Web,
       "/api/pc/ztnetclient2112/renew.htm",
       {},
       "&",
       0,
       C::None,
       {}},
      {E::RechargePage,
       "recharge page",
       M::Page,
       H::Wap,
       "/api/pc/ztnetpc/reckon_wap_appztnet.php",
       {"UserName", "secstr"},
       "&",
       0,
       C::Account,
       {"secstr"}},
      {E::RealNamePage,
       "real-name page",
       M::Page,
       H::Wap,
       "/api/pc/ztnetpc/realname_wap_appztnet.php",
       {"UserName", "secstr"},
       "&",
       0,
       C::Account,
       {"secstr"}},
      {E::RechargeLogPage,
       "recharge log page",
       M::Page,
       H::Wap,
       "/api/pc/ztnetpc/reckonlog_wap_appztnet.php",
       {"UserName", "secstr"},
       "&",
       0,
       C::Account,
       {"secstr"}},
      {E::UserInfoPage,
       "user information page",
       M::Page,
       H::Wap,
       "/api/pc/ztnetpc/userinfo_wap_appztnet.php",
       {"UserName", "secstr"},
       "&",
       0,
       C::Account,
       {"secstr"}},
      {E::GamePage, "game page", M::Page, H::Value, "", {"userid", "checkcode"}, "&", 0, C::Account, {"checkcode"}},
      {E::GamePrePage, "game pre-page", M::Page, H::Value, "", {}, "&", 0, C::None, {}},
      {E::LeftButtonPage, "left button pages", M::Shell, H::Value, "", {}, "&", 0, C::None, {}},
      {E::AccountSite, "account site", M::Shell, H::Account, "/", {}, "&", 0, C::None, {}},
      {E::DownloadSite, "download site", M::Shell, H::Value, "", {}, "&", 0, C::None, {}},
      {E::HotGames, "hot games", M::Page, H::Game, "/sysadmin/gameapi/hotvr2180.php", {}, "&", 0, C::None, {}},
      {E::GameList, "game list", M::Page, H::Game, "/sysadmin/gameapi/gamelistvr2180.php", {}, "&", 0, C::None, {}},
      {E::UpdateDescription,
       "update description",
       M::Post,
       H::Update,
       "/api/pc/int/updatecheckztnet2110.php",
       {"userid", "checkcode"},
       "&",
       2000,
       C::UpdateFixed,
       {"userid", "checkcode"}},
  };
  // The returned reference stays valid for the rest of the program.
  return table;
}

// A row moved out of enum order makes the id check fail with logic_error the first time a shifted
// id is looked up, rather than returning the wrong row.
const EndpointDef& EndpointOf(Endpoint id) {
  const auto& t = EndpointTable();
  const auto i = static_cast<std::size_t>(id);
  if (i >= t.size() || t[i].id != id) throw std::logic_error("endpoint table out of order");
  return t[i];
}

// Three endpoints are marked as replying with a list: the two line lists and the route list.
bool RepliesWithList(Endpoint id) {
  return id == Endpoint::LineList || id == Endpoint::LineListRefresh || id == Endpoint::RouteList;
}

// The five hosts resolved from ServerDomains get placeholder names, and every other source gets an
// empty string.
const char* HostPlaceholder(HostSource host) {
  switch (host) {
    case HostSource::Sys:
      return "sys_domainname";
    case HostSource::Sys2:
      return "sys2_domainname";
    case HostSource::Web:
      return "web_domainname";
    case HostSource::Wap:
      return "wap_domainname";
    case HostSource::Ip:
      return "ip_domainname";
    default:
      return "";
  }
}

std::string EndpointTemplate(const EndpointDef& def, const HostConfig& hosts) {
  std::string host;
  switch (def.host) {
    case HostSource::Seed:
      host = hosts.seedHost;
      break;
    case HostSource::BackupSeed:
      host = hosts.backupSeedHost;
      break;
    case HostSource::Password:
      host = hosts.passwordHost;
      break;
    case HostSource::Update:
      host = hosts.updateHost;
      break;
    case HostSource::Account:
      host = hosts.accountHost;
      break;
    case HostSource::Game:
      host = hosts.gameHost;
      break;
    case HostSource::Value:
      return {};
    default:
      host = HostPlaceholder(def.host);
  }
  return "http://" + host + def.path;
}

// This covers the same five cases as HostPlaceholder. The static empty string lets the function
// return a reference even for hosts that have no domain.
const std::string& DomainFor(HostSource host, const ServerDomains& d) {
  static const std::string kNone;
  switch (host) {
    case HostSource::Sys:
      return d.sysdomainname;
    case HostSource::Sys2:
      return d.sys2domainname;
    case HostSource::Web:
      return d.webdomainname;
    case HostSource::Wap:
      return d.wapdomainname;
    case HostSource::Ip:
      return d.ipdomainname;
    default:
      return kNone;
  }
}

std::string EndpointUrlOn(Endpoint id, const std::string& domain, const HostConfig& hosts) {
  const auto& def = EndpointOf(id);
  return BuildUrl(EndpointTemplate(def, hosts), HostPlaceholder(def.host), domain);
}

// The domain is chosen from the row's host source, so rows with a fixed host get the empty domain.
std::string EndpointUrl(Endpoint id, const ServerDomains& domains, const HostConfig& hosts) {
  return EndpointUrlOn(id, DomainFor(EndpointOf(id).host, domains), hosts);
}

// Names are written as they are, and only the values are percent-encoded. For example, the line
// list with values a, b and c gives "?viewstr=a&&viewuser=b&&localiprange=c". A row with no fields
// gives an empty string, and a wrong number of values throws.
std::string BuildQuery(const EndpointDef& def, const std::vector<std::string>& values) {
  if (values.size() != def.fields.size())
    throw std::logic_error(std::string("query of ") + def.name + " needs " + std::to_string(def.fields.size()) +
                           " values");
  std::string q;
  for (std::size_t i = 0; i < values.size(); ++i) {
    q += i == 0 ? "?" : def.querySeparator;
    q += def.fields[i] + "=" + PercentEncode(values[i]);
  }
  return q;
}

// Unlike BuildQuery, the values here are not percent-encoded, and the lines are returned in field
// order.
std::vector<std::string> FormFields(const EndpointDef& def, const std::vector<std::string>& values) {
  if (values.size() != def.fields.size())
    throw std::logic_error(std::string("fields of ") + def.name + " need " + std::to_string(def.fields.size()) +
                           " values");
  std::vector<std::string> lines;
  lines.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    lines.push_back(def.fields[i] + "=" + values[i]);
  return lines;
}

// The fixed kinds ignore codes. None, or any value not listed, gives an empty string.
std::string CheckCodeValue(CheckCodeKind kind, const CheckCodes& codes) {
  switch (kind) {
    case CheckCodeKind::Account:
      return codes.accountCheckCode;
    case CheckCodeKind::View:
      return codes.viewCode;
    case CheckCodeKind::Connect:
      return codes.connectCheckCode;
    case CheckCodeKind::DomainFixed:
      return kDomainCheckCode;
    case CheckCodeKind::UpdateFixed:
      return kUpdateCheckText;
    case CheckCodeKind::None:
      break;
  }
  return {};
}

// Only an empty domain is replaced; a non-empty one is left as it is.
void UseSeedHostIfEmpty(std::string& domain, const HostConfig& hosts) {
  if (domain.empty()) domain = hosts.seedHost;
}

}  // namespace varonel
