/*
 * Checks the endpoint table and the text built from it. This covers URL templates with a host
 * placeholder, which configured host each endpoint uses, the query string and form fields built
 * from a row and its values, and the encoding of POST bodies.
 */
#include <gtest/gtest.h>

#include "client/api/EndpointTable.h"
#include "client/api/Url.h"

namespace varonel {
namespace {

TEST(BuildUrl, ReplacesEveryOccurrenceCaseSensitively) {
  EXPECT_EQ(BuildUrl("http://sys_domainname/a/sys_domainname", "sys_domainname", "h.test"), "http://h.test/a/h.test");
  EXPECT_EQ(BuildUrl("http://SYS_DOMAINNAME/a", "sys_domainname", "h.test"), "http://SYS_DOMAINNAME/a");
  // a host with a port replaces the placeholder whole
  EXPECT_EQ(BuildUrl("http://sys_domainname/api", "sys_domainname", "127.0.0.1:18000"), "http://127.0.0.1:18000/api");
}

TEST(EndpointTable, EveryRowIsInPlaceAndUrlsComeFromDomainsAndHosts) {
  // Each row sits at the index of its own id, so row i describes Endpoint value i.
  for (std::size_t i = 0; i < EndpointTable().size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(EndpointTable()[i].id), i);
  }
  ServerDomains d;
  d.sysdomainname = "sys.test";
  d.sys2domainname = "sys2.test:81";
  d.webdomainname = "web.test";
  d.wapdomainname = "wap.test";
  d.ipdomainname = "ip.test";
  HostConfig h = HostConfig::builtIn();
  h.seedHost = "seed.test:8000";
  h.backupSeedHost = "seed.test:7000";
  h.passwordHost = "pw.test:8000";
  // The two seed-host endpoints take their host from HostConfig and the others from a server
  // domain. The user check uses sys and the route list sys2; the exit address, banner and package
  // list use ip, web and wap; the password change uses the password host.
  EXPECT_EQ(EndpointUrl(Endpoint::DomainCheck, d, h), "http://seed.test:8000/api/pc/int/domaincheckztnet2112.php");
  EXPECT_EQ(EndpointUrl(Endpoint::BackupBootstrap, d, h), "http://seed.test:7000/api/pc/int/baknetcheckztnet2112.php");
  EXPECT_EQ(EndpointUrl(Endpoint::UserCheck, d, h), "http://sys.test/api/pc/int/usercheckztnet2112.php");
  EXPECT_EQ(EndpointUrl(Endpoint::RouteList, d, h), "http://sys2.test:81/api/pc/int/routelistztnet2112.php");
  EXPECT_EQ(EndpointUrl(Endpoint::ExitAddress, d, h), "http://ip.test/api/pc/int/ipshowztnet2112.php");
  EXPECT_EQ(EndpointUrl(Endpoint::PasswordChange, d, h),
            "http://pw.test:8000/api/pc/sysadmin/useradmin/mypass_savevr2180.php");
  EXPECT_EQ(EndpointUrl(Endpoint::MainBanner, d, h), "http://web.test/api/pc/ztnetclient2112/maintop.htm");
  EXPECT_EQ(EndpointUrl(Endpoint::PackageList, d, h), "http://wap.test/api/pc/redar360/getmeal360.php");
  // Read time-outs are set per row: 4000 ms for the line query and 2000 ms for the status report.
  EXPECT_EQ(EndpointOf(Endpoint::LineQuery).readTimeoutMs, 4000);
  EXPECT_EQ(EndpointOf(Endpoint::StatusReport).readTimeoutMs, 2000);
}

TEST(EndpointTable, QueriesKeepTheirSeparatorsAndEncodeValues) {
  // The line list's query keeps its doubled separators. Values are percent-encoded: non-ASCII text
  // goes out as its UTF-8 bytes, while letters, digits and _ - . ~ stay as they are.
  EXPECT_EQ(BuildQuery(EndpointOf(Endpoint::LineList), {"3bbed32f", "demo", "2"}),
            "?viewstr=3bbed32f&&viewuser=demo&&localiprange=2");
  EXPECT_EQ(BuildQuery(EndpointOf(Endpoint::Bootstrap), {"a&b=c #%", "862ea"}),
            "?UserID=a%26b%3Dc%20%23%25&checkcode=862ea");
  EXPECT_EQ(BuildQuery(EndpointOf(Endpoint::RechargePage), {"张", "862ea"}), "?UserName=%E5%BC%A0&secstr=862ea");
  // every valid account name goes unchanged
  EXPECT_EQ(BuildQuery(EndpointOf(Endpoint::Bootstrap), {"User_01-x.y~", "1"}), "?UserID=User_01-x.y~&checkcode=1");
  // Passing one value to a row with two keys throws rather than building a short query.
  EXPECT_THROW(BuildQuery(EndpointOf(Endpoint::Bootstrap), {"only one"}), std::logic_error);
}

TEST(EndpointTable, FormFieldsFollowTheTableOrder) {
  EXPECT_EQ(FormFields(EndpointOf(Endpoint::UserCheck), {"demo", "pw", "862ea"}),
            (std::vector<std::string>{"UserID=demo", "Upassword=pw", "checkcode=862ea"}));
}

TEST(EndpointTable, SeedHostFallback) {
  HostConfig h = HostConfig::builtIn();
  std::string empty, set = "sys.test";
  // An empty host becomes the built-in seed host, here localhost:8000; a host already set is kept.
  UseSeedHostIfEmpty(empty, h);
  UseSeedHostIfEmpty(set, h);
  EXPECT_EQ(empty, "localhost:8000");
  EXPECT_EQ(set, "sys.test");
}

TEST(FormBody, OneLineAloneSeveralJoined) {
  EXPECT_EQ(BuildFormBody({"checkcode=415297"}), "checkcode=415297");
  EXPECT_EQ(BuildFormBody({" checkcode=415297 "}), "checkcode=415297");  // a single line is trimmed
  // With several lines, each is split at its first '=' and only the value is encoded. So "n a=="
  // keeps the blank in its key and sends the remaining "=" as %3D, and a line with no '=' goes out
  // as it is.
  EXPECT_EQ(BuildFormBody({"UserID=a b", "Upassword=x&y=z", "plain", "n a=="}),
            "UserID=a%20b&Upassword=x%26y%3Dz&plain&n a=%3D");
  EXPECT_EQ(BuildFormBody({"User=张"}), "User=%E5%BC%A0");
  // Both %20 and + decode to a blank, while an escape that is not hex stays as written.
  EXPECT_EQ(PercentDecode("a%20b+c%3D%zz"), "a b c=%zz");
}

}  // namespace
}  // namespace varonel
