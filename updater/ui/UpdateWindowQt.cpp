#include "updater/ui/UpdateWindowQt.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <iostream>

#include "client/api/CurlHttpClient.h"
#include "client/ui/QtEventLoop.h"
#include "updater/ClientShell.h"

namespace varonel {
namespace {

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

QLabel* label(QWidget* parent, const char* name, const QRect& geometry) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setGeometry(geometry);
  return l;
}

}  // namespace

UpdateWindowQt::UpdateWindowQt(UpdateMain& logic)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_logic(logic) {
  setObjectName("Tupdatemain");
  setFixedSize(476, 270);
  setStyleSheet(
      "#Tupdatemain{background:#353b4a;} QLabel{color:#ffffff;} #caption{color:#9aa3b5;}"
      "#titlelabel{font-size:15px;font-weight:bold;} #panel{background:#2b303c;border:none;}"
      "QPushButton{color:#ffffff;background:#2f7de1;border:none;border-radius:3px;padding:4px 12px;}"
      "QPushButton:disabled{background:#5b6272;} #cancelupdate{background:#4a5163;}");
  m_caption = label(this, "caption", QRect(16, 8, 444, 20));
  m_titlelabel = label(this, "titlelabel", QRect(16, 30, 444, 26));
  auto* panel = new QFrame(this);
  panel->setObjectName("panel");
  panel->setGeometry(16, 60, 444, 112);
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(8, 6, 8, 6);
  m_contentlabel = label(panel, "contentlabel", QRect());
  m_contentlabel->setWordWrap(true);
  m_contentlabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  panelLayout->addWidget(m_contentlabel);
  m_progressLabel1 = label(this, "ProgressLabel1", QRect(16, 178, 444, 20));
  m_progressBar1 = new QProgressBar(this);
  m_progressBar1->setObjectName("ProgressBar1");
  m_progressBar1->setGeometry(16, 200, 444, 12);
  m_progressBar1->setTextVisible(false);
  m_progressBar1->setRange(0, 1000);
  m_startupdate = new QPushButton(this);
  m_startupdate->setObjectName("startupdate");
  m_startupdate->setGeometry(252, 226, 100, 30);
  m_cancelupdate = new QPushButton(this);
  m_cancelupdate->setObjectName("cancelupdate");
  m_cancelupdate->setGeometry(360, 226, 100, 30);
  connect(m_startupdate, &QPushButton::clicked, this, [this] { m_logic.startupdateClick(); });
  connect(m_cancelupdate, &QPushButton::clicked, this, [this] { m_logic.cancelupdateClick(); });
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
  render();
}

void UpdateWindowQt::render() {
  const UpdateView& v = m_logic.view;
  setWindowTitle(q(v.caption));
  m_caption->setText(q(v.caption));
  m_titlelabel->setText(q(v.titlelabel.text));
  m_titlelabel->setVisible(v.titlelabel.visible);
  // The notes use Windows line breaks.
  QString notes = q(v.contentlabel.text);
  notes.replace("\r\n", "\n");
  m_contentlabel->setText(notes);
  m_progressLabel1->setText(q(v.ProgressLabel1.text));
  m_progressLabel1->setVisible(v.ProgressLabel1.visible);
  const UpdateProgressBar& bar = v.ProgressBar1;
  m_progressBar1->setValue(
      bar.max > 0 ? static_cast<int>(std::min<std::int64_t>(bar.position, bar.max) * 1000 / bar.max) : 0);
  m_progressBar1->setVisible(bar.visible);
  m_startupdate->setText(q(v.startupdate.caption));
  m_startupdate->setVisible(v.startupdate.visible);
  m_startupdate->setEnabled(v.startupdate.enabled);
  m_cancelupdate->setText(q(v.cancelupdate.caption));
  m_cancelupdate->setVisible(v.cancelupdate.visible);
  m_cancelupdate->setEnabled(v.cancelupdate.enabled);
}

void UpdateWindowQt::mousePressEvent(QMouseEvent* event) {
  // The compositor moves the window (the only way that works under Wayland too).
  if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
  QWidget::mousePressEvent(event);
}

void UpdateWindowQt::resizeEvent(QResizeEvent* event) {
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 2.5, 2.5);  // corners of a 5 x 5 ellipse
  setMask(QRegion(path.toFillPolygon().toPolygon()));
  QWidget::resizeEvent(event);
}

void UpdateWindowQt::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && m_logic.stage() != UpdateMain::Stage::Downloading) {
    m_logic.close(1);
    return;
  }
  QWidget::keyPressEvent(event);
}

int RunUpdateWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  ClientShell shell;
  ProgramFolder folder(shell.programFolder());
  QtEventLoop loop;
  CurlHttpClient http;
  int code = 1;
  {
    ThreadTaskRunner workers;
    UpdateWindowQt* window = nullptr;
    UpdateMain logic(UpdaterParts{loop, workers, http, folder, shell, HostConfig::builtIn(),
                                  [&code](int c) {
                                    code = c;
                                    QCoreApplication::exit(c);
                                  },
                                  [&window] {
                                    if (window) window->render();
                                  },
                                  [](const std::string& line) { std::cerr << line << std::endl; }});
    logic.FormCreate();
    UpdateWindowQt w(logic);
    window = &w;
    w.show();
    logic.FormShow();
    if (!logic.ended()) app.exec();
    window = nullptr;
    http.shutdown();
  }
  return code;
}

}  // namespace varonel
