#include "client/ui/LoginDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "client/ui/BrowserWidget.h"
#include "client/ui/Colors.h"

namespace varonel {

namespace {
QString q(const std::string& s) {
  return QString::fromStdString(s);
}
}  // namespace

LoginDialog::LoginDialog(LoginWindow& logic, QWidget* parent) : QDialog(parent), m_logic(logic) {
  setObjectName("Tfrmlogin");
  setStyleSheet(
      "QDialog{background:#353b4a;} QLabel,QCheckBox,QGroupBox{color:#ffffff;} "
      "QLineEdit{background:#ffffff;color:#000000;}");
  auto* root = new QVBoxLayout(this);
  wb1 = new BrowserWidget(this);
  wb1->setObjectName("wb1");
  wb1->setFixedHeight(120);
  root->addWidget(wb1);

  sGroupBox1 = new QGroupBox(this);
  sGroupBox1->setObjectName("sGroupBox1");
  auto* grid = new QGridLayout(sGroupBox1);
  sLabel1 = new QLabel(this);
  sLabel2 = new QLabel(this);
  edt_user = new QLineEdit(this);
  edt_user->setObjectName("edt_user");
  edt_pass = new QLineEdit(this);
  edt_pass->setObjectName("edt_pass");
  edt_pass->setEchoMode(QLineEdit::Password);
  grid->addWidget(sLabel1, 0, 0);
  grid->addWidget(edt_user, 0, 1, 1, 3);
  grid->addWidget(sLabel2, 1, 0);
  grid->addWidget(edt_pass, 1, 1, 1, 3);
  chkpass = new QCheckBox(this);
  chkpass->setObjectName("chkpass");
  myagree = new QCheckBox(this);
  myagree->setObjectName("myagree");
  userservice = new QLabel(this);
  userservice->setObjectName("userservice");
  userprivacy = new QLabel(this);
  userprivacy->setObjectName("userprivacy");
  auto* agreeRow = new QHBoxLayout;
  agreeRow->addWidget(myagree);
  agreeRow->addWidget(userservice);
  agreeRow->addWidget(userprivacy);
  agreeRow->addStretch();
  grid->addWidget(chkpass, 2, 1);
  grid->addLayout(agreeRow, 3, 0, 1, 4);
  root->addWidget(sGroupBox1);

  Label3 = new QLabel(this);
  Label3->setObjectName("Label3");
  Label3->setWordWrap(true);
  root->addWidget(Label3);

  auto* buttons = new QHBoxLayout;
  sButton1 = new QPushButton(this);
  sButton1->setObjectName("sButton1");
  btn_login = new QPushButton(this);
  btn_login->setObjectName("btn_login");
  btn_login->setDefault(true);
  btn_exit = new QPushButton(this);
  btn_exit->setObjectName("btn_exit");
  buttons->addWidget(sButton1);
  buttons->addStretch();
  buttons->addWidget(btn_login);
  buttons->addWidget(btn_exit);
  root->addLayout(buttons);

  connect(edt_user, &QLineEdit::textEdited, this,
          [this](const QString& t) { m_logic.view.edt_user.text = t.toStdString(); });
  connect(edt_pass, &QLineEdit::textEdited, this,
          [this](const QString& t) { m_logic.view.edt_pass.text = t.toStdString(); });
  connect(chkpass, &QCheckBox::clicked, this, [this](bool on) { m_logic.view.chkpass.checked = on; });
  connect(myagree, &QCheckBox::pressed, this, [this] { m_logic.myagreePress(); });
  connect(myagree, &QCheckBox::clicked, this, [this] {
    m_logic.myagreeClick();
    render();
  });
  connect(btn_login, &QPushButton::clicked, this, [this] {
    m_logic.btn_loginClick();
    after();
  });
  connect(sButton1, &QPushButton::clicked, this, [this] {
    m_logic.sButton1Click();
    after();
  });
  connect(btn_exit, &QPushButton::clicked, this, [this] {
    m_logic.btn_exitClick();
    after();
  });
  m_logic.onStatusChanged = [this](const LoginView&) { render(); };
  render();
}

void LoginDialog::render() {
  const LoginView& v = m_logic.view;
  setWindowTitle(q(v.caption));
  if (wb1->url() != v.wb1.url) wb1->navigate(v.wb1.url);
  sGroupBox1->setTitle(q(v.sGroupBox1));
  sLabel1->setText(q(v.sLabel1.text));
  sLabel2->setText(q(v.sLabel2.text));
  if (edt_user->text().toStdString() != v.edt_user.text) edt_user->setText(q(v.edt_user.text));
  if (edt_pass->text().toStdString() != v.edt_pass.text) edt_pass->setText(q(v.edt_pass.text));
  chkpass->setText(q(v.chkpass.caption));
  chkpass->setChecked(v.chkpass.checked);
  myagree->setText(q(v.myagree.caption));
  myagree->setChecked(v.myagree.checked);
  for (auto [label, state] : {std::pair{userservice, &v.userservice}, std::pair{userprivacy, &v.userprivacy}}) {
    label->setText(q(state->text));
    label->setStyleSheet("color:" + CssColor(state->color) + ";");
  }
  Label3->setText(q(v.Label3.text));
  Label3->setVisible(v.Label3.visible);
  Label3->setStyleSheet("color:" + CssColor(v.Label3.color) + ";");
  sButton1->setText(q(v.sButton1.caption));
  btn_login->setText(q(v.btn_login.caption));
  btn_exit->setText(q(v.btn_exit.caption));
  if (v.focus == "edt_user") edt_user->setFocus();
  if (v.focus == "edt_pass") edt_pass->setFocus();
}

void LoginDialog::after() {
  render();
  if (m_logic.view.closed) done(QDialog::Accepted);
}

void LoginDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (m_shownOnce) return;
  m_shownOnce = true;
  QTimer::singleShot(0, this, [this] {
    m_logic.FormShow();
    render();
  });
}

void LoginDialog::closeEvent(QCloseEvent* e) {
  if (!m_logic.view.closed) m_logic.btn_exitClick();
  e->accept();
  QDialog::closeEvent(e);
}

void LoginDialog::reject() {
  if (!m_logic.view.closed) m_logic.btn_exitClick();
  QDialog::reject();
}

}  // namespace varonel
