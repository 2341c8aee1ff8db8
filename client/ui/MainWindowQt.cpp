#include "client/ui/MainWindowQt.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "client/lines/window/LatencyTester.h"
#include "client/lines/window/LinesWindow.h"
#include "client/ui/BrowserWidget.h"
#include "client/ui/Colors.h"
#include "client/ui/SpeedTestDialog.h"
#include "client/vpn/VpnWindow.h"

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

MainWindowQt::MainWindowQt(MainWindow& logic, LinesWindow* lines, LatencyTester* latency, VpnWindow* vpn)
    : m_logic(logic), m_lines(lines), m_latency(latency), m_vpn(vpn) {
  setObjectName("Tfrmmain");
  setStyleSheet(
      "QMainWindow,QWidget#central{background:#23272f;} "
      "QWidget#central QLabel,QWidget#central QCheckBox{color:#ffffff;} "
      "QFrame[step=\"true\"]{background:#353b4a;border-radius:4px;} "
      "QWidget#central QPushButton{background:#3d8af7;color:#ffffff;border:0;padding:6px 14px;} "
      "QWidget#central QPushButton:checked{background:#2ba2de;font-weight:bold;} "
      "QWidget#central QPushButton:disabled{background:#555b6a;}");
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
      jiasulabel = named(panels[i], "jiasulabel");
      row->addWidget(jiasulabel);
    } else if (i == 1) {
      auto* col = new QVBoxLayout;
      auto* head = new QHBoxLayout;
      txtlabel2 = named(panels[i], "txtlabel2");
      head->addWidget(txtlabel2);
      aichose = new QCheckBox(panels[i]);
      aichose->setObjectName("aichose");
      head->addWidget(aichose);
      linelabel = named(panels[i], "linelabel");
      head->addWidget(linelabel, 1);
      col->addLayout(head);
      buildLines(panels[i], col);
      row->addLayout(col, 1);
    } else if (i == 2) {
      btn_conn = new QPushButton(panels[i]);
      btn_conn->setObjectName("btn_conn");
      btn_disconn = new QPushButton(panels[i]);
      btn_disconn->setObjectName("btn_disconn");
      row->addWidget(btn_conn);
      row->addWidget(btn_disconn);
      rb_pptp = new QCheckBox(panels[i]);
      rb_pptp->setObjectName("rb_pptp");
      rb_lp2p = new QCheckBox(panels[i]);
      rb_lp2p->setObjectName("rb_lp2p");
      row->addWidget(rb_pptp);
      row->addWidget(rb_lp2p);
      row->addStretch();
    } else {
      auto* col = new QVBoxLayout;
      statuslabel = named(panels[i], "statuslabel");
      col->addWidget(statuslabel);
      datalabel = named(panels[i], "datalabel");
      col->addWidget(datalabel);
      row->addLayout(col, 1);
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
  connect(m_actions["O1"], &QAction::triggered, this, [this] {
    if (m_lines) m_lines->flushlineClick();
    render();
  });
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
    m_logic.view.hiddenToTray = false;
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
  connect(btn_disconn, &QPushButton::clicked, this, [this] {
    if (m_vpn) m_vpn->btn_disconnClick();
    render();
  });
  connect(rb_pptp, &QCheckBox::clicked, this, [this] {
    if (m_vpn) m_vpn->rb_pptpClick();
    render();
  });
  connect(rb_lp2p, &QCheckBox::clicked, this, [this] {
    if (m_vpn) m_vpn->rb_lp2pClick();
    render();
  });

  // Timers and workers change the view between events: keep the screen in step.
  auto* refresh = new QTimer(this);
  connect(refresh, &QTimer::timeout, this, [this] { render(); });
  refresh->start(100);
  resize(980, 640);
  render();
}

