#pragma once

#include <string>
#include <vector>

#include "client/core/ClientContext.h"
#include "client/core/HostConfig.h"

namespace varonel {

enum class Endpoint {
  DomainCheck,
  Bootstrap,
  BackupBootstrap,
  UserCheck,
  AccountRefresh,
  AccountDateCheck,
  StatusReport,
  LineQuery,
  Registration,
  LineList,
  LineListRefresh,
  RouteList,
  ExitAddress,
  PasswordChange,
  PackageList,
  OrderCreation,
  LoginBanner,
  MainBanner,
  UserAgreement,
  PrivacyPolicy,
  RenewalAgreement,
  RechargePage,
  RealNamePage,
  RechargeLogPage,
  UserInfoPage,
  GamePage,
  GamePrePage,
  LeftButtonPage,
  AccountSite,
  DownloadSite,
  HotGames,
  GameList,
  UpdateDescription,
};

// GET and POST go through the HTTP transport; Page is shown in the embedded browser; Shell is handed to the
// system shell to open.
enum class Method { Get, Post, Page, Shell };

// Where the host part of an endpoint comes from.
enum class HostSource {
  Sys,   // "sys_domainname"
  Sys2,  // "sys2_domainname"
  Web,   // "web_domainname"
  Wap,   // "wap_domainname"
  Ip,    // "ip_domainname"
  Seed,  // fixed hosts of the build
  BackupSeed,
  Password,
  Update,
  Account,
  Game,
  Value,  // the whole URL is a value of the bootstrap reply
};

// Which check code a request carries.
enum class CheckCodeKind { None, Account, View, Connect, DomainFixed, UpdateFixed };

struct EndpointDef {
  Endpoint id;
  const char* name;
  Method method;
  HostSource host;
  const char* path;                 // after the host; empty for Value endpoints
  std::vector<std::string> fields;  // POST fields or query keys, in order
  const char* querySeparator;       // between query pairs ("&", or "&&" for the line lists)
  int readTimeoutMs;                // POST read time-out; 0 for the others
  CheckCodeKind code;
  std::vector<std::string> codeKeys;  // the fields or query keys that carry the code
};

const std::vector<EndpointDef>& EndpointTable();

// Whether the endpoint's reply carries a long list (the line catalogue, the game route list), which may be longer
// than the other replies (HttpClient's list requests).
bool RepliesWithList(Endpoint id);
const EndpointDef& EndpointOf(Endpoint id);

// The placeholder of a host source ("sys_domainname"...), empty for fixed hosts and values.
const char* HostPlaceholder(HostSource host);

// The URL template: "http://" + placeholder or fixed host + path.
std::string EndpointTemplate(const EndpointDef& def, const HostConfig& hosts);

// The domain that replaces an endpoint's placeholder.
const std::string& DomainFor(HostSource host, const ServerDomains& domains);

// The endpoint's URL with its placeholder replaced from the domains (no query).
std::string EndpointUrl(Endpoint id, const ServerDomains& domains, const HostConfig& hosts);
// The same with the placeholder replaced by an explicit domain (the backup host rule).
std::string EndpointUrlOn(Endpoint id, const std::string& domain, const HostConfig& hosts);

// "?key1=v1&key2=v2" from the endpoint's query keys; each value is percent-encoded, the separators are kept.
std::string BuildQuery(const EndpointDef& def, const std::vector<std::string>& values);

// "name=value" lines of the endpoint's POST fields, in table order.
std::vector<std::string> FormFields(const EndpointDef& def, const std::vector<std::string>& values);

// The value of a check code kind for the codes of the current login.
std::string CheckCodeValue(CheckCodeKind kind, const CheckCodes& codes);

// When a domain is still empty at the moment of use, the seed host is stored in it.
void UseSeedHostIfEmpty(std::string& domain, const HostConfig& hosts);

}  // namespace varonel
