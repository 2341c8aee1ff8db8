#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/purchase/PurchaseWindow.h"
#include "tests/purchase/FakePayLibrary.h"
#include "tests/purchase/GermanLocale.h"
#include "tests/support/ClientHarness.h"

namespace varonel {
namespace {

constexpr const char* kListPath = "/api/pc/redar360/getmeal360.php";
constexpr const char* kCreatePath = "/api/pc/redar360/create360.php";
constexpr const char* kPackages =
    R"({"code":"1","data":[{"name":"月卡","id":"m30","retail":"30"},{"name":"季卡","id":"q90","retail":"19.9"},)"
    R"({"name":"体验卡","id":"t3","retail":"19.99"},{"name":"坏价","id":"bad","retail":"abc"}]})";

class PurchaseWindowTest : public ::testing::Test {
 public:
  test::ClientHarness h;
  MemoryLog log;
  Services services{h.ctx,     h.loop,   h.registry, h.fakeHttp, h.shell, h.prompts,
                    h.windows, h.system, h.workers,  h.random,   h.hosts, log};
  test::FakePayLibrary lib;
  PayEntryPoints entry = lib.entry();
  PurchaseState state{services, [this](std::string&) { return &entry; }};
  int refreshes = 0;
  std::vector<PageWindow> pages;
  std::unique_ptr<PurchaseWindow> window;

  void SetUp() override {
    h.ctx.userName = "alice";
    h.ctx.codes.accountCheckCode = "c0de5";
    h.ctx.domains.wapdomainname = "wap.test";
    h.fakeHttp.reply(kListPath, kPackages);
    h.fakeHttp.reply(kCreatePath, R"({"id":"ok"})");
    state.SetUpLibrary();
  }
  PurchaseWindow& open() {
    window = std::make_unique<PurchaseWindow>(
        services, state, PurchaseHooks{[this] { ++refreshes; }, [this](PageWindow p) { pages.push_back(p); }});
    window->FormShow();
    return *window;
  }
  // Opens the window, chooses a package and pays.
  PurchaseWindow& payFor(int index) {
    PurchaseWindow& w = window ? *window : open();
    w.ComboBoxPackagesChange(index);
    w.submitbtnClick();
    return w;
  }
  std::vector<test::FakeHttpClient::Call> creations() const { return h.fakeHttp.callsTo(kCreatePath); }
  std::vector<std::string> messages() const { return h.prompts.texts(); }
  void expectIdle(const PurchaseWindow& w) {
    EXPECT_EQ(w.view.submitbtn.caption, "现在支付");
    EXPECT_TRUE(w.view.submitbtn.enabled);
    EXPECT_EQ(w.view.orderidlabel.text, "");
    EXPECT_EQ(w.view.paystatuslabel.text, "");
    EXPECT_TRUE(w.view.ImageQRCode.empty());
    EXPECT_FALSE(w.timerRunning());
  }
};

TEST_F(PurchaseWindowTest, CreationAndThePackageList) {
  PurchaseWindow& w = open();
  EXPECT_EQ(w.view.caption, "充值续费");
  EXPECT_EQ(w.view.usernamelabel.text, "用户名: alice");
  EXPECT_TRUE(w.view.myagree.checked);
  EXPECT_EQ(w.view.userservice.color, colors::kYellow);
  EXPECT_EQ(w.view.ComboBoxPackages.items, (std::vector<std::string>{"月卡", "季卡", "体验卡", "坏价"}));
  EXPECT_EQ(w.view.ComboBoxPackages.itemIndex, 0);
  EXPECT_EQ(w.view.menustatuslabel.text, "");  // the first selection does not fill the amount
  const auto list = h.fakeHttp.callsTo(kListPath);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].host, "wap.test");
  EXPECT_EQ(list[0].fields, (std::vector<std::string>{"userid=alice", "checkcode=c0de5"}));
  EXPECT_EQ(list[0].timeoutMs, 2000);
  w.myagreeClick();
  EXPECT_FALSE(w.view.myagree.checked);
  w.userserviceClick();
  w.renewserviceClick();
  EXPECT_EQ(pages, (std::vector<PageWindow>{PageWindow::UserAgreement, PageWindow::RenewalAgreement}));
}

