#pragma once

#include <optional>
#include <string>

#include "devservice/Reply.h"
#include "devservice/ServiceCall.h"
#include "devservice/ServiceState.h"

namespace varonel {

// Package list and order creation of the operator, and the payment provider's side:
//  POST /pay/register.php  appkey, orderid, amount (fen), ordertime, userid, productid, title
//      -> {"error":0,"qrtext":"http://<self>/pay/qr.php?token=..."}; error 1: wrong application key, 2: unknown
//         order, 3: amount or user differ from the order, 4: already paid
//  GET  /pay/qr.php?token=...    the page the QR code leads to; opening it pays the order
//  GET  /pay/status.php?orderid=...  -> {"orderid":...,"status":10} waiting, 20 paid; {"error":2} unknown order
Reply PackageListReply(const ServiceCall& call, ServiceState& state);
Reply OrderCreationReply(const ServiceCall& call, ServiceState& state);
Reply PayRegisterReply(const ServiceCall& call, ServiceState& state);
Reply PayQrPage(const ServiceCall& call, ServiceState& state);
Reply PayStatusReply(const ServiceCall& call, ServiceState& state);

// A price in yuan as decimal text ("30", "19.9", "19.99") in hundredths; nullopt when it is not one.
std::optional<long long> PriceInFen(const std::string& retail);
// Hundredths written as the client writes the amount field: no decimals for whole yuan, one decimal when the
// hundredths digit is 0, two otherwise (3000 -> "30", 1990 -> "19.9", 1999 -> "19.99").
std::string AmountText(long long fen);
// Whether an order identifier has the form: 8 digits, "-", 8 characters (a number right-aligned with blanks),
// "-", 6 digits.
bool IsOrderIdentifier(const std::string& id);

}  // namespace varonel
