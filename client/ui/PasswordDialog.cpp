#include "client/ui/PasswordDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace varonel {

PasswordDialog::PasswordDialog(PasswordChange& logic, QWidget* parent) : QDialog(parent), m_logic(logic) {
  setObjectName("TForm4");
  setStyleSheet(
      "QDialog{background:#353b4a;} QLabel{color:#ffffff;} "
      "QLineEdit{background:#ffffff;color:#000000;lineedit-password-character:42;}");
  auto* root = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  root->addLayout(grid);
  int row = 0;
  auto addRow = [&](LabelBinding& label, const char* labelName, EditBinding& edit, const char* editName) {
    label = Make<QLabel>(this, labelName);
    edit = Make<QLineEdit>(this, editName);
    grid->addWidget(label.widget, row, 0);
    grid->addWidget(edit.widget, row, 1);
    ++row;
  };
  addRow(UserIDLabel, "UserIDLabel", UserID, "UserID");
  addRow(UpasswordLabel, "UpasswordLabel", Upassword, "Upassword");
  addRow(Upassword1Label, "Upassword1Label", Upassword1, "Upassword1");
  addRow(Upassword2Label, "Upassword2Label", Upassword2, "Upassword2");
  for (QLineEdit* masked : {Upassword.widget, Upassword1.widget, Upassword2.widget})
    masked->setEchoMode(QLineEdit::Password);

  auto* buttons = new QHBoxLayout;
  sButton1 = Make<QPushButton>(this, "sButton1");
  sButton2 = Make<QPushButton>(this, "sButton2");
  buttons->addStretch();
  buttons->addWidget(sButton1.widget);
  buttons->addWidget(sButton2.widget);
  root->addLayout(buttons);

  PasswordChangeView& v = m_logic.view;
  const std::pair<QLineEdit*, std::string*> boxes[] = {{UserID.widget, &v.UserID.text},
                                                       {Upassword.widget, &v.Upassword.text},
                                                       {Upassword1.widget, &v.Upassword1.text},
                                                       {Upassword2.widget, &v.Upassword2.text}};
  for (auto [box, text] : boxes) {
    connect(box, &QLineEdit::textEdited, this, [text](const QString& t) { *text = t.toStdString(); });
  }
  On(this, sButton1.widget, &QPushButton::clicked, [this] {
    PasswordChangeView& view = m_logic.view;
    view.focus.clear();
    m_logic.sButton1Click();
    if (view.closed) accept();
    // A refused click names the box to correct.
    if (auto* box = view.focus.empty() ? nullptr : findChild<QLineEdit*>(Q(view.focus))) box->setFocus();
  });
  // "取消", the title bar's close button and Escape.
  connect(sButton2.widget, &QPushButton::clicked, this, &QDialog::reject);
  connect(this, &QDialog::rejected, this, [this] { m_logic.sButton2Click(); });
  render();
}

void PasswordDialog::render() {
  const PasswordChangeView& v = m_logic.view;
  if (m_caption.changed(v.caption)) setWindowTitle(Q(v.caption));
  UserIDLabel.show(v.UserIDLabel);
  UpasswordLabel.show(v.UpasswordLabel);
  Upassword1Label.show(v.Upassword1Label);
  Upassword2Label.show(v.Upassword2Label);
  UserID.show(v.UserID);
  Upassword.show(v.Upassword);
  Upassword1.show(v.Upassword1);
  Upassword2.show(v.Upassword2);
  sButton1.show(v.sButton1);
  sButton2.show(v.sButton2);
}

}  // namespace varonel
