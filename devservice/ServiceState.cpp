#include "devservice/ServiceState.h"

namespace varonel {

DemoAccount* ServiceState::account(const std::string& user) {
  for (auto& a : data.accounts) {
    if (a.user == user) return &a;
  }
  return nullptr;
}

const DemoLine* ServiceState::lineByAddress(const std::string& address) const {
  for (const auto& area : data.areas) {
    for (const auto& line : area.lines) {
      if (line.address == address) return &line;
    }
  }
  return nullptr;
}

const DemoPackage* ServiceState::package(const std::string& id) const {
  for (const auto& p : data.packages) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

PaymentOrder* ServiceState::orderByToken(const std::string& token) {
  for (auto& [id, order] : orders) {
    if (order.registered && order.token == token) return &order;
  }
  return nullptr;
}

bool ServiceState::reportOnline(const DemoAccount& account, const std::string& uniqueid, std::int64_t nowMs) {
  auto& seen = reports[account.user];
  const std::int64_t window = static_cast<std::int64_t>(data.statusWindowSeconds) * 1000;
  for (auto it = seen.begin(); it != seen.end();) {
    it = nowMs - it->second >= window ? seen.erase(it) : std::next(it);
  }
  seen[uniqueid] = nowMs;
  return static_cast<long long>(seen.size()) > account.maxOnline;
}

}  // namespace varonel