TEST_F(PurchaseWindowTest, AnUnreadableListLeavesTheListAsItWas) {
  for (const char* body : {"", "not json", R"({"msg":"error"})", R"({"code":"1","data":"x"})"}) {
    SCOPED_TRACE(body);
    h.fakeHttp.reply(kListPath, body);
    PurchaseWindow& w = open();
    EXPECT_TRUE(w.view.ComboBoxPackages.items.empty());
    w.submitbtnClick();
    EXPECT_EQ(messages().back(), "套餐信息出错，请稍后再试");
    EXPECT_TRUE(creations().empty());
  }
}

struct AmountCase {
  int index;
  const char* label;
  const char* amountField;
  std::int32_t fen;
};
const AmountCase kAmounts[] = {
    {0, "需支付金额: 30", "30", 3000}, {1, "需支付金额: 19.9", "19.9", 1990}, {2, "需支付金额: 19.99", "19.99", 1999}};

void payEachAmount(PurchaseWindowTest& t, test::ClientHarness& h, test::FakePayLibrary& lib) {
  for (const auto& c : kAmounts) {
    SCOPED_TRACE(c.label);
    PurchaseWindow& w = t.payFor(c.index);
    EXPECT_EQ(w.view.menustatuslabel.text, c.label);
    const auto created = h.fakeHttp.callsTo(kCreatePath).back();
    EXPECT_EQ(created.fields[3], std::string("amount=") + c.amountField);
    EXPECT_EQ(pay::DecodeRequest(lib.requests.back().data())->amount, c.fen);
  }
}

TEST_F(PurchaseWindowTest, AmountsLabelsAndTheAmountField) {
  payEachAmount(*this, h, lib);
}

TEST_F(PurchaseWindowTest, AmountsUnderAGermanLocale) {
  test::GermanLocale german;
  if (!german.available()) GTEST_SKIP() << test::GermanLocale::kSkipReason;
  payEachAmount(*this, h, lib);
}

TEST_F(PurchaseWindowTest, APayFromOrderToPaid) {
  h.random.push(1234567);
  PurchaseWindow& w = payFor(1);
  // The order.
  EXPECT_EQ(state.orderId, "20260105- 1234567-090000");
  EXPECT_EQ(w.view.orderidlabel.text, "订单号: 20260105- 1234567-090000");
  const auto created = creations();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].fields, (std::vector<std::string>{"userid=alice", "orderid=20260105- 1234567-090000",
                                                         "checkcode=c0de5", "amount=19.9", "priceid=q90"}));
  EXPECT_EQ(state.createResult, "ok");
  // The library's records.
  ASSERT_EQ(lib.initRecords.size(), 1u);
  const auto init = pay::DecodeInit(lib.initRecords[0].data());
  EXPECT_EQ(init->appKey, "4k52RRTW");
  EXPECT_EQ(init->appNumber, kPaymentAppNumber);
  ASSERT_EQ(lib.requests.size(), 1u);
  const auto req = pay::DecodeRequest(lib.requests[0].data());
  EXPECT_EQ(req->orderId, state.orderId);
  EXPECT_EQ(req->amount, 1990);
  EXPECT_EQ(req->orderTime, LocalDateTime({2026, 1, 5, 9, 0, 0, 0}).toEpochMs() / 1000);
  EXPECT_EQ(req->userName, "alice");
  EXPECT_EQ(req->productId, "vrwin");
  EXPECT_EQ(req->title, "Varonel加速器专版");
  // Waiting for the payment.
  EXPECT_FALSE(w.view.ImageQRCode.empty());
  EXPECT_EQ(w.view.ImageQRCode.width, 180);
  EXPECT_EQ(w.view.paystatuslabel.text, "请使用微信或支付宝扫码支付");
  EXPECT_EQ(w.view.submitbtn.caption, "现在支付");
  EXPECT_TRUE(w.view.submitbtn.enabled);
  EXPECT_TRUE(w.timerRunning());
  EXPECT_EQ(state.payFlag, "1");
  h.loop.advance(5000);
  EXPECT_EQ(w.view.orderstatuslabel.text, "");
  // Paid.
  lib.report(1, 20);
  EXPECT_EQ(state.payFlag, "1");  // taken on the loop's thread, not in the callback
  h.loop.advance(1000);
  EXPECT_EQ(state.payFlag, "2");
  EXPECT_EQ(w.view.orderstatuslabel.text, "支付成功");
  EXPECT_EQ(w.view.orderstatuslabel.color, colors::kLime);
  EXPECT_FALSE(w.timerRunning());
  EXPECT_TRUE(messages().empty());
  // Choosing another package clears the shown order.
  w.ComboBoxPackagesChange(0);
  EXPECT_EQ(w.view.menustatuslabel.text, "需支付金额: 30");
  EXPECT_EQ(w.view.orderstatuslabel.text, "");
  EXPECT_TRUE(w.view.ImageQRCode.empty());
}

