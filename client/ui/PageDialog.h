#pragma once

#include <QDialog>

#include "client/pages/PageWindows.h"

namespace varonel {

class BrowserWidget;

// A window of one operator page: 704 x 568, on top of the others, centred on its parent, the page filling it.
class PageDialog : public QDialog {
 public:
  PageDialog(const PagePlan& plan, QWidget* parent = nullptr);

 private:
  BrowserWidget* m_browser;
};

}  // namespace varonel
