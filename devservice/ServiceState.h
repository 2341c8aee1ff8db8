#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "devservice/DemoData.h"

namespace varonel {

// An order of the purchase endpoints and its payment at the provider.
struct PaymentOrder {
  std::string orderid, user, priceid;
  long long fen = 0;        // the amount in hundredths of a yuan
  bool registered = false;  // the payment provider has a QR text for it
  bool paid = false;
  std::string token;  // the provider's reference in the QR URL
};

// The data of the service and what changed since it started (registrations, passwords, reports, orders). The
// service serialises every request, so it needs no lock of its own.
struct ServiceState {
  DemoData data;
  std::map<std::string, PaymentOrder> orders;  // by order identifier
  // Last status report of every connection identifier, per account.
  std::map<std::string, std::map<std::string, std::int64_t>> reports;

  explicit ServiceState(DemoData d) : data(std::move(d)) {}

  // The account with exactly this user name, or null.
  DemoAccount* account(const std::string& user);
  // The line whose address is this one, or null.
  const DemoLine* lineByAddress(const std::string& address) const;
  const DemoPackage* package(const std::string& id) const;
  PaymentOrder* orderByToken(const std::string& token);

  // Records a status report of connection uniqueid at nowMs and tells whether more distinct connections of the
  // account reported within the status window than the account may have online.
  bool reportOnline(const DemoAccount& account, const std::string& uniqueid, std::int64_t nowMs);
};

}  // namespace varonel
