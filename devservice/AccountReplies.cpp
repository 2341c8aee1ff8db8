#include "devservice/AccountReplies.h"

#include <algorithm>

#include "client/api/CheckCodes.h"

namespace varonel {
namespace {

using Json = nlohmann::ordered_json;

bool isDecimal(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isLettersAndDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

Json accountState(const DemoAccount& a, bool withExceedsim) {
  Json j = {{"id", "1"},
            {"expire", a.expire},
            {"useup", a.useup},
            {"realnamevalue", a.realnamevalue},
            {"remainstr", a.remainstr},
            {"statusvalue", a.statusvalue},
            {"delrequestvalue", a.delrequestvalue}};
  if (withExceedsim) j["exceedsim"] = a.exceedsim;
  return j;
}

Reply refusedAccount(const std::string& reason) {
  const Json j = {{"id", "0"}, {"expire", "0"}, {"useup", "0"}, {"realnamevalue", "1"}, {"remainstr", ""}};
  return Reply::refuse(j.dump(), reason);
}

// Checks name, password and account check code; the reason of a refusal, or "" when all match.
std::string checkAccount(ServiceState& state, const std::string& user, const std::string& password,
                         const std::string& code, DemoAccount*& account) {
  account = Authenticate(state, user, password);
  if (!account) return state.account(user) ? "wrong password for \"" + user + "\"" : "unknown user \"" + user + "\"";
  if (code != AccountCodeOf(user)) return "wrong check code \"" + code + "\" for \"" + user + "\"";
  return {};
}

}  // namespace

DemoAccount* Authenticate(ServiceState& state, const std::string& user, const std::string& password) {
  DemoAccount* a = state.account(user);
  return a && a->password == password ? a : nullptr;
}

std::string AccountCodeOf(const std::string& user) {
  return ComputeCheckCodes(user, "").accountCheckCode;
}

Reply DomainCheckReply(const ServiceCall& call, ServiceState& state) {
  if (call.value(0) != kDomainCheckCode) {
    return Reply::refuse(Json{{"id", "0"}}.dump(), "wrong domain check code \"" + call.value(0) + "\"");
  }
  const auto& b = state.data.bootstrap;
  Json j = {{"id", "1"}};
  for (const char* key : {"webdomainname", "sysdomainname"}) {
    if (b.contains(key) && b.at(key).is_string()) j[key] = call.expand(b.at(key).get<std::string>());
  }
  return Reply::json(j);
}

Reply BootstrapReply(const ServiceCall& call, ServiceState& state) {
  const std::string& user = call.value(0);
  if (call.value(1) != AccountCodeOf(user)) {
    return Reply::refuse("", "wrong check code \"" + call.value(1) + "\" for \"" + user + "\"");
  }
  Json merged = state.data.bootstrap;
  if (const DemoAccount* a = state.account(user)) {
    for (const auto& [key, value] : a->bootstrap.items())
      merged[key] = value;
  }
  Json j = Json::object();
  for (const auto& [key, value] : merged.items()) {
    if (value.is_null()) continue;
    if (value.is_string()) {
      std::string text = call.expand(value.get<std::string>());
      if (key == "userpeerip" && text.empty()) text = call.request.remoteAddr;
      j[key] = text;
    } else {
      j[key] = value;
    }
  }
  return Reply::json(j);
}

Reply UserCheckReply(const ServiceCall& call, ServiceState& state) {
  DemoAccount* a = nullptr;
  const std::string why = checkAccount(state, call.value(0), call.value(1), call.value(2), a);
  if (!why.empty()) return refusedAccount(why);
  return Reply::json(accountState(*a, true));
}

Reply AccountRefreshReply(const ServiceCall& call, ServiceState& state) {
  DemoAccount* a = nullptr;
  const std::string why = checkAccount(state, call.value(0), call.value(1), call.value(2), a);
  if (!why.empty()) return refusedAccount(why);
  return Reply::json(accountState(*a, false));
}

Reply DateCheckReply(const ServiceCall& call, ServiceState& state) {
  const DemoAccount* a = Authenticate(state, call.value(0), call.value(1));
  if (!a) return Reply::refuse("error", "unknown user or wrong password \"" + call.value(0) + "\"");
  if (!a->dateCheck.empty()) return Reply::text(a->dateCheck);
  if (a->expire == "1") return Reply::text("expire");
  if (a->useup == "1") return Reply::text("useup");
  if (a->remainDays >= 0) return Reply::text(state.data.remainDaysPhrase + ":" + std::to_string(a->remainDays));
  return Reply::text("ok");
}

Reply StatusReportReply(const ServiceCall& call, ServiceState& state) {
  const std::string& uniqueid = call.value(3);
  if (!isDecimal(uniqueid) || uniqueid.size() < 21 || uniqueid.size() > 25) {
    return Reply::malformed(400, "uniqueid must be 21 to 25 decimal digits, got \"" + uniqueid + "\"");
  }
  for (std::size_t i : {5u, 6u, 7u}) {
    if (!isDecimal(call.value(i))) {
      return Reply::malformed(
          400, "field " + std::to_string(i + 1) + " must be a decimal number, got \"" + call.value(i) + "\"");
    }
  }
  const DemoAccount* a = state.account(call.value(4));
  if (!a) return Reply::refuse("ok", "unknown user \"" + call.value(4) + "\"");
  if (state.reportOnline(*a, uniqueid, call.nowMs)) return Reply::text(kOverLimitToken);
  return Reply::text("ok");
}

Reply RegistrationReply(const ServiceCall& call, ServiceState& state) {
  const std::string& user = call.value(0);
  const std::string& password = call.value(1);
  if (!state.data.registrationOpen) return Reply::text("1");
  if (!isLettersAndDigits(user)) return Reply::refuse("error", "user name must be letters and digits");
  if (password.size() < 6) return Reply::refuse("error", "password shorter than 6 characters");
  if (password != call.value(2)) return Reply::refuse("error", "the two passwords differ");
  if (state.account(user)) return Reply::text("2");
  DemoAccount a = state.data.newAccount;
  a.user = user;
  a.password = password;
  a.note = "registered from " + call.value(10) + " (" + call.value(11) + ")";
  state.data.accounts.push_back(std::move(a));
  return Reply::text("ok");
}

Reply PasswordChangeReply(const ServiceCall& call, ServiceState& state) {
  DemoAccount* a = Authenticate(state, call.value(0), call.value(1));
  if (!a) return Reply::refuse("1", "unknown user or wrong old password \"" + call.value(0) + "\"");
  const std::string& fresh = call.value(2);
  if (fresh.size() < 6) return Reply::refuse("error", "new password shorter than 6 characters");
  if (fresh != call.value(3)) return Reply::refuse("error", "the two new passwords differ");
  a->password = fresh;
  return Reply::text("ok");
}

}  // namespace varonel
