#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "client/api/Url.h"
#include "client/purchase/PayLibrary.h"
#include "client/purchase/PurchaseWindow.h"
#include "paysdk/PayRecords.h"
#include "tests/devservice/ServiceFixture.h"
#include "tests/purchase/ZbarDecode.h"
#include "tests/support/ClientHarness.h"
#include "tests/support/HttpFixture.h"

namespace varonel {
namespace {

// The library built next to the tests, loaded as the client loads it.
const PayEntryPoints& Library() {
  static std::unique_ptr<PayLibrary> lib = [] {
    std::string error;
    auto l = PayLibrary::Load(VPAYSDK_PATH, error);
    if (!l) ADD_FAILURE() << error;
    return l;
  }();
  return lib->entry();
}

// What the library reported, and on which thread.
struct Reports {
  struct Report {
    std::int32_t number, status, reserved;
    std::thread::id thread;
  };
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<Report> seen;

  static Reports& get() {
    static Reports r;
    return r;
  }
  static void callback(std::int32_t number, std::int32_t status, std::int32_t reserved) {
    Reports& r = get();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.seen.push_back({number, status, reserved, std::this_thread::get_id()});
    r.cv.notify_all();
  }
  bool waitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return seen.size() >= count; });
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex);
    seen.clear();
  }
  std::size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return seen.size();
  }
};

pay::PayRequest Request(const std::string& orderId, std::int32_t fen, const std::string& user) {
  return pay::PayRequest{orderId, fen, 1718100000, user, "vrwin", "Varonel加速器专版"};
}

pay::PayResult Pay(const pay::PayRequest& request, int* returned = nullptr) {
  const auto req = pay::EncodeRequest(request);
  auto res = pay::EmptyResult();
  const int rc = Library().pay(req.data(), res.data(), &Reports::callback);
  if (returned) *returned = rc;
  return *pay::DecodeResult(res.data());
}

int Init(const std::string& host) {
  Library().setProviderHost(host.c_str());
  const auto init = pay::EncodeInit({"4k52RRTW", 1});
  return Library().init(init.data());
}

TEST(PaySdk, ExportsTheOperations) {
  const PayEntryPoints& e = Library();
  EXPECT_TRUE(e.init && e.pay && e.uninit && e.setProviderHost);
  std::string error;
  EXPECT_FALSE(PayLibrary::Load("libvpaysdk.so", error));
  EXPECT_EQ(error, "the payment library is loaded by absolute path only, not \"libvpaysdk.so\"");
  EXPECT_FALSE(PayLibrary::Load("/nonexistent/libvpaysdk.so", error));
}

TEST(PaySdk, MalformedRecordsAndPayBeforeInit) {
  int rc = -1;
  EXPECT_EQ(Pay(Request("20240611-       1-120304", 100, "demo"), &rc).error, VPAY_NOT_INITIALISED);
  EXPECT_EQ(rc, VPAY_NOT_INITIALISED);
  auto init = pay::EncodeInit({"4k52RRTW", 1});
  pay::PutU32(init.data(), 260);
  EXPECT_EQ(Library().init(init.data()), VPAY_BAD_RECORD);
  EXPECT_EQ(Library().init(nullptr), VPAY_BAD_RECORD);
  EXPECT_EQ(Library().setProviderHost("bad host/"), VPAY_BAD_RECORD);
  ASSERT_EQ(Init("127.0.0.1:1"), 0);
  const auto req = pay::EncodeRequest(Request("x", 1, "demo"));
  std::array<std::uint8_t, pay::kResultSize> small{};
  pay::PutU32(small.data(), 4096);
  EXPECT_EQ(Library().pay(req.data(), small.data(), &Reports::callback), VPAY_BAD_RECORD);
  // Nobody answers on port 1.
  EXPECT_EQ(Pay(Request("20240611-       1-120304", 100, "demo")).error, VPAY_PROVIDER_UNREACHABLE);
  Library().uninit();
  Library().uninit();  // a second release does nothing
}

class PaySdkOnTheService : public test::ServiceFixture {
 protected:
  void TearDown() override {
    Library().uninit();
    ServiceFixture::TearDown();
  }
  void order(const std::string& id, const std::string& amount, const std::string& priceid) {
    ASSERT_EQ(
        post(Endpoint::OrderCreation, {"expired", id, codes("expired", "").accountCheckCode, amount, priceid}).body,
        R"({"id":"ok"})");
  }
};

