#pragma once

#include <QWidget>
#include <string>

class QLabel;
class QWebEngineView;

namespace varonel {

// An embedded browser: a web engine view, or (with VARONEL_WEB=none, for machines without a web engine process
// such as the offscreen tests) a label that shows the address it was sent to.
class BrowserWidget : public QWidget {
 public:
  explicit BrowserWidget(QWidget* parent = nullptr);
  // Shows the address; an "about:" address that holds markup shows that markup.
  void navigate(const std::string& url);
  void reload();
  const std::string& url() const { return m_url; }
  // The version of the web engine, "" without one.
  static std::string engineVersion();

 private:
  std::string m_url;
  QWebEngineView* m_web = nullptr;
  QLabel* m_label = nullptr;
};

}  // namespace varonel
