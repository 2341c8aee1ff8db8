#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/core/Services.h"
#include "client/pages/PageWindows.h"
#include "client/purchase/PurchaseState.h"
#include "client/purchase/PurchaseView.h"

namespace varonel {

// One purchasable package.
struct TPackage {
  TPackage(std::string name, std::string APriceid, double ARetail)
      : Name(std::move(name)), Retail(ARetail), Priceid(std::move(APriceid)) {}
  std::string Name;
  double Retail;  // yuan; not a finite number when the service's price could not be read
  std::string Priceid;
};

// What the purchase window asks of the rest of the client.
struct PurchaseHooks {
  std::function<void()> accountRefresh;      // the window closed: pick up a new expiry date
  std::function<void(PageWindow)> openPage;  // the agreement links
};

// The purchase window's logic (TreckonForm): the packages the account may buy, the order, the payment library's
// QR code and the payment report. A fresh object for every opening; the purchase state outlives it.
class PurchaseWindow {
 public:
  PurchaseWindow(Services& services, PurchaseState& state, PurchaseHooks hooks);
  ~PurchaseWindow();

  PurchaseView view;

  // Window shown: loads the package list.
  void FormShow();
  // The user chose a package: its price, and the shown order cleared.
  void ComboBoxPackagesChange(int index);
  void myagreeClick();
  void userserviceClick();
  void renewserviceClick();
  // "现在支付".
  void submitbtnClick();
  // The payment timer (1000 ms).
  void Timer1Timer();
  // Whether the window may close now: not while "现在支付" runs (a close asked for then happens when it ends).
  bool FormCloseQuery();
  // The window closed: starts the account refresh.
  void FormClose();

  const std::vector<TPackage>& packages() const { return m_packages; }
  bool timerRunning() const { return m_timer->enabled(); }

 private:
  void loadPackages();
  void restoreButton();
  void warn(const std::string& text);
  void clearOrder();

  Services& m_s;
  PurchaseState& m_state;
  PurchaseHooks m_hooks;
  std::vector<TPackage> m_packages;
  std::unique_ptr<Timer> m_timer;
  bool m_paying = false;
  bool m_closeAsked = false;
  bool m_closedOnce = false;
};

}  // namespace varonel