TEST_F(PaySdkOnTheService, TheQrLeadsToThePaymentAndTheReportComesFromTheLibrarysThread) {
  Reports::get().clear();
  const std::string id = "20240611-  123456-120304";
  order(id, "9.99", "t3");
  ASSERT_EQ(Init(service().hostPort()), 0);
  const pay::PayResult r = Pay(Request(id, 999, "expired"));
  ASSERT_EQ(r.error, 0);
  EXPECT_GE(r.paymentNumber, 1u);
  const std::string prefix = "http://" + service().hostPort() + "/pay/qr.php?token=";
  ASSERT_EQ(r.payText.rfind(prefix, 0), 0u) << r.payText;
  const auto qr = EncodeQr(r.payText);
  ASSERT_TRUE(qr);
  const auto scanned = test::DecodeQr(*qr);
  ASSERT_EQ(scanned, r.payText);

  EXPECT_EQ(Reports::get().count(), 0u);
  EXPECT_NE(m_http.getText(*scanned).find("支付成功"), std::string::npos);  // the phone opens the page
  ASSERT_TRUE(Reports::get().waitFor(1));
  const auto report = Reports::get().seen[0];
  EXPECT_EQ(report.number, static_cast<std::int32_t>(r.paymentNumber));
  EXPECT_EQ(report.status, 20);
  EXPECT_EQ(report.reserved, 0);
  EXPECT_NE(report.thread, std::this_thread::get_id());
}

TEST_F(PaySdkOnTheService, TheProvidersRefusals) {
  ASSERT_EQ(Init(service().hostPort()), 0);
  EXPECT_EQ(Pay(Request("20240611-       9-120304", 999, "expired")).error, VPAY_UNKNOWN_ORDER);
  const std::string id = "20240611-       8-120304";
  order(id, "30", "m30");
  EXPECT_EQ(Pay(Request(id, 2999, "expired")).error, VPAY_ORDER_DIFFERS);
  const pay::PayResult r = Pay(Request(id, 3000, "expired"));
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.payText.empty(), false);
}

TEST_F(PaySdkOnTheService, ThePurchaseWindowFromPackageToPaid) {
  test::ClientHarness h;
  h.http = &m_http;
  h.hosts = hosts();
  h.rebuild();
  h.ctx.userName = "expired";
  h.ctx.codes = codes("expired", "expired123");
  h.ctx.domains = domains();
  PurchaseState state{*h.services, [](std::string&) { return &Library(); }};
  state.SetUpLibrary();
  ASSERT_EQ(state.libraryState, "1");
  PurchaseWindow w(*h.services, state, {});
  w.FormShow();
  ASSERT_EQ(w.view.ComboBoxPackages.items.size(), 3u);
  w.ComboBoxPackagesChange(1);
  EXPECT_EQ(w.view.menustatuslabel.text, "需支付金额: 79.9");
  w.submitbtnClick();
  EXPECT_TRUE(h.prompts.shown.empty()) << h.prompts.shown[0].text;
  ASSERT_FALSE(w.view.ImageQRCode.empty());
  const auto url = test::DecodeQr(w.view.ImageQRCode.modules);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->rfind("http://" + service().hostPort() + "/pay/qr.php?token=", 0), 0u) << *url;
  h.loop.advance(3000);
  EXPECT_EQ(w.view.orderstatuslabel.text, "");
  m_http.getText(*url);
  ASSERT_TRUE(h.loop.runUntil([&] { return state.payFlag == "2"; }, 20000));
  h.loop.advance(1000);
  EXPECT_EQ(w.view.orderstatuslabel.text, "支付成功");
  state.ReleaseLibrary();
}

TEST(PaySdkRelease, UnInitWhileAPollIsInFlight) {
  test::HttpFixture provider;
  provider.on("/pay/register.php",
              test::HttpFixture::Reply{200, R"({"error":0,"qrtext":"http://pay.test/qr"})", {}, false});
  test::HttpFixture::Reply silent;
  silent.silent = true;
  provider.on("/pay/status.php", silent);
  Reports::get().clear();
  ASSERT_EQ(Init(provider.hostPort()), 0);
  ASSERT_EQ(Pay(Request("20240611-       7-120304", 100, "demo")).error, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto polled = [&] {
    for (const auto& r : provider.requests()) {
      if (r.path == "/pay/status.php") return true;
    }
    return false;
  };
  while (!polled() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_TRUE(polled());
  Library().uninit();  // returns with the poll cut short and the thread gone
  EXPECT_EQ(Reports::get().count(), 0u);
  provider.stop();
}

}  // namespace
}  // namespace varonel
