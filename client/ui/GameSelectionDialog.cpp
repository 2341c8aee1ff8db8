#include "client/ui/GameSelectionDialog.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "client/ui/BrowserWidget.h"
#include "client/ui/ViewBinding.h"

namespace varonel {

GameSelectionDialog::GameSelectionDialog(GameSelection& logic, QWidget* parent) : QDialog(parent), m_logic(logic) {
  setObjectName("TForm5");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setFixedSize(526, 368);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_tabs = Make<QTabWidget>(this, "sPageControl1");
  layout->addWidget(m_tabs);
  m_wb1 = Make<BrowserWidget>(m_tabs, "wb1");
  m_wb2 = Make<BrowserWidget>(m_tabs, "wb2");
  auto* other = new QWidget(m_tabs);
  auto* otherLayout = new QVBoxLayout(other);
  m_text = Make<QLabel>(other, "otherText");
  m_text->setWordWrap(true);
  m_other = Make<QPushButton>(other, "sBitBtn1");
  otherLayout->addWidget(m_text);
  otherLayout->addWidget(m_other);
  otherLayout->addStretch();
  m_tabs->addTab(m_wb1, "");
  m_tabs->addTab(m_wb2, "");
  m_tabs->addTab(other, "");
  // The mouse over the first tab gives its browser the focus.
  m_tabs->tabBar()->setMouseTracking(true);
  m_tabs->tabBar()->installEventFilter(this);
  // A choice may come as a finished load or as a change of the address within the page; the logic acts once.
  for (BrowserWidget* wb : {m_wb1, m_wb2}) {
    wb->onLoadFinished = [this](const std::string& url, bool) { navigated(url); };
    wb->onUrlChanged = [this](const std::string& url) { navigated(url); };
  }
  On(this, m_other, &QPushButton::clicked, [this] { m_logic.sBitBtn1Click(); });
}

void GameSelectionDialog::showEvent(QShowEvent* e) {
  m_logic.FormShow();
  render();
  QDialog::showEvent(e);
}

bool GameSelectionDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_tabs->tabBar() && event->type() == QEvent::MouseMove &&
      m_tabs->tabBar()->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint()) == 0)
    m_wb1->setFocus();
  return QDialog::eventFilter(watched, event);
}

void GameSelectionDialog::navigated(const std::string& url) {
  m_logic.NavigationComplete(url);
  render();
}

void GameSelectionDialog::render() {
  const GameSelectionView& v = m_logic.view;
  setWindowTitle(Q(v.caption));
  m_tabs->setTabText(0, Q(v.hotTab));
  m_tabs->setTabText(1, Q(v.listTab));
  m_tabs->setTabText(2, Q(v.otherTab));
  m_text->setText(Q(v.otherText));
  m_other->setText(Q(v.sBitBtn1));
  if (v.wb1.navigations != m_wb1Navigations) {
    m_wb1Navigations = v.wb1.navigations;
    m_wb1->navigate(v.wb1.url);
  }
  if (v.wb2.navigations != m_wb2Navigations) {
    m_wb2Navigations = v.wb2.navigations;
    m_wb2->navigate(v.wb2.url);
  }
  if (v.closed && isVisible()) accept();
}

}  // namespace varonel
