#include "client/ui/MainWindowQt.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include "client/ui/BrowserWidget.h"
#include "client/ui/Colors.h"

namespace varonel {

namespace {
QString q(const std::string& s) {
  return QString::fromStdString(s);
}

QLabel* named(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  return l;
}
}  // namespace

MainWindowQt::MainWindowQt(MainWindow& logic) : m_logic(logic) {
  setObjectName("Tfrmmain");
  setStyleSheet(
      "QMainWindow,QWidget#central{background:#23272f;} QLabel,QCheckBox{color:#ffffff;} "
      "QFrame[step=\"true\"]{background:#353b4a;border-radius:4px;} "
      "QPushButton{background:#3d8af7;color:#ffffff;border:0;padding:6px 14px;} "
      "QPushButton:disabled{background:#555b6a;}");
  auto* central = new QWidget(this);
  central->setObjectName("central");
  setCentralWidget(central);
  auto* root = new QVBoxLayout(central);

  web1 = new BrowserWidget(central);
  web1->setObjectName("web1");
  web1->setFixedHeight(90);
  root->addWidget(web1);

  auto* body = new QHBoxLayout;
  root->addLayout(body, 1);

  // account column
  auto* account = new QVBoxLayout;
  usernamelabel = named(central, "usernamelabel");
  usertimelabel = named(central, "usertimelabel");
  userrzlabel = named(central, "userrzlabel");
  versioninfolabel = named(central, "versioninfolabel");
  localiplabel = named(central, "localiplabel");
  for (QLabel* l : {usernamelabel, usertimelabel, userrzlabel, versioninfolabel, localiplabel})
    account->addWidget(l);
  for (int i = 0; i < 4; ++i) {
    leftbtns[i] = new QPushButton(central);
    leftbtns[i]->setObjectName(QString("leftbtn%1").arg(i + 1));
    account->addWidget(leftbtns[i]);
  }
  account->addStretch();
  body->addLayout(account);

  // steps column
  auto* steps = new QVBoxLayout;
  for (int i = 0; i < 4; ++i) {
    panels[i] = new QFrame(central);
    panels[i]->setObjectName(QString("sPanel%1").arg(i + 1));
    panels[i]->setProperty("step", true);
    auto* row = new QHBoxLayout(panels[i]);
    numlabels[i] = new QLabel(panels[i]);
    numlabels[i]->setObjectName(QString("numlabel%1").arg(i + 1));
    row->addWidget(numlabels[i]);
    if (i == 0) {
      txtlabel1 = named(panels[i], "txtlabel1");
      row->addWidget(txtlabel1);
      gamefilepath = new QLineEdit(panels[i]);
      gamefilepath->setObjectName("gamefilepath");
      gamefilepath->setReadOnly(true);
      row->addWidget(gamefilepath, 1);
    } else if (i == 1) {
      txtlabel2 = named(panels[i], "txtlabel2");
      row->addWidget(txtlabel2);
      aichose = new QCheckBox(panels[i]);
      aichose->setObjectName("aichose");
      row->addWidget(aichose);
      linelabel = named(panels[i], "linelabel");
      row->addWidget(linelabel, 1);
    } else if (i == 2) {
      btn_conn = new QPushButton(panels[i]);
      btn_conn->setObjectName("btn_conn");
      btn_disconn = new QPushButton(panels[i]);
      btn_disconn->setObjectName("btn_disconn");
      row->addWidget(btn_conn);
      row->addWidget(btn_disconn);
      row->addStretch();
    } else {
      statuslabel = named(panels[i], "statuslabel");
      row->addWidget(statuslabel, 1);
    }
    steps->addWidget(panels[i]);
  }
  steps->addStretch();
  body->addLayout(steps, 1);

  web2 = new BrowserWidget(central);
  web2->setObjectName("web2");
  web2->setMinimumWidth(320);
  body->addWidget(web2, 1);

  // menus
  QMenu* users = menuBar()->addMenu("");
  m_menus["N2"] = users;
  action(users, "N11");
  action(users, "N3");
  action(users, "N4");
  QMenu* help = menuBar()->addMenu("");
  m_menus["H1"] = help;
  for (const char* n : {"V1", "A1", "N12", "N13", "N1"})
    action(help, n);
  m_actions["O1"] = menuBar()->addAction("");
  m_actions["N15"] = menuBar()->addAction("");

  // tray
  auto* trayMenu = new QMenu(this);
  QAction* show = action(trayMenu, "N9");
  m_actions["N16"] = trayMenu->addAction("");
  action(trayMenu, "N8");
  QAction* quit = action(trayMenu, "N7");
  m_tray = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_ComputerIcon), this);
  m_tray->setContextMenu(trayMenu);

  connect(show, &QAction::triggered, this, [this] {
    m_logic.view.minimized = false;
    showNormal();
    activateWindow();
  });
  connect(quit, &QAction::triggered, this, [this] {
    m_logic.N7Click();
    render();
  });
  connect(btn_conn, &QPushButton::clicked, this, [this] {
    if (m_logic.hooks.connectClick) m_logic.hooks.connectClick();
    render();
  });
  connect(aichose, &QCheckBox::clicked, this, [this](bool on) { m_logic.view.aichose.checked = on; });

  // Timers and workers change the view between events: keep the screen in step.
  auto* refresh = new QTimer(this);
  connect(refresh, &QTimer::timeout, this, [this] { render(); });
  refresh->start(100);
  resize(980, 640);
  render();
}

