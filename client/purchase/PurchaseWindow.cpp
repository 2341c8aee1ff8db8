#include "client/purchase/PurchaseWindow.h"

#include <cmath>
#include <limits>

#include "client/api/Json.h"
#include "client/api/ServiceCalls.h"
#include "client/purchase/Amounts.h"
#include "client/purchase/OrderId.h"
#include "paysdk/PayRecords.h"

namespace varonel {

namespace {

constexpr const char* kPayCaption = "现在支付";
constexpr const char* kProductId = "vrwin";

}  // namespace

PurchaseWindow::PurchaseWindow(Services& services, PurchaseState& state, PurchaseHooks hooks)
    : m_s(services), m_state(state), m_hooks(std::move(hooks)) {
  m_timer = m_s.loop.createTimer([this] { Timer1Timer(); });
  m_timer->setInterval(1000);
  view.usernamelabel.text = "用户名: " + m_s.ctx.userName;
  view.userservice.color = view.renewservice.color = colors::kYellow;
}

PurchaseWindow::~PurchaseWindow() = default;

void PurchaseWindow::FormShow() {
  loadPackages();
}

void PurchaseWindow::loadPackages() {
  const ClientContext& c = m_s.ctx;
  const HttpReply reply =
      PostEndpoint(m_s.http, c.domains, m_s.hosts, Endpoint::PackageList, {c.userName, c.codes.accountCheckCode});
  if (!reply.ok) m_s.log.failure("package list", reply.error);
  if (reply.body.empty()) return;
  const auto object = ReadJsonObject(reply.body);
  if (!object || !object->has("code")) {
    m_s.log.failure("package list", "the reply is not a list of packages");
    return;
  }
  const nlohmann::json& data = object->raw().contains("data") ? object->raw()["data"] : nlohmann::json();
  if (!data.is_array()) {
    m_s.log.failure("package list", "the reply's \"data\" is not an array");
    return;
  }
  m_packages.clear();
  view.ComboBoxPackages.items.clear();
  view.ComboBoxPackages.itemIndex = -1;
  for (const auto& element : data) {
    const JsonObject e(element.is_object() ? element : nlohmann::json::object());
    const std::string name = e.text("name").value_or("");
    const std::string retail = e.text("retail").value_or("");
    const auto price = ReadRetail(retail);
    if (!price || !FenOf(*price)) m_s.log.failure("package list", "\"" + name + "\" has no usable price: " + retail);
    m_packages.emplace_back(name, e.text("id").value_or(""), price ? *price : std::numeric_limits<double>::quiet_NaN());
    view.ComboBoxPackages.items.push_back(name);
  }
  if (!m_packages.empty()) view.ComboBoxPackages.itemIndex = 0;
}

void PurchaseWindow::ComboBoxPackagesChange(int index) {
  if (index < 0 || index >= static_cast<int>(m_packages.size())) return;
  view.ComboBoxPackages.itemIndex = index;
  const double retail = m_packages[static_cast<std::size_t>(index)].Retail;
  view.menustatuslabel.text = FenOf(retail) ? "需支付金额: " + PriceText(retail) : "";
  view.ImageQRCode = QrPicture{};
  view.orderidlabel.text.clear();
  view.paystatuslabel.text.clear();
  view.orderstatuslabel.text.clear();
}

void PurchaseWindow::myagreeClick() {
  view.myagree.checked = !view.myagree.checked;
}

void PurchaseWindow::userserviceClick() {
  if (m_hooks.openPage) m_hooks.openPage(PageWindow::UserAgreement);
}

void PurchaseWindow::renewserviceClick() {
  if (m_hooks.openPage) m_hooks.openPage(PageWindow::RenewalAgreement);
}

void PurchaseWindow::warn(const std::string& text) {
  m_s.prompts.message(text, m_s.ctx.applicationTitle, MessageIcon::Warning);
}

void PurchaseWindow::restoreButton() {
  view.submitbtn.caption = kPayCaption;
  view.submitbtn.enabled = true;
}

void PurchaseWindow::clearOrder() {
  view.orderidlabel.text.clear();
  view.paystatuslabel.text.clear();
  view.orderstatuslabel.text.clear();
  view.ImageQRCode = QrPicture{};
}

void PurchaseWindow::submitbtnClick() {
  if (m_paying) return;
  if (!view.myagree.checked) return warn("请阅读并同意用户协议和续费服务协议");
  m_paying = true;
  struct Done {
    PurchaseWindow& w;
    ~Done() {
      w.m_paying = false;
      if (w.m_closeAsked) w.view.closed = true;
    }
  } done{*this};

  view.submitbtn.caption = "正在发起请求，请稍后";
  view.submitbtn.enabled = false;
  if (m_state.libraryState != "1" || !m_state.library()) {
    warn("SDK初始化失败,请联系客服");
    return restoreButton();
  }
  const int index = view.ComboBoxPackages.itemIndex;
  const TPackage* package = index >= 0 && index < static_cast<int>(m_packages.size())
                                ? &m_packages[static_cast<std::size_t>(index)]
                                : nullptr;
  const auto fen = package ? FenOf(package->Retail) : std::nullopt;
  if (!fen) {
    warn("套餐信息出错，请稍后再试");
    return restoreButton();
  }
  m_state.amount = *fen;
  m_state.priceId = package->Priceid;

  clearOrder();
  m_state.payFlag = "1";
  m_state.payText.clear();
  m_state.paymentNumber = 0;
  m_timer->setEnabled(true);

  const LocalDateTime now = m_s.loop.now();
  m_state.orderId = MakeOrderIdentifier(now, m_s.random);
  view.orderidlabel.text = "订单号: " + m_state.orderId;

  ClientContext& c = m_s.ctx;
  m_state.createResult.clear();
  const HttpReply reply =
      PostEndpoint(m_s.http, c.domains, m_s.hosts, Endpoint::OrderCreation,
                   {c.userName, m_state.orderId, c.codes.accountCheckCode, AmountText(*fen), m_state.priceId});
  m_s.loop.processPending();
  if (!reply.ok) m_s.log.failure("order creation", reply.error);
  if (!reply.body.empty()) {
    if (const auto object = ReadJsonObject(reply.body)) m_state.createResult = object->text("id").value_or("");
  }
  if (m_state.createResult != "ok") {
    warn("网络请求出错，请联系客服");
    restoreButton();
    clearOrder();
    m_timer->setEnabled(false);
    return;
  }

  pay::PayRequest request;
  request.orderId = m_state.orderId;
  request.amount = *fen;
  request.orderTime = now.toEpochMs() / 1000;
  request.userName = c.userName;
  request.productId = kProductId;
  request.title = c.applicationTitle;
  const auto requestRecord = pay::EncodeRequest(request);
  auto resultRecord = pay::EmptyResult();
  m_state.library()->pay(requestRecord.data(), resultRecord.data(), PurchaseState::callback());
  const auto result = pay::DecodeResult(resultRecord.data());
  const std::int32_t error = result ? result->error : -1;
  if (error != 0) {
    warn("生成订单失败,错误: " + std::to_string(error));
    restoreButton();
    view.orderidlabel.text.clear();
    view.paystatuslabel.text.clear();
    view.ImageQRCode = QrPicture{};
    m_timer->setEnabled(false);
    return;
  }
  m_state.paymentNumber = result->paymentNumber;
  if (auto qr = EncodeQr(result->payText)) {
    view.ImageQRCode.modules = std::move(*qr);
    view.ImageQRCode.text = result->payText;
  } else {
    m_s.log.failure("payment QR code", "the payment text cannot be drawn as a QR code");
  }
  view.paystatuslabel.text = "请使用微信或支付宝扫码支付";
  restoreButton();
}

void PurchaseWindow::Timer1Timer() {
  if (m_state.payFlag != "2") return;
  restoreButton();
  view.orderstatuslabel.text = m_state.payText;
  view.orderstatuslabel.color = colors::kLime;
  m_timer->setEnabled(false);
}

bool PurchaseWindow::FormCloseQuery() {
  if (!m_paying) return true;
  m_closeAsked = true;
  return false;
}

void PurchaseWindow::FormClose() {
  view.closed = true;
  if (m_closedOnce) return;
  m_closedOnce = true;
  if (m_hooks.accountRefresh) m_hooks.accountRefresh();
}

}  // namespace varonel
