#include "client/ui/PageDialog.h"

#include <QVBoxLayout>

#include "client/ui/BrowserWidget.h"
#include "client/ui/ViewBinding.h"

namespace varonel {

PageDialog::PageDialog(const PagePlan& plan, QWidget* parent) : QDialog(parent) {
  setObjectName(plan.form);
  setWindowTitle(Q(plan.caption));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setFixedSize(704, 568);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_browser = Make<BrowserWidget>(this, "web");
  layout->addWidget(m_browser);
  // An address that could not be built leaves the window blank.
  if (!plan.url.empty()) m_browser->navigate(plan.url);
}

}  // namespace varonel
