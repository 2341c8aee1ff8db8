#pragma once

#include <QDialog>

#include "client/lines/window/LatencyTester.h"
#include "client/ui/ViewBinding.h"

class QListWidget;

namespace varonel {

// The speed-test window `TForm1` (not modal, always on top); the main window renders it with its own refresh, so
// the echoes' lines appear as they come. See ViewBinding.h for the pattern.
class SpeedTestDialog : public QDialog {
 public:
  SpeedTestDialog(LatencyTester& tester, QWidget* parent = nullptr);
  void render();

 private:
  LatencyTester& m_tester;
  QListWidget* m_list;
  ButtonBinding retry;
  Shown<std::string> m_title;
  Shown<std::vector<std::string>> m_lines;
};

}  // namespace varonel
