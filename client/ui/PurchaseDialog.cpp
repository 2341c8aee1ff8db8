#include "client/ui/PurchaseDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace varonel {

namespace {
const char* kSheet =
    "QDialog{background:#353b4a;} QLabel,QCheckBox{color:#ffffff;} "
    "QComboBox{background:#ffffff;color:#000000;}";
}  // namespace

QImage QrImage(const QrPicture& picture) {
  const QrMatrix& m = picture.modules;
  if (m.size == 0) {
    QImage blank(picture.width, picture.height, QImage::Format_RGB32);
    blank.fill(Qt::white);
    return blank;
  }
  QImage modules(m.size, m.size, QImage::Format_RGB32);
  for (int y = 0; y < m.size; ++y) {
    for (int x = 0; x < m.size; ++x)
      modules.setPixel(x, y, m.at(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  }
  // Sharp module edges: every pixel takes the colour of the module it falls in.
  return modules.scaled(picture.width, picture.height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

PurchaseDialog::PurchaseDialog(PurchaseWindow& logic, QWidget* parent) : QDialog(parent), m_logic(logic) {
  setObjectName("TreckonForm");
  setStyleSheet(kSheet);
  auto* root = new QVBoxLayout(this);
  usernamelabel = Make<QLabel>(this, "usernamelabel");
  root->addWidget(usernamelabel.widget);
  ComboBoxPackages = Make<QComboBox>(this, "ComboBoxPackages");
  root->addWidget(ComboBoxPackages);
  menustatuslabel = Make<QLabel>(this, "menustatuslabel");
  root->addWidget(menustatuslabel.widget);
  ImageQRCode = Make<QLabel>(this, "ImageQRCode");
  const PurchaseView& v = m_logic.view;
  ImageQRCode->setFixedSize(v.ImageQRCode.width, v.ImageQRCode.height);
  root->addWidget(ImageQRCode, 0, Qt::AlignHCenter);
  orderidlabel = Make<QLabel>(this, "orderidlabel");
  paystatuslabel = Make<QLabel>(this, "paystatuslabel");
  orderstatuslabel = Make<QLabel>(this, "orderstatuslabel");
  QFont bold = orderstatuslabel->font();
  bold.setBold(true);
  orderstatuslabel->setFont(bold);
  for (QLabel* l : {orderidlabel.widget, paystatuslabel.widget, orderstatuslabel.widget})
    root->addWidget(l);

  auto* agreeRow = new QHBoxLayout;
  myagree = Make<QCheckBox>(this, "myagree");
  userservice = Make<QLabel>(this, "userservice");
  renewservice = Make<QLabel>(this, "renewservice");
  agreeRow->addWidget(myagree.widget);
  agreeRow->addWidget(userservice.widget);
  agreeRow->addWidget(renewservice.widget);
  agreeRow->addStretch();
  root->addLayout(agreeRow);
  userservice->installEventFilter(this);
  renewservice->installEventFilter(this);

  submitbtn = Make<QPushButton>(this, "submitbtn");
  root->addWidget(submitbtn.widget);

  On(this, ComboBoxPackages, &QComboBox::activated, [this](int index) { m_logic.ComboBoxPackagesChange(index); });
  On(this, myagree.widget, &QCheckBox::clicked, [this] { m_logic.myagreeClick(); });
  On(this, submitbtn.widget, &QPushButton::clicked, [this] {
    m_logic.submitbtnClick();
    if (m_logic.view.closed) QDialog::done(QDialog::Accepted);
  });
  // The payment timer changes the view between events.
  m_refresh = new QTimer(this);
  m_refresh->setInterval(200);
  connect(m_refresh, &QTimer::timeout, this, [this] { render(); });
  m_refresh->start();
  render();
}

void PurchaseDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_loaded) return;
  m_loaded = true;
  // Loaded once the window is on the screen.
  QTimer::singleShot(0, this, [this] {
    m_logic.FormShow();
    render();
  });
}

void PurchaseDialog::done(int result) {
  // The title bar's close button and Escape come here too; "现在支付" still running keeps the window.
  if (!m_logic.FormCloseQuery()) return;
  QDialog::done(result);
}

bool PurchaseDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease &&
      (watched == userservice.widget || watched == renewservice.widget)) {
    if (watched == userservice.widget) {
      m_logic.userserviceClick();
    } else {
      m_logic.renewserviceClick();
    }
    render();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void PurchaseDialog::render() {
  const PurchaseView& v = m_logic.view;
  if (m_caption.changed(v.caption)) setWindowTitle(Q(v.caption));
  usernamelabel.show(v.usernamelabel);
  menustatuslabel.show(v.menustatuslabel);
  orderidlabel.show(v.orderidlabel);
  paystatuslabel.show(v.paystatuslabel);
  orderstatuslabel.show(v.orderstatuslabel);
  userservice.show(v.userservice);
  renewservice.show(v.renewservice);
  if (m_items.changed(v.ComboBoxPackages.items)) {
    ComboBoxPackages->clear();
    for (const auto& item : v.ComboBoxPackages.items)
      ComboBoxPackages->addItem(Q(item));
    m_itemIndex = {};
  }
  if (m_itemIndex.changed(v.ComboBoxPackages.itemIndex) ||
      ComboBoxPackages->currentIndex() != v.ComboBoxPackages.itemIndex) {
    ComboBoxPackages->setCurrentIndex(v.ComboBoxPackages.itemIndex);
    m_itemIndex.note(v.ComboBoxPackages.itemIndex);
  }
  myagree.show(v.myagree);
  submitbtn.show(v.submitbtn);
  if (m_qr.changed(v.ImageQRCode.modules.dark)) ImageQRCode->setPixmap(QPixmap::fromImage(QrImage(v.ImageQRCode)));
}

void ShowPurchaseDialog(Services& services, PurchaseState& state, PurchaseHooks hooks, QWidget* parent) {
  PurchaseWindow logic(services, state, std::move(hooks));
  {
    PurchaseDialog dialog(logic, parent);
    dialog.exec();
  }
  logic.FormClose();
}

}  // namespace varonel
