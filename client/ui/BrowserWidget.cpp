#include "client/ui/BrowserWidget.h"

#include <qtwebenginecoreglobal.h>
#include <QLabel>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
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
  }
}

QWebEngineProfile* BrowserWidget::profile() {
  // One named profile that keeps its cookies and cache on disk for every page of the client; never destroyed, so no
  // page outlives it. Its cleaning is the line switch's.
  static QWebEngineProfile* shared = [] {
    auto* p = new QWebEngineProfile(QStringLiteral("varonel"));
    p->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    return p;
  }();
  return shared;
}

void BrowserWidget::clearTraces() {
  if (webEngineDisabled()) return;
  QWebEngineProfile* p = profile();
  p->cookieStore()->deleteSessionCookies();
  p->cookieStore()->deleteAllCookies();
  p->clearHttpCache();
}

// The web view is made when the first page is shown: a window that never shows a page costs no renderer.
QWebEngineView* BrowserWidget::view() {
  if (m_web || m_label) return m_web;
  m_web = new QWebEngineView(this);
  m_web->setPage(new QWebEnginePage(profile(), m_web));
  layout()->addWidget(m_web);
  connect(m_web, &QWebEngineView::loadFinished, this, [this](bool ok) {
    if (onLoadFinished) onLoadFinished(m_web->url().toString().toStdString(), ok);
  });
  connect(m_web, &QWebEngineView::urlChanged, this, [this](const QUrl& u) {
    if (onUrlChanged) onUrlChanged(u.toString().toStdString());
  });
  return m_web;
}

void BrowserWidget::navigate(const std::string& url) {
  m_url = url;
  if (m_label) {
    m_label->setText(QString::fromStdString(url));
    return;
  }
  QWebEngineView* web = view();
  if (url.rfind("about:", 0) == 0 && url.find('<') != std::string::npos) {
    web->setHtml(QString::fromStdString(url.substr(6)));
  } else {
    web->setUrl(QUrl(QString::fromStdString(url)));
  }
}

void BrowserWidget::reload() {
  if (m_web) m_web->reload();
}

void BrowserWidget::readElementValue(const std::string& id, std::function<void(std::optional<std::string>)> answer) {
  if (!m_web) {
    answer(std::nullopt);
    return;
  }
  // The id goes into the script as a JSON string, so no id can change the script.
  QString quoted = QString::fromStdString(id);
  quoted.replace("\\", "\\\\").replace("\"", "\\\"");
  const QString script = "(function(){var e=document.getElementById(\"" + quoted +
                         "\");if(!e)return null;return e.value!==undefined?String(e.value):e.textContent;})()";
  m_web->page()->runJavaScript(script, [answer = std::move(answer)](const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
      answer(std::nullopt);
    } else {
      answer(v.toString().toStdString());
    }
  });
}

std::string BrowserWidget::engineVersion() {
  if (webEngineDisabled()) return {};
  // The Chromium the pages run in (90 and up), not the toolkit's own version: the service picks its game page by
  // the browser's major version.
  return qWebEngineChromiumVersion();
}

}  // namespace varonel
