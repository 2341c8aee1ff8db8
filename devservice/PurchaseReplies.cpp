#include "devservice/PurchaseReplies.h"

#include <algorithm>

#include "client/api/CheckCodes.h"
#include "client/api/Url.h"
#include "devservice/AccountReplies.h"
#include "devservice/PageReplies.h"

namespace varonel {
namespace {

using Json = nlohmann::ordered_json;

bool digits(const std::string& s, std::size_t from, std::size_t count) {
  return std::all_of(s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(from + count),
                     [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<long long> PriceInFen(const std::string& retail) {
  const auto dot = retail.find('.');
  const std::string whole = retail.substr(0, dot);
  const std::string frac = dot == std::string::npos ? "" : retail.substr(dot + 1);
  if (whole.empty() || !digits(whole, 0, whole.size()) || frac.size() > 2 || !digits(frac, 0, frac.size()) ||
      (dot != std::string::npos && frac.empty()) || whole.size() > 12) {
    return std::nullopt;
  }
  long long fen = std::stoll(whole) * 100;
  if (frac.size() >= 1) fen += (frac[0] - '0') * 10;
  if (frac.size() == 2) fen += frac[1] - '0';
  return fen;
}

std::string AmountText(long long fen) {
  std::string text = std::to_string(fen / 100);
  const long long cents = fen % 100;
  if (cents == 0) return text;
  if (cents % 10 == 0) return text + "." + std::to_string(cents / 10);
  return text + "." + (cents < 10 ? "0" : "") + std::to_string(cents);
}

bool IsOrderIdentifier(const std::string& id) {
  if (id.size() != 24 || id[8] != '-' || id[17] != '-' || !digits(id, 0, 8) || !digits(id, 18, 6)) return false;
  const std::string middle = id.substr(9, 8);
  const auto first = middle.find_first_not_of(' ');
  return first != std::string::npos && digits(middle, first, middle.size() - first);
}

Reply PackageListReply(const ServiceCall& call, ServiceState& state) {
  const std::string& user = call.value(0);
  if (!state.account(user) || call.value(1) != AccountCodeOf(user)) {
    return Reply::refuse(Json{{"msg", "error"}}.dump(), "unknown user or wrong check code for \"" + user + "\"");
  }
  Json list = Json::array();
  for (const auto& p : state.data.packages)
    list.push_back(Json{{"name", p.name}, {"id", p.id}, {"retail", p.retail}});
  return Reply::json(Json{{"code", "1"}, {"data", list}});
}

Reply OrderCreationReply(const ServiceCall& call, ServiceState& state) {
  const std::string& user = call.value(0);
  const std::string& orderid = call.value(1);
  const Json no = {{"id", "0"}};
  if (!state.account(user) || call.value(2) != AccountCodeOf(user)) {
    return Reply::refuse(no.dump(), "unknown user or wrong check code for \"" + user + "\"");
  }
  if (!IsOrderIdentifier(orderid)) return Reply::refuse(no.dump(), "malformed order identifier \"" + orderid + "\"");
  if (state.orders.count(orderid)) return Reply::refuse(no.dump(), "order \"" + orderid + "\" exists already");
  const DemoPackage* p = state.package(call.value(4));
  if (!p) return Reply::refuse(no.dump(), "unknown package \"" + call.value(4) + "\"");
  const auto fen = PriceInFen(p->retail);
  if (!fen || call.value(3) != AmountText(*fen)) {
    return Reply::refuse(no.dump(), "amount \"" + call.value(3) + "\" is not the price of \"" + p->id + "\"");
  }
  state.orders[orderid] = PaymentOrder{orderid, user, p->id, *fen, false, false, {}};
  return Reply::json(Json{{"id", "ok"}});
}

Reply PayRegisterReply(const ServiceCall& call, ServiceState& state) {
  auto error = [](int code, const std::string& why) { return Reply::refuse(Json{{"error", code}}.dump(), why); };
  if (call.value(0) != state.data.paymentAppKey) return error(1, "wrong application key \"" + call.value(0) + "\"");
  auto it = state.orders.find(call.value(1));
  if (it == state.orders.end()) return error(2, "unknown order \"" + call.value(1) + "\"");
  PaymentOrder& order = it->second;
  if (call.value(2) != std::to_string(order.fen) || call.value(4) != order.user) {
    return error(3, "amount or user differ from order \"" + order.orderid + "\"");
  }
  if (order.paid) return error(4, "order \"" + order.orderid + "\" is paid already");
  order.registered = true;
  order.token = Md5Hex(order.orderid).substr(0, 16);
  return Reply::json(Json{{"error", 0}, {"qrtext", "http://" + call.self + "/pay/qr.php?token=" + order.token}});
}

Reply PayQrPage(const ServiceCall& call, ServiceState& state) {
  PaymentOrder* order = state.orderByToken(call.value(0));
  if (!order) {
    Reply r = HtmlPage("支付", "<p id=\"pay\">订单不存在</p>");
    r.refusal = "unknown payment token \"" + call.value(0) + "\"";
    return r;
  }
  if (!order->paid) {
    order->paid = true;
    if (DemoAccount* a = state.account(order->user)) {
      a->expire = "0";
      a->useup = "0";
      const DemoPackage* p = state.package(order->priceid);
      a->remainstr = "已购买: " + (p ? p->name : order->priceid);
    }
  }
  return HtmlPage("支付", "<p id=\"pay\">支付成功</p><p>订单号: " + HtmlEscape(order->orderid) + "</p>");
}

Reply PayStatusReply(const ServiceCall& call, ServiceState& state) {
  auto it = state.orders.find(call.value(0));
  if (it == state.orders.end()) {
    return Reply::refuse(Json{{"error", 2}}.dump(), "unknown order \"" + call.value(0) + "\"");
  }
  return Reply::json(Json{{"orderid", it->first}, {"status", it->second.paid ? 20 : 10}});
}

}  // namespace varonel
