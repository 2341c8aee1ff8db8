#include "client/ui/MainWindowQt.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "client/lines/window/LatencyTester.h"
#include "client/lines/window/LinesWindow.h"
#include "client/pages/MainActions.h"
#include "client/ui/BrowserWidget.h"
#include "client/ui/Colors.h"
#include "client/ui/SpeedTestDialog.h"
#include "client/vpn/ConnectionController.h"

namespace varonel {

namespace {
const std::string& CaptionOf(const MainView& v, const std::string& control) {
  static const std::string none;
  auto it = v.captions.find(control);
  return it != v.captions.end() ? it->second : none;
}
}  // namespace

MainWindowQt::MainWindowQt(MainWindow& logic, LinesWindow* lines, LatencyTester* latency,
                           ConnectionController* connection)
    : m_logic(logic), m_lines(lines), m_latency(latency), m_connection(connection) {
  setObjectName("Tfrmmain");
  setStyleSheet(
      "QMainWindow,QWidget#central{background:#23272f;} "
      "QWidget#central QLabel,QWidget#central QCheckBox{color:#ffffff;} "
      "QFrame[step=\"true\"]{background:#353b4a;border-radius:4px;} "
      "QWidget#central QPushButton{background:#3d8af7;color:#ffffff;border:0;padding:6px 14px;} "
      "QWidget#central QPushButton:checked{background:#2ba2de;font-weight:bold;} "
      "QWidget#central QPushButton:disabled{background:#555b6a;}");
  auto* central = Make<QWidget>(this, "central");
  setCentralWidget(central);
  auto* root = new QVBoxLayout(central);
  web1 = Make<BrowserWidget>(central, "web1");
  web1->setFixedHeight(90);
  root->addWidget(web1);
  auto* body = new QHBoxLayout;
  root->addLayout(body, 1);

  // account column
  auto* account = new QVBoxLayout;
  for (auto [b, name] : {std::pair{&usernamelabel, "usernamelabel"},
                         {&usertimelabel, "usertimelabel"},
                         {&userrzlabel, "userrzlabel"},
                         {&versioninfolabel, "versioninfolabel"},
                         {&localiplabel, "localiplabel"}}) {
    *b = Make<QLabel>(central, name);
    account->addWidget(b->widget);
  }
  userrzlabel->installEventFilter(this);
  for (auto [b, name] :
       {std::pair{&userinfobtn, "userinfobtn"}, {&reckonlogbtn, "reckonlogbtn"}, {&buybtn, "buybtn"}}) {
    *b = Make<QPushButton>(central, name);
    account->addWidget(b->widget);
  }
  for (int i = 0; i < 4; ++i) {
    leftbtns[i] = Make<QPushButton>(central, QString("leftbtn%1").arg(i + 1));
    account->addWidget(leftbtns[i].widget);
  }
  account->addStretch();
  body->addLayout(account);
  body->addWidget(buildSteps(central), 1);
  web2 = Make<BrowserWidget>(central, "web2");
  web2->setMinimumWidth(320);
  body->addWidget(web2, 1);
  buildMenus();

  On(this, aichose.widget, &QCheckBox::clicked, [this](bool on) { m_logic.view.aichose.checked = on; });
  if (m_connection) {
    On(this, btn_conn.widget, &QPushButton::clicked, [this] { m_connection->btn_connClick(); });
    On(this, btn_disconn.widget, &QPushButton::clicked, [this] { m_connection->btn_disconnClick(); });
    On(this, rb_pptp.widget, &QCheckBox::clicked, [this] { m_connection->rb_pptpClick(); });
    On(this, rb_lp2p.widget, &QCheckBox::clicked, [this] { m_connection->rb_lp2pClick(); });
  }

  // Timers and workers change the view between events: keep the screen in step.
  auto* refresh = new QTimer(this);
  connect(refresh, &QTimer::timeout, this, [this] { render(); });
  refresh->start(100);
  resize(980, 640);
  m_minimized.note(false);
  m_toTray.note(false);
  m_web2Reloads.note(0);
  render();
}

void MainWindowQt::setActions(MainActions* actions) {
  if (!actions) return;
  MainActions& a = *actions;
  On(this, m_captioned["N3"].action, &QAction::triggered, [&a] { a.N3Click(); });
  for (const char* about : {"N1", "N8"})
    On(this, m_captioned[about].action, &QAction::triggered, [&a] { a.N8Click(); });
  On(this, m_captioned["N15"].action, &QAction::triggered, [&a] { a.settingsClick(); });
  On(this, N16.action, &QAction::triggered, [&a] { a.settingsClick(); });
  On(this, adset.widget, &QPushButton::clicked, [&a] { a.settingsClick(); });
  On(this, userinfobtn.widget, &QPushButton::clicked, [&a] { a.userinfobtnClick(); });
  On(this, reckonlogbtn.widget, &QPushButton::clicked, [&a] { a.reckonlogbtnClick(); });
  On(this, buybtn.widget, &QPushButton::clicked, [&a] { a.buybtnClick(); });
  for (int i = 0; i < 4; ++i)
    On(this, leftbtns[i].widget, &QPushButton::clicked, [&a, i] { a.leftbtnClick(i + 1); });
  On(this, manualchose.widget, &QPushButton::clicked, [&a] { a.manualchoseClick(); });
  On(this, rungame.widget, &QPushButton::clicked, [&a] { a.rungameClick(); });
}

bool MainWindowQt::eventFilter(QObject* watched, QEvent* event) {
  if (watched == userrzlabel.widget && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && onUserrzlabelClick) {
    onUserrzlabelClick();
    render();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

MainWindowQt::~MainWindowQt() {
  if (m_latency) m_latency->onShowSpeedTest = nullptr;
}

// The four step panels: the game, the lines, the connect buttons and mode, the status.
QWidget* MainWindowQt::buildSteps(QWidget* parent) {
  auto* steps = new QWidget(parent);
  auto* column = new QVBoxLayout(steps);
  column->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < 4; ++i) {
    QFrame* panel = panels[i] = Make<QFrame>(steps, QString("sPanel%1").arg(i + 1));
    panel->setProperty("step", true);
    auto* row = new QHBoxLayout(panel);
    numlabels[i] = Make<QLabel>(panel, QString("numlabel%1").arg(i + 1));
    row->addWidget(numlabels[i].widget);
    column->addWidget(panel);
  }
  auto* game = static_cast<QHBoxLayout*>(panels[0]->layout());
  txtlabel1 = Make<QLabel>(panels[0], "txtlabel1");
  gamefilepath = Make<QLineEdit>(panels[0], "gamefilepath");
  gamefilepath->setReadOnly(true);
  jiasulabel = Make<QLabel>(panels[0], "jiasulabel");
  game->addWidget(txtlabel1.widget);
  game->addWidget(gamefilepath.widget, 1);
  game->addWidget(jiasulabel.widget);
  manualchose = Make<QPushButton>(panels[0], "manualchose");
  rungame = Make<QPushButton>(panels[0], "rungame");
  rungame->setToolTip("");
  game->addWidget(manualchose.widget);
  game->addWidget(rungame.widget);
  rungamelabel = Make<QLabel>(steps, "rungamelabel");
  column->insertWidget(1, rungamelabel.widget);

  auto* lines = new QVBoxLayout;
  auto* head = new QHBoxLayout;
  txtlabel2 = Make<QLabel>(panels[1], "txtlabel2");
  aichose = Make<QCheckBox>(panels[1], "aichose");
  linelabel = Make<QLabel>(panels[1], "linelabel");
  head->addWidget(txtlabel2.widget);
  head->addWidget(aichose.widget);
  head->addWidget(linelabel.widget, 1);
  lines->addLayout(head);
  buildLines(panels[1], lines);
  static_cast<QHBoxLayout*>(panels[1]->layout())->addLayout(lines, 1);

  auto* buttons = static_cast<QHBoxLayout*>(panels[2]->layout());
  btn_conn = Make<QPushButton>(panels[2], "btn_conn");
  btn_disconn = Make<QPushButton>(panels[2], "btn_disconn");
  rb_pptp = Make<QCheckBox>(panels[2], "rb_pptp");
  rb_lp2p = Make<QCheckBox>(panels[2], "rb_lp2p");
  for (QWidget* w : {btn_conn.widget, btn_disconn.widget, rb_pptp.widget, rb_lp2p.widget})
    buttons->addWidget(w);
  buttons->addStretch();
  adset = Make<QPushButton>(panels[2], "adset");
  buttons->addWidget(adset.widget);

  auto* status = new QVBoxLayout;
  statuslabel = Make<QLabel>(panels[3], "statuslabel");
  datalabel = Make<QLabel>(panels[3], "datalabel");
  status->addWidget(statuslabel.widget);
  status->addWidget(datalabel.widget);
  static_cast<QHBoxLayout*>(panels[3]->layout())->addLayout(status, 1);
  column->addStretch();
  return steps;
}

void MainWindowQt::buildLines(QWidget* parent, QVBoxLayout* into) {
  auto* tools = new QHBoxLayout;
  linenametxt = Make<QLineEdit>(parent, "linenametxt");
  linenamesearch = Make<QPushButton>(parent, "linenamesearch");
  flushline = Make<QPushButton>(parent, "flushline");
  btn_speed = Make<QPushButton>(parent, "btn_speed");
  cesu = Make<QPushButton>(parent, "cesu");  // hidden; the line menu's "单个测速" does the same
  tools->addWidget(linenametxt.widget, 1);
  for (QWidget* w : {linenamesearch.widget, flushline.widget, btn_speed.widget, cesu.widget})
    tools->addWidget(w);
  into->addLayout(tools);
  auto* row = new QHBoxLayout;
  sb = Make<QWidget>(parent, "sb");
  m_barLayout = new QVBoxLayout(sb);
  m_barLayout->setContentsMargins(0, 0, 0, 0);
  row->addWidget(sb);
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
  row->addWidget(vt1, 1);
  into->addLayout(row, 1);

  auto* linemenu = Make<QMenu>(this, "linemenu");
  QAction* n17 = captioned(linemenu, "N17");
  QAction* n18 = captioned(linemenu, "N18");
  QAction* n19 = captioned(linemenu, "N19");
  connect(vt1, &QWidget::customContextMenuRequested, this,
          [this, linemenu](const QPoint& p) { linemenu->popup(vt1->viewport()->mapToGlobal(p)); });
  On(this, linenametxt.widget, &QLineEdit::textEdited,
     [this](const QString& t) { m_logic.view.linenametxt.text = t.toStdString(); });
  if (m_connection) On(this, n18, &QAction::triggered, [this] { m_connection->btn_connClick(); });
  if (m_latency) {
    On(this, btn_speed.widget, &QPushButton::clicked, [this] { m_latency->btn_speedClick(); });
    On(this, cesu.widget, &QPushButton::clicked, [this] { m_latency->ShowSpeedTestWindow(); });
    On(this, n17, &QAction::triggered, [this] { m_latency->ShowSpeedTestWindow(); });
    m_latency->onShowSpeedTest = [this] {
      if (!m_speedTest) m_speedTest = new SpeedTestDialog(*m_latency, this);
      m_speedTest->render();
      m_speedTest->show();
      m_speedTest->raise();
    };
  }
  if (!m_lines) return;
  On(this, vt1, &QTableWidget::cellClicked, [this](int r, int) { m_lines->rowClick(r, false); });
  On(this, vt1, &QTableWidget::cellDoubleClicked, [this](int r, int) { m_lines->rowClick(r, true); });
  On(this, vt1->horizontalHeader(), &QHeaderView::sectionClicked, [this](int c) { m_lines->headerClick(c); });
  On(this, linenametxt.widget, &QLineEdit::returnPressed, [this] { m_lines->keyPress("linenametxt", 13); });
  On(this, linenamesearch.widget, &QPushButton::clicked, [this] { m_lines->FilterLines(); });
  On(this, flushline.widget, &QPushButton::clicked, [this] { m_lines->flushlineClick(); });
  On(this, n19, &QAction::triggered, [this] { m_lines->copyLineName(); });
}

void MainWindowQt::buildMenus() {
  QMenu* users = menuBar()->addMenu("");
  m_captioned["N2"] = users->menuAction();
  for (const char* n : {"N11", "N3", "N4"})
    captioned(users, n);
  On(this, m_captioned["N11"].action, &QAction::triggered, [this] { m_logic.N11Click(); });
  On(this, m_captioned["N4"].action, &QAction::triggered, [this] { m_logic.N4Click(); });
  QMenu* help = menuBar()->addMenu("");
  m_captioned["H1"] = help->menuAction();
  for (const char* n : {"V1", "A1", "N12", "N13", "N1"})
    captioned(help, n);
  // The operator has no pages for these yet; they stay hidden until it does.
  for (const char* n : {"V1", "A1", "N12", "N13"})
    m_hidden.insert(n);
  QAction* refresh = menuBar()->addAction("");
  m_captioned["O1"] = refresh;
  if (m_lines) On(this, refresh, &QAction::triggered, [this] { m_lines->flushlineClick(); });
  m_captioned["N15"] = menuBar()->addAction("");
  // The hot key's line change, also where no global key can be grabbed (no X11).
  QAction* switchLine = menuBar()->addAction("一键换IP");
  switchLine->setObjectName("switchline");
  connect(switchLine, &QAction::triggered, this, [this] {
    if (onSwitchLine) onSwitchLine();
    render();
  });

  auto* trayMenu = new QMenu(this);
  QAction* n9 = captioned(trayMenu, "N9");
  N16 = trayMenu->addAction("");
  captioned(trayMenu, "N8");
  QAction* quit = captioned(trayMenu, "N7");
  m_tray = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_ComputerIcon), this);
  m_tray->setContextMenu(trayMenu);
  connect(n9, &QAction::triggered, this, [this] {
    m_logic.view.hiddenToTray = false;
    m_logic.view.minimized = false;
    render();
    show();
    raise();
    activateWindow();
  });
  On(this, quit, &QAction::triggered, [this] { m_logic.N7Click(); });
}