TEST_F(PurchaseWindowTest, EveryPaidStatusCountsAndOthersAreIgnored) {
  PurchaseWindow& w = payFor(0);
  lib.report(1, 40);
  lib.report(1, 10);
  h.loop.advance(3000);
  EXPECT_EQ(w.view.orderstatuslabel.text, "");
  EXPECT_TRUE(w.timerRunning());
  for (std::int32_t status : {30, 50}) {
    payFor(0);
    lib.report(lib.nextNumber - 1, status);
    h.loop.advance(1000);
    EXPECT_EQ(w.view.orderstatuslabel.text, "支付成功") << status;
  }
}

TEST_F(PurchaseWindowTest, AReportBeforeTheQrIsDrawnShowsAtTheNextTick) {
  lib.reportAtOnce = true;
  PurchaseWindow& w = payFor(2);
  EXPECT_FALSE(w.view.ImageQRCode.empty());
  EXPECT_EQ(w.view.orderstatuslabel.text, "");
  h.loop.advance(1000);
  EXPECT_EQ(w.view.orderstatuslabel.text, "支付成功");
}

TEST_F(PurchaseWindowTest, ALateSuccessOfThePreviousOrderIsIgnored) {
  PurchaseWindow& w = payFor(0);  // payment 1
  payFor(1);                      // payment 2, not paid
  lib.report(1, 20);
  h.loop.advance(3000);
  EXPECT_EQ(w.view.orderstatuslabel.text, "");
  EXPECT_EQ(state.payFlag, "1");
  EXPECT_TRUE(w.timerRunning());
  lib.report(2, 20);
  h.loop.advance(1000);
  EXPECT_EQ(w.view.orderstatuslabel.text, "支付成功");
}

TEST_F(PurchaseWindowTest, AReportAfterTheWindowClosedIsKeptForTheNextOpening) {
  payFor(0);
  window->FormClose();
  window.reset();
  lib.report(1, 20);
  h.loop.advance(1000);
  EXPECT_EQ(state.payFlag, "2");
  EXPECT_EQ(refreshes, 1);
}

TEST_F(PurchaseWindowTest, CreationRefusedOrUnreadable) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"refused", [&] { h.fakeHttp.reply(kCreatePath, R"({"id":"0"})"); }},
      {"not JSON", [&] { h.fakeHttp.reply(kCreatePath, "ok"); }},
      {"no id", [&] { h.fakeHttp.reply(kCreatePath, R"({"msg":"ok"})"); }},
      {"unreachable", [&] { h.fakeHttp.fail(kCreatePath); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    PurchaseWindow& w = payFor(1);
    EXPECT_EQ(messages().back(), "网络请求出错，请联系客服");
    EXPECT_EQ(h.prompts.shown.back().caption, "Varonel加速器专版");
    EXPECT_EQ(h.prompts.shown.back().icon, MessageIcon::Warning);
    EXPECT_TRUE(lib.requests.empty());
    expectIdle(w);
    EXPECT_EQ(w.view.orderstatuslabel.text, "");
  }
}

