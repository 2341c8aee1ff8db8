#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/core/Constants.h"
#include "client/core/Services.h"
#include "client/purchase/PayLibrary.h"

namespace varonel {

// The payment library's application number at the payment provider (its key is kPaymentAppKey).
inline constexpr std::int64_t kPaymentAppNumber = 3602112;

// The purchase state of the process, kept across openings of the purchase window, and the payment library's life:
// set up at the main window's first show, released when the main window closes.
//
// The library reports a payment on a thread of its own. Its callback only posts the report to the event loop; the
// report is taken there, on the user-interface thread, so the payment flag and text are written and read on that
// one thread. A report is taken only for the current order (the payment number the library gave it): a late
// success for an earlier order never marks a later, unpaid one as paid.
class PurchaseState {
 public:
  // Finds the library's entry points; nullptr with error set when the library is missing. Called once at the first
  // set-up; the result must outlive this object.
  using Loader = std::function<const PayEntryPoints*(std::string& error)>;

  PurchaseState(Services& services, Loader loader);
  // The library from the client's own folder.
  explicit PurchaseState(Services& services);
  ~PurchaseState();
  PurchaseState(const PurchaseState&) = delete;
  PurchaseState& operator=(const PurchaseState&) = delete;

  // Main window shown: initialises the library unless it is; "SDK初始化失败,请联系客服!" when that fails.
  void SetUpLibrary();
  // Main window closing: uninitialises the library if it is initialised. No report comes after this returns.
  void ReleaseLibrary();

  // The library's operations once set up; nullptr before.
  const PayEntryPoints* library() const { return m_entry; }
  // The callback handed to SDK360_Pay.
  static SDK360_Callback callback();

  std::string libraryState;  // "1" initialised, "2" released, "" before
  std::string orderId;
  std::int32_t amount = 0;  // fen
  std::string priceId;
  std::string createResult;
  std::string payFlag;  // "1" waiting for the payment, "2" paid
  std::string payText;  // "" or "支付成功"
  // The library's number of the current order; 0 while there is none.
  std::uint32_t paymentNumber = 0;

  // A report of the library, on the user-interface thread.
  void paymentReport(std::uint32_t number, std::int32_t status);

 private:
  Services& m_s;
  Loader m_loader;
  const PayEntryPoints* m_entry = nullptr;
  std::unique_ptr<PayLibrary> m_ownLibrary;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace varonel
