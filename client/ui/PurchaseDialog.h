#pragma once

#include <QDialog>
#include <QImage>
#include <vector>

#include "client/purchase/PurchaseWindow.h"
#include "client/ui/ViewBinding.h"

class QComboBox;
class QTimer;

namespace varonel {

// The QR picture: one pixel per module (dark black, light white) scaled over the whole width x height picture;
// a white picture when there is no code.
QImage QrImage(const QrPicture& picture);

// The purchase window "充值续费": renders PurchaseView and hands the user's input to PurchaseWindow. The window
// cannot close while "现在支付" runs; a close asked for then happens when it ends.
class PurchaseDialog : public QDialog {
 public:
  PurchaseDialog(PurchaseWindow& logic, QWidget* parent = nullptr);
  void render();
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  PurchaseWindow& m_logic;
  bool m_loaded = false;
  LabelBinding usernamelabel, menustatuslabel, orderidlabel, paystatuslabel, orderstatuslabel, userservice,
      renewservice;
  QComboBox* ComboBoxPackages;
  CheckBinding myagree;
  ButtonBinding submitbtn;
  QLabel* ImageQRCode;
  QTimer* m_refresh;
  Shown<std::string> m_caption;
  Shown<std::vector<std::string>> m_items;
  Shown<int> m_itemIndex;
  Shown<std::vector<std::uint8_t>> m_qr;
};

// Opens a fresh purchase window modally and returns when it has closed; its closing runs hooks.accountRefresh.
// The desktop calls it for the main window's "充值续费" (when the service does not send the web recharge page) and
// when the connect procedure finds the account used up.
void ShowPurchaseDialog(Services& services, PurchaseState& state, PurchaseHooks hooks, QWidget* parent = nullptr);

}  // namespace varonel
