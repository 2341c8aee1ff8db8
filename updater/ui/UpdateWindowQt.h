#pragma once

#include <QWidget>

#include "updater/UpdateMain.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace varonel {

// The updater window `Tupdatemain`: borderless, 476 x 270, rounded corners, dragged by any point of its surface.
// It renders the logic's view after every change and forwards the two buttons.
class UpdateWindowQt : public QWidget {
 public:
  explicit UpdateWindowQt(UpdateMain& logic);
  void render();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Escape closes a window left without buttons (a forced update that cannot run), except while files download.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  UpdateMain& m_logic;
  QLabel* m_caption;
  QLabel* m_titlelabel;
  QLabel* m_contentlabel;
  QLabel* m_progressLabel1;
  QProgressBar* m_progressBar1;
  QPushButton* m_startupdate;
  QPushButton* m_cancelupdate;
};

// The program with its window; returns the exit code.
int RunUpdateWindow(int argc, char** argv);

}  // namespace varonel
