#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QWebEngineProfile;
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
  // Told of every finished load of the page (its address, whether it loaded) and of every change of the address,
  // a change within the page included.
  std::function<void(const std::string& url, bool ok)> onLoadFinished;
  std::function<void(const std::string& url)> onUrlChanged;
  // Reads the value of the element with that id from the page; the answer comes later, nothing when it could not
  // be read.
  void readElementValue(const std::string& id, std::function<void(std::optional<std::string>)> answer);
  // The version of the browser the web engine carries (Chromium's), "" without one.
  static std::string engineVersion();
  // The one web engine profile of every page the client shows.
  static QWebEngineProfile* profile();
  // Cleans that profile: the session's cookies and every other cookie, and the cache. Nothing of the user's own
  // browser or folders is touched.
  static void clearTraces();

 private:
  QWebEngineView* view();

  std::string m_url;
  QWebEngineView* m_web = nullptr;
  QLabel* m_label = nullptr;
};

}  // namespace varonel
