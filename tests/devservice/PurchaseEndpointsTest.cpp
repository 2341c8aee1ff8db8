/*
 * Tests of the purchase helpers and endpoints: price conversion between yuan text and fen, the
 * order identifier format, the package list, the checks on order creation, and a payment round
 * trip through register, QR page and status. Orders are made by default for the "expired" account,
 * so a completed payment shows up in that account's user check. Payment registration posts named
 * form lines with the values placed by position.
 */
#include <gtest/gtest.h>

#include "client/api/Url.h"
#include "devservice/PurchaseReplies.h"
#include "tests/devservice/ServiceFixture.h"

namespace varonel {
namespace {

using test::ServiceFixture;

class PurchaseEndpoints : public ServiceFixture {
 protected:
  // The order fields go as user, order id, account check code, amount and package id.
  std::string order(const std::string& id, const std::string& amount, const std::string& priceid,
                    const std::string& user = "expired") {
    return post(Endpoint::OrderCreation, {user, id, codes(user, "").accountCheckCode, amount, priceid}).body;
  }
  HttpReply payRegister(const std::vector<std::string>& values) {
    std::vector<std::string> lines;
    // Values are paired with these names by position, so fewer values leave the trailing names
    // out.
    const char* names[] = {"appkey", "orderid", "amount", "ordertime", "userid", "productid", "title"};
    for (std::size_t i = 0; i < values.size(); ++i)
      lines.push_back(std::string(names[i]) + "=" + values[i]);
    return m_http.postForm(service().url("/pay/register.php"), lines, 2000);
  }
};

// The middle part is padded with blanks, which the format allows, so the order id must be
// percent-encoded in URLs.
const char* kOrder = "20240611-  123456-120304";

TEST(PurchaseHelpers, AmountsAndOrderIdentifiers) {
  const std::pair<const char*, long long> prices[] = {{"30", 3000}, {"19.9", 1990}, {"19.99", 1999}, {"0.05", 5}};
  // PriceInFen turns yuan text into whole fen, e.g. "19.9" to 1990, and AmountText gives back the
  // shortest form, so 3000 prints as "30".
  for (const auto& [retail, fen] : prices) {
    EXPECT_EQ(PriceInFen(retail), fen) << retail;
    EXPECT_EQ(AmountText(fen), retail);
  }
  // Empty, non-numeric, three decimals, a bare dot on either side and a sign are all refused.
  for (const char* bad : {"", "abc", "1.234", "1.", ".5", "-3"})
    EXPECT_FALSE(PriceInFen(bad)) << bad;
  // Identifiers are eight digits, a dash, an eight-character number right-aligned with blanks, a
  // dash and six digits; a blank inside the number, an all-blank number, short parts or another
  // separator fail.
  EXPECT_TRUE(IsOrderIdentifier("20240611-12345678-120304"));
  EXPECT_TRUE(IsOrderIdentifier(kOrder));
  EXPECT_TRUE(IsOrderIdentifier("20240611-       0-120304"));
  for (const char* bad : {"20240611-1234 678-120304", "20240611-        -120304", "2024061-112345678-120304",
                          "20240611-12345678-12030", "20240611_12345678-120304"}) {
    EXPECT_FALSE(IsOrderIdentifier(bad)) << bad;
  }
}

// Packages come in table order, with retail as text; a wrong code gives the error object.
TEST_F(PurchaseEndpoints, PackageList) {
  EXPECT_EQ(post(Endpoint::PackageList, {"demo", codes("demo", "").accountCheckCode}).body,
            R"({"code":"1","data":[{"name":"月卡 30天","id":"m30","retail":"30"},)"
            R"({"name":"季卡 90天","id":"q90","retail":"79.9"},{"name":"体验卡 3天","id":"t3","retail":"9.99"}]})");
  EXPECT_EQ(post(Endpoint::PackageList, {"demo", "xxxxx"}).body, R"({"msg":"error"})");
}

TEST_F(PurchaseEndpoints, OrderCreationChecksTheOrder) {
  EXPECT_EQ(order(kOrder, "79.9", "q90"), R"({"id":"ok"})");
  // A repeated id is refused, and the amount must match the price text exactly, so "79.90" fails
  // for "79.9".
  EXPECT_EQ(order(kOrder, "79.9", "q90"), R"({"id":"0"})");
  EXPECT_EQ(last().refusal, std::string("order \"") + kOrder + "\" exists already");
  EXPECT_EQ(order("20240611-00000001-120304", "79.90", "q90"), R"({"id":"0"})");
  EXPECT_EQ(last().refusal, "amount \"79.90\" is not the price of \"q90\"");
  EXPECT_EQ(order("20240611-00000002-120304", "30", "nope"), R"({"id":"0"})");
  EXPECT_EQ(last().refusal, "unknown package \"nope\"");
  EXPECT_EQ(order("2024-06-11", "30", "m30"), R"({"id":"0"})");
  EXPECT_EQ(last().refusal, "malformed order identifier \"2024-06-11\"");
}

TEST_F(PurchaseEndpoints, PaymentRoundTripPaysTheOrderAndRenewsTheAccount) {
  ASSERT_EQ(order(kOrder, "9.99", "t3"), R"({"id":"ok"})");
  const std::string id = PercentEncode(kOrder);
  // Status 10 follows creation; after payment it turns to 20.
  EXPECT_EQ(getUrl("/pay/status.php?orderid=" + id).body,
            std::string(R"({"orderid":")") + kOrder + R"(","status":10})");

  // The register amount is in fen: 9.99 yuan is 999, so 1000 gives error 3, and a wrong app key
  // gives error 1.
  EXPECT_EQ(payRegister({"wrongkey", kOrder, "999", "1718100000", "expired", "vrwin", "t"}).body, R"({"error":1})");
  EXPECT_EQ(payRegister({"4k52RRTW", kOrder, "1000", "1718100000", "expired", "vrwin", "t"}).body, R"({"error":3})");
  HttpReply r = payRegister({"4k52RRTW", kOrder, "999", "1718100000", "expired", "vrwin", "Varonel"});
  ASSERT_TRUE(r.ok);
  auto json = nlohmann::json::parse(r.body);
  EXPECT_EQ(json.at("error"), 0);
  const std::string qr = json.at("qrtext");
  const std::string prefix = "http://" + service().hostPort() + "/pay/qr.php?token=";
  ASSERT_EQ(qr.rfind(prefix, 0), 0u) << qr;

  // Fetching the QR text's page completes the payment; registering the same order again gives
  // error 4.
  HttpReply page = m_http.get(qr);
  EXPECT_NE(page.body.find("支付成功"), std::string::npos);
  EXPECT_EQ(getUrl("/pay/status.php?orderid=" + id).body,
            std::string(R"({"orderid":")") + kOrder + R"(","status":20})");
  EXPECT_EQ(payRegister({"4k52RRTW", kOrder, "999", "1718100000", "expired", "vrwin", "t"}).body, R"({"error":4})");
  // The renewed account is no longer expired, and remainstr names the package bought.
  EXPECT_EQ(
      post(Endpoint::UserCheck, {"expired", "expired123", codes("expired", "").accountCheckCode}).body,
      R"({"id":"1","expire":"0","useup":"0","realnamevalue":"2","remainstr":"已购买: 体验卡 3天","statusvalue":"1","delrequestvalue":"1","exceedsim":"0"})");
  EXPECT_EQ(getUrl("/pay/status.php?orderid=nope").body, R"({"error":2})");
}

}  // namespace
}  // namespace varonel
