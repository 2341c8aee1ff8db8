#include "client/ui/SpeedTestDialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace varonel {

SpeedTestDialog::SpeedTestDialog(LatencyTester& tester, QWidget* parent) : QDialog(parent), m_tester(tester) {
  setObjectName("TForm1");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setFixedSize(254, 205);
  auto* root = new QVBoxLayout(this);
  m_list = Make<QListWidget>(this, "list");
  retry = Make<QPushButton>(this, "retry");
  root->addWidget(m_list);
  root->addWidget(retry.widget);
  On(this, retry.widget, &QPushButton::clicked, [this] {
    m_tester.speedTest.list.clear();
    render();
    m_tester.ShowSpeedTestWindow();
  });
}

void SpeedTestDialog::render() {
  const SpeedTestView& v = m_tester.speedTest;
  if (m_title.changed(v.caption)) setWindowTitle(Q(v.caption));
  retry.show(v.retry);
  if (m_lines.changed(v.list)) {
    m_list->clear();
    for (const auto& line : v.list)
      m_list->addItem(Q(line));
  }
}

}  // namespace varonel