QAction* MainWindowQt::captioned(QMenu* menu, const char* name) {
  QAction* a = menu->addAction("");
  a->setObjectName(name);
  m_captioned[name] = a;
  return a;
}

void MainWindowQt::render() {
  const MainView& v = m_logic.view;
  if (m_title.changed(v.caption)) setWindowTitle(Q(v.caption));
  usernamelabel.show(v.usernamelabel);
  usertimelabel.show(v.usertimelabel);
  versioninfolabel.show(v.versioninfolabel);
  localiplabel.show(v.localiplabel);
  userrzlabel.show(v.userrzlabel);
  const Button* left[4] = {&v.leftbtn1, &v.leftbtn2, &v.leftbtn3, &v.leftbtn4};
  for (int i = 0; i < 4; ++i) {
    Button shown = *left[i];
    shown.visible = shown.visible && !shown.caption.empty();
    leftbtns[i].show(shown);
  }
  const Label* nums[4] = {&v.numlabel1, &v.numlabel2, &v.numlabel3, &v.numlabel4};
  const Panel* steps[4] = {&v.sPanel1, &v.sPanel2, &v.sPanel3, &v.sPanel4};
  for (int i = 0; i < 4; ++i) {
    numlabels[i].show(*nums[i]);
    if (m_panelColors[i].changed(steps[i]->color))
      panels[i]->setStyleSheet("QFrame#" + panels[i]->objectName() + "{background:" + CssColor(steps[i]->color) + ";}");
  }
  txtlabel1.show(v.txtlabel1);
  gamefilepath.show(v.gamefilepath);
  jiasulabel.show(v.jiasulabel);
  txtlabel2.show(v.txtlabel2);
  aichose.show(v.aichose);
  linelabel.show(v.linelabel);
  renderLines();
  btn_conn.show(v.btn_conn);
  btn_disconn.show(v.btn_disconn);
  rb_pptp.show(v.rb_pptp);
  rb_lp2p.show(v.rb_lp2p);
  statuslabel.show(v.statuslabel);
  datalabel.show(v.datalabel);
  if (m_web1Navigations.changed(v.web1.navigations)) web1->navigate(v.web1.url);
  if (m_web2Navigations.changed(v.web2.navigations)) web2->navigate(v.web2.url);
  if (m_web2Reloads.changed(v.web2.reloads)) web2->reload();
  userinfobtn.show(v.userinfobtn);
  reckonlogbtn.show(v.reckonlogbtn);
  buybtn.show(v.buybtn);
  manualchose.show(v.manualchose);
  rungame.show(v.rungame);
  rungamelabel.show(v.rungamelabel);
  adset.show(v.adset);
  for (auto& [name, action] : m_captioned) {
    action.show(CaptionOf(v, name));
    if (m_hidden.count(name)) action->setVisible(false);
  }
  N16.show(v.N16);
  if (m_trayHint.changed(v.trayHint)) m_tray->setToolTip(Q(v.trayHint));
  if (v.trayEnabled != m_tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable())
    m_tray->setVisible(v.trayEnabled);
  if (m_speedTest) m_speedTest->render();
  renderWindowState();
}