void MainWindowQt::buildLines(QWidget* parent, QVBoxLayout* into) {
  auto* tools = new QHBoxLayout;
  linenametxt = new QLineEdit(parent);
  linenametxt->setObjectName("linenametxt");
  linenamesearch = new QPushButton(parent);
  linenamesearch->setObjectName("linenamesearch");
  flushline = new QPushButton(parent);
  flushline->setObjectName("flushline");
  btn_speed = new QPushButton(parent);
  btn_speed->setObjectName("btn_speed");
  tools->addWidget(linenametxt, 1);
  tools->addWidget(linenamesearch);
  tools->addWidget(flushline);
  tools->addWidget(btn_speed);
  into->addLayout(tools);
  auto* lines = new QHBoxLayout;
  m_bar = new QWidget(parent);
  m_bar->setObjectName("sb");
  m_barLayout = new QVBoxLayout(m_bar);
  m_barLayout->setContentsMargins(0, 0, 0, 0);
  lines->addWidget(m_bar);
  vt1 = new QTableWidget(0, 3, parent);
  vt1->setObjectName("vt1");
  vt1->verticalHeader()->hide();
  vt1->verticalHeader()->setDefaultSectionSize(20);
  vt1->horizontalHeader()->setFixedHeight(28);
  vt1->setColumnWidth(0, 150);
  vt1->setColumnWidth(2, 49);
  vt1->setSelectionBehavior(QAbstractItemView::SelectRows);
  vt1->setSelectionMode(QAbstractItemView::SingleSelection);
  vt1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  vt1->setContextMenuPolicy(Qt::CustomContextMenu);
  vt1->setStyleSheet(
      "QTableWidget{background:#353b4a;color:#ffffff;gridline-color:#353b4a;} "
      "QHeaderView::section{background:#292d38;color:#ffffff;} "
      "QTableWidget::item:selected{background:#2ba2de;color:#ffffff;font-weight:bold;}");
  lines->addWidget(vt1, 1);
  into->addLayout(lines, 1);
  if (!m_lines) return;
  connect(vt1, &QTableWidget::cellClicked, this, [this](int row, int) {
    m_lines->rowClick(row, false);
    render();
  });
  connect(vt1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    m_lines->rowClick(row, true);
    render();
  });
  connect(vt1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    m_lines->headerClick(column);
    render();
  });
  connect(linenametxt, &QLineEdit::textEdited, this,
          [this](const QString& t) { m_logic.view.linenametxt.text = t.toStdString(); });
  connect(linenametxt, &QLineEdit::returnPressed, this, [this] {
    m_lines->keyPress("linenametxt", 13);
    render();
  });
  connect(linenamesearch, &QPushButton::clicked, this, [this] {
    m_lines->FilterLines();
    render();
  });
  connect(flushline, &QPushButton::clicked, this, [this] {
    m_lines->flushlineClick();
    render();
  });
  auto* linemenu = new QMenu(this);
  linemenu->setObjectName("linemenu");
  QAction* n17 = action(linemenu, "N17");
  QAction* n18 = action(linemenu, "N18");
  QAction* n19 = action(linemenu, "N19");
  connect(n17, &QAction::triggered, this, [this] {
    if (m_latency) m_latency->ShowSpeedTestWindow();
    render();
  });
  connect(btn_speed, &QPushButton::clicked, this, [this] {
    if (m_latency) m_latency->btn_speedClick();
    render();
  });
  if (m_latency) {
    m_latency->onShowSpeedTest = [this] {
      if (!m_speedTest) m_speedTest = new SpeedTestDialog(*m_latency, this);
      m_speedTest->render();
      m_speedTest->show();
      m_speedTest->raise();
    };
  }
  connect(n18, &QAction::triggered, this, [this] {
    if (m_logic.hooks.connectClick) m_logic.hooks.connectClick();
    render();
  });
  connect(n19, &QAction::triggered, this, [this] { m_lines->copyLineName(); });
  connect(vt1, &QWidget::customContextMenuRequested, this,
          [this, linemenu](const QPoint& p) { linemenu->popup(vt1->viewport()->mapToGlobal(p)); });
}

