#include "client/ui/BrowserWidget.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QtWebEngineCoreVersion>
#include <cstdlib>
#include <cstring>

namespace varonel {

namespace {
bool webEngineDisabled() {
  const char* v = std::getenv("VARONEL_WEB");
  return v && std::strcmp(v, "none") == 0;
}
}  // namespace

BrowserWidget::BrowserWidget(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (webEngineDisabled()) {
    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    m_label->setStyleSheet("color:#ffffff;background:#353b4a;");
    layout->addWidget(m_label);
  } else {
    m_web = new QWebEngineView(this);
    layout->addWidget(m_web);
  }
}

void BrowserWidget::navigate(const std::string& url) {
  m_url = url;
  if (m_label) {
    m_label->setText(QString::fromStdString(url));
    return;
  }
  if (url.rfind("about:", 0) == 0 && url.find('<') != std::string::npos) {
    m_web->setHtml(QString::fromStdString(url.substr(6)));
  } else {
    m_web->setUrl(QUrl(QString::fromStdString(url)));
  }
}

void BrowserWidget::reload() {
  if (m_web) m_web->reload();
}

std::string BrowserWidget::engineVersion() {
  if (webEngineDisabled()) return {};
  return QTWEBENGINECORE_VERSION_STR;
}

}  // namespace varonel