QAction* MainWindowQt::action(QMenu* menu, const char* name) {
  QAction* a = menu->addAction("");
  a->setObjectName(name);
  m_actions[name] = a;
  return a;
}

void MainWindowQt::render() {
  const MainView& v = m_logic.view;
  setWindowTitle(q(v.caption));
  auto label = [](QLabel* w, const Label& s) {
    w->setText(q(s.text));
    w->setVisible(s.visible);
    QString css = "color:" + CssColor(s.color) + ";font-size:" + QString::number(s.fontSize + 3) + "pt;";
    w->setStyleSheet(css);
    w->setCursor(s.handCursor ? Qt::PointingHandCursor : Qt::ArrowCursor);
  };
  label(usernamelabel, v.usernamelabel);
  label(usertimelabel, v.usertimelabel);
  label(versioninfolabel, v.versioninfolabel);
  label(localiplabel, v.localiplabel);
  label(userrzlabel, v.userrzlabel);
  label(statuslabel, v.statuslabel);
  label(linelabel, v.linelabel);
  label(txtlabel1, v.txtlabel1);
  label(txtlabel2, v.txtlabel2);
  const Label* nums[4] = {&v.numlabel1, &v.numlabel2, &v.numlabel3, &v.numlabel4};
  const Panel* ps[4] = {&v.sPanel1, &v.sPanel2, &v.sPanel3, &v.sPanel4};
  for (int i = 0; i < 4; ++i) {
    label(numlabels[i], *nums[i]);
    panels[i]->setStyleSheet("QFrame#" + panels[i]->objectName() + "{background:" + CssColor(ps[i]->color) + ";}");
  }
  if (gamefilepath->text().toStdString() != v.gamefilepath.text) gamefilepath->setText(q(v.gamefilepath.text));
  aichose->setText(q(v.aichose.caption));
  aichose->setChecked(v.aichose.checked);
  const Button* left[4] = {&v.leftbtn1, &v.leftbtn2, &v.leftbtn3, &v.leftbtn4};
  for (int i = 0; i < 4; ++i) {
    leftbtns[i]->setText(q(left[i]->caption));
    leftbtns[i]->setVisible(left[i]->visible && !left[i]->caption.empty());
  }
  for (auto [w, s] : {std::pair{btn_conn, &v.btn_conn}, std::pair{btn_disconn, &v.btn_disconn}}) {
    w->setText(q(s->caption));
    w->setVisible(s->visible);
    w->setEnabled(s->enabled);
  }
  if (v.web1.navigations != m_web1Navigations) {
    m_web1Navigations = v.web1.navigations;
    web1->navigate(v.web1.url);
  }
  if (v.web2.navigations != m_web2Navigations) {
    m_web2Navigations = v.web2.navigations;
    web2->navigate(v.web2.url);
  }
  for (auto& [name, menu] : m_menus) {
    auto it = v.captions.find(name);
    if (it != v.captions.end()) menu->setTitle(q(it->second));
  }
  for (auto& [name, a] : m_actions) {
    auto it = v.captions.find(name);
    if (it != v.captions.end()) a->setText(q(it->second));
  }
  m_actions["N16"]->setText(q(v.N16.caption));
  m_actions["N16"]->setVisible(v.N16.visible);
  m_tray->setToolTip(q(v.trayHint));
  if (v.trayEnabled != m_tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable())
    m_tray->setVisible(v.trayEnabled);
  if (v.minimized && !isMinimized()) showMinimized();
}

void MainWindowQt::closeEvent(QCloseEvent* e) {
  m_logic.close();
  if (m_logic.ended()) {
    e->accept();
    return;
  }
  e->ignore();
  render();
}

void MainWindowQt::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    m_logic.FormKeyPress(13);
    render();
    return;
  }
  QMainWindow::keyPressEvent(e);
}

}  // namespace varonel