void MainWindowQt::renderLines() {
  const MainView& v = m_logic.view;
  linenametxt.show(v.linenametxt);
  linenamesearch.show(v.linenamesearch);
  flushline.show(v.flushline);
  btn_speed.show(v.btn_speed);
  cesu.show(v.cesu);
  if (m_barButtons.changed(v.sb.buttons)) {
    while (QLayoutItem* item = m_barLayout->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (std::size_t i = 0; i < v.sb.buttons.size(); ++i) {
      auto* b = new QPushButton(Q(v.sb.buttons[i]), sb);
      b->setCheckable(true);
      m_barLayout->addWidget(b);
      if (m_lines) On(this, b, &QPushButton::clicked, [this, i] { m_lines->ShowArea(static_cast<int>(i)); });
    }
    m_barLayout->addStretch();
  }
  // A click checks its button before the logic decides: compare with the buttons, not with the last render.
  for (int i = 0; i < m_barLayout->count(); ++i) {
    auto* b = qobject_cast<QPushButton*>(m_barLayout->itemAt(i)->widget());
    if (b && b->isChecked() != (i == v.sb.shownItem)) b->setChecked(i == v.sb.shownItem);
  }
  if (m_barEnabled.changed(v.sb.enabled)) sb->setEnabled(v.sb.enabled);
  if (m_tableEnabled.changed(v.vt1.enabled)) vt1->setEnabled(v.vt1.enabled);
  for (int c = 0; c < 3; ++c) {
    const std::string& title = CaptionOf(v, "vt1.column" + std::to_string(c));
    if (m_headers[c].changed(title)) vt1->setHorizontalHeaderItem(c, new QTableWidgetItem(Q(title)));
  }
  std::string rows;
  for (const auto& r : v.vt1.rows)
    rows += r.name + '\x1f' + r.delay + '\x1f' + r.onlinerate + '\x1e';
  rows += std::to_string(v.vt1.focusedRow) + "/" + std::to_string(v.vt1.topRow);
  if (!m_tableRows.changed(rows)) return;
  vt1->setRowCount(static_cast<int>(v.vt1.rows.size()));
  for (std::size_t r = 0; r < v.vt1.rows.size(); ++r) {
    const ps& row = v.vt1.rows[r];
    const std::string cells[3] = {row.name, row.delay, row.onlinerate};
    for (int c = 0; c < 3; ++c)
      vt1->setItem(static_cast<int>(r), c, new QTableWidgetItem(Q(cells[c])));
  }
  if (v.vt1.focusedRow >= 0) {
    vt1->selectRow(v.vt1.focusedRow);
  } else {
    vt1->clearSelection();
  }
  if (!v.vt1.rows.empty()) vt1->scrollToItem(vt1->item(v.vt1.topRow, 0), QAbstractItemView::PositionAtTop);
}

// The logic asks for a minimised or a hidden window by setting `minimized` and `hiddenToTray`; the window acts on a
// change only. The user and the window manager change the window too: changeEvent reports that back into the view.
void MainWindowQt::renderWindowState() {
  const MainView& v = m_logic.view;
  const bool toTray = v.hiddenToTray && QSystemTrayIcon::isSystemTrayAvailable();
  const bool trayChanged = m_toTray.changed(toTray);
  if (m_minimized.changed(v.minimized) && !toTray) {
    if (v.minimized) {
      showMinimized();
    } else {
      showNormal();
    }
  }
  if (trayChanged) setVisible(!toTray);  // the tray menu's "显示主界面" brings it back
}

void MainWindowQt::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() != QEvent::WindowStateChange) return;
  m_logic.view.minimized = isMinimized();
  m_minimized.note(m_logic.view.minimized);
}

void MainWindowQt::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // A window restored from the taskbar gets a spontaneous show event; it was never hidden.
  if (e->spontaneous()) return;
  m_logic.FormShow();
  render();
}

void MainWindowQt::hideEvent(QHideEvent* e) {
  QMainWindow::hideEvent(e);
  if (!e->spontaneous()) m_logic.view.visible = false;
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
