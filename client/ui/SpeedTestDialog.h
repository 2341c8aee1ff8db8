#pragma once

#include <QDialog>

#include "client/lines/window/LatencyTester.h"

class QListWidget;
class QPushButton;

namespace varonel {

// The speed-test window `TForm1` (not modal, always on top).
class SpeedTestDialog : public QDialog {
 public:
  SpeedTestDialog(LatencyTester& tester, QWidget* parent = nullptr);
  void render();

 private:
  LatencyTester& m_tester;
  QListWidget* m_list;
  QPushButton* m_retry;
};

}  // namespace varonel
