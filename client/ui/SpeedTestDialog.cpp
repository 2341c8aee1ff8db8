#include "client/ui/SpeedTestDialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace varonel {

SpeedTestDialog::SpeedTestDialog(LatencyTester& tester, QWidget* parent) : QDialog(parent), m_tester(tester) {
  setObjectName("TForm1");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setFixedSize(254, 205);
  auto* root = new QVBoxLayout(this);
  m_list = new QListWidget(this);
  m_retry = new QPushButton(this);
  root->addWidget(m_list);
  root->addWidget(m_retry);
  connect(m_retry, &QPushButton::clicked, this, [this] {
    m_tester.speedTest.list.clear();
    render();
    m_tester.ShowSpeedTestWindow();
    render();
  });
  auto* refresh = new QTimer(this);
  connect(refresh, &QTimer::timeout, this, [this] { render(); });
  refresh->start(200);
}

void SpeedTestDialog::render() {
  const SpeedTestView& v = m_tester.speedTest;
  setWindowTitle(QString::fromStdString(v.caption));
  m_retry->setText(QString::fromStdString(v.retry.caption));
  if (m_list->count() != static_cast<int>(v.list.size())) {
    m_list->clear();
    for (const auto& line : v.list)
      m_list->addItem(QString::fromStdString(line));
  }
}

}  // namespace varonel
