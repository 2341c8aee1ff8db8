#include "client/ui/QtPrompts.h"

#include <QMessageBox>

namespace varonel {

void QtPrompts::message(const std::string& text, const std::string& caption, MessageIcon icon) {
  QMessageBox::Icon i = QMessageBox::NoIcon;
  switch (icon) {
    case MessageIcon::Information:
      i = QMessageBox::Information;
      break;
    case MessageIcon::Warning:
      i = QMessageBox::Warning;
      break;
    case MessageIcon::Error:
      i = QMessageBox::Critical;
      break;
    case MessageIcon::Question:
      i = QMessageBox::Question;
      break;
    case MessageIcon::None:
      break;
  }
  QMessageBox box(i, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok,
                  parent ? parent() : nullptr);
  box.exec();
}

bool QtPrompts::question(const std::string& text, const std::string& caption) {
  return QMessageBox::question(parent ? parent() : nullptr, QString::fromStdString(caption),
                               QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void QtPrompts::balloon(const std::string& title, const std::string& text) {
  if (showBalloon) showBalloon(title, text);
}

}  // namespace varonel