TEST_F(PurchaseWindowTest, LibraryErrorFive) {
  lib.payError = 5;
  PurchaseWindow& w = payFor(0);
  EXPECT_EQ(messages(), (std::vector<std::string>{"生成订单失败,错误: 5"}));
  ASSERT_EQ(lib.requests.size(), 1u);
  expectIdle(w);
}

TEST_F(PurchaseWindowTest, RefusedBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    std::function<void(PurchaseWindow&)> arrange;
    const char* message;
  };
  const Case cases[] = {
      {"agreement unmarked", [](PurchaseWindow& w) { w.myagreeClick(); }, "请阅读并同意用户协议和续费服务协议"},
      {"library not set up", [&](PurchaseWindow&) { state.ReleaseLibrary(); }, "SDK初始化失败,请联系客服"},
      {"price unreadable", [](PurchaseWindow& w) { w.ComboBoxPackagesChange(3); }, "套餐信息出错，请稍后再试"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state.SetUpLibrary();
    PurchaseWindow& w = open();
    c.arrange(w);
    w.submitbtnClick();
    EXPECT_EQ(messages().back(), c.message);
    EXPECT_TRUE(creations().empty());
    EXPECT_TRUE(lib.requests.empty());
    EXPECT_EQ(w.view.submitbtn.caption, "现在支付");
    EXPECT_TRUE(w.view.submitbtn.enabled);
  }
}

TEST_F(PurchaseWindowTest, LibrarySetUpAndRelease) {
  EXPECT_EQ(state.libraryState, "1");
  state.SetUpLibrary();  // shown again: nothing
  EXPECT_EQ(lib.inits, 1);
  state.ReleaseLibrary();
  EXPECT_EQ(state.libraryState, "2");
  EXPECT_EQ(lib.uninits, 1);
  state.ReleaseLibrary();
  EXPECT_EQ(lib.uninits, 1);

  lib.initResult = 3;
  PurchaseState failing{services, [this](std::string&) { return &entry; }};
  failing.SetUpLibrary();
  PurchaseState missing{services, [](std::string& error) -> const PayEntryPoints* {
                          error = "cannot load /opt/x/libvpaysdk.so";
                          return nullptr;
                        }};
  missing.SetUpLibrary();
  ASSERT_EQ(h.prompts.shown.size(), 2u);
  for (const auto& s : h.prompts.shown) {
    EXPECT_EQ(s.text, "SDK初始化失败,请联系客服!");
    EXPECT_EQ(s.icon, MessageIcon::None);
  }
  EXPECT_EQ(failing.libraryState, "");
  lib.initResult = 0;
  failing.SetUpLibrary();  // tried again at the next show
  EXPECT_EQ(failing.libraryState, "1");
}

TEST_F(PurchaseWindowTest, TheWindowStaysWhileThePayHandlerRuns) {
  PurchaseWindow& w = open();
  bool mayClose = true;
  h.fakeHttp.on(kCreatePath, [&](const test::FakeHttpClient::Call&) {
    mayClose = w.FormCloseQuery();
    return HttpReply{true, 200, R"({"id":"ok"})", ""};
  });
  EXPECT_FALSE(w.view.closed);
  w.submitbtnClick();
  EXPECT_FALSE(mayClose);
  EXPECT_TRUE(w.view.closed);  // closes once the handler is done
  EXPECT_TRUE(w.FormCloseQuery());
  w.FormClose();
  w.FormClose();
  EXPECT_EQ(refreshes, 1);
}

}  // namespace
}  // namespace varonel