void MainWindowQt::renderLines() {
  const MainView& v = m_logic.view;
  if (v.sb.buttons != m_barShown) {
    while (QLayoutItem* item = m_barLayout->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (std::size_t i = 0; i < v.sb.buttons.size(); ++i) {
      auto* b = new QPushButton(q(v.sb.buttons[i]), m_bar);
      b->setCheckable(true);
      m_barLayout->addWidget(b);
      connect(b, &QPushButton::clicked, this, [this, i] {
        if (m_lines) m_lines->ShowArea(static_cast<int>(i));
        render();
      });
    }
    m_barLayout->addStretch();
    m_barShown = v.sb.buttons;
  }
  for (int i = 0; i < m_barLayout->count(); ++i) {
    if (auto* b = qobject_cast<QPushButton*>(m_barLayout->itemAt(i)->widget())) b->setChecked(i == v.sb.shownItem);
  }
  m_bar->setEnabled(v.sb.enabled);
  std::string shown;
  for (const auto& r : v.vt1.rows)
    shown += r.name + '\x1f' + r.delay + '\x1f' + r.onlinerate + '\x1e';
  shown += std::to_string(v.vt1.focusedRow) + "/" + std::to_string(v.vt1.topRow);
  if (shown != m_tableShown) {
    m_tableShown = shown;
    vt1->setRowCount(static_cast<int>(v.vt1.rows.size()));
    for (std::size_t r = 0; r < v.vt1.rows.size(); ++r) {
      const ps& row = v.vt1.rows[r];
      const std::string cells[3] = {row.name, row.delay, row.onlinerate};
      for (int c = 0; c < 3; ++c)
        vt1->setItem(static_cast<int>(r), c, new QTableWidgetItem(q(cells[c])));
    }
    if (v.vt1.focusedRow >= 0) {
      vt1->selectRow(v.vt1.focusedRow);
    } else {
      vt1->clearSelection();
    }
    if (!v.vt1.rows.empty()) vt1->scrollToItem(vt1->item(v.vt1.topRow, 0), QAbstractItemView::PositionAtTop);
  }
  vt1->setEnabled(v.vt1.enabled);
  linenametxt->setEnabled(v.linenametxt.enabled);
  linenamesearch->setEnabled(v.linenamesearch.enabled);
  flushline->setEnabled(v.flushline.enabled);
  btn_speed->setEnabled(v.btn_speed.enabled);
  for (int c = 0; c < 3; ++c) {
    auto it = v.captions.find("vt1.column" + std::to_string(c));
    if (it != v.captions.end()) vt1->setHorizontalHeaderItem(c, new QTableWidgetItem(q(it->second)));
  }
  linenamesearch->setText(q(v.linenamesearch.caption));
  flushline->setText(q(v.flushline.caption));
  btn_speed->setText(q(v.btn_speed.caption));
  if (linenametxt->text().toStdString() != v.linenametxt.text) linenametxt->setText(q(v.linenametxt.text));
}

MainWindowQt::~MainWindowQt() {
  if (m_latency) m_latency->onShowSpeedTest = nullptr;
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
  label(datalabel, v.datalabel);
  label(jiasulabel, v.jiasulabel);
  for (auto [w, state, name] :
       {std::tuple{rb_pptp, &v.rb_pptp, "rb_pptp"}, std::tuple{rb_lp2p, &v.rb_lp2p, "rb_lp2p"}}) {
    auto it = v.captions.find(name);
    w->setText(it != v.captions.end() ? q(it->second) : q(state->caption));
    w->setChecked(state->checked);
    w->setEnabled(state->enabled);
  }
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
  renderLines();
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
  aichose->setEnabled(v.aichose.enabled);
  if (v.hiddenToTray && isVisible() && QSystemTrayIcon::isSystemTrayAvailable()) {
    hide();  // minimised to the tray: the tray menu's "显示主界面" brings it back
  } else if (v.minimized && !isMinimized()) {
    showMinimized();
  }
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
