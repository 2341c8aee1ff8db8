#include "client/ui/ViewBinding.h"

#include "client/ui/Colors.h"

namespace varonel {

void LabelBinding::show(const Label& s) {
  if (m_text.changed(s.text)) widget->setText(Q(s.text));
  if (m_visible.changed(s.visible)) widget->setVisible(s.visible);
  if (m_enabled.changed(s.enabled)) widget->setEnabled(s.enabled);
  if (m_style.changed({s.color, s.fontSize})) {
    widget->setStyleSheet("color:" + CssColor(s.color) + ";font-size:" + QString::number(s.fontSize + 3) + "pt;");
  }
  if (m_hand.changed(s.handCursor)) widget->setCursor(s.handCursor ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ButtonBinding::show(const Button& s) {
  if (m_caption.changed(s.caption)) widget->setText(Q(s.caption));
  if (m_visible.changed(s.visible)) widget->setVisible(s.visible);
  if (m_enabled.changed(s.enabled)) widget->setEnabled(s.enabled);
}

void CheckBinding::show(const CheckBox& s) {
  if (m_caption.changed(s.caption)) widget->setText(Q(s.caption));
  if (m_visible.changed(s.visible)) widget->setVisible(s.visible);
  if (m_enabled.changed(s.enabled)) widget->setEnabled(s.enabled);
  if (widget->isChecked() != s.checked) widget->setChecked(s.checked);
}

void EditBinding::show(const Edit& s) {
  if (widget->text().toStdString() != s.text) widget->setText(Q(s.text));
  if (m_visible.changed(s.visible)) widget->setVisible(s.visible);
  if (m_enabled.changed(s.enabled)) widget->setEnabled(s.enabled);
}

void ActionBinding::show(const std::string& caption) {
  if (m_caption.changed(caption)) action->setText(Q(caption));
}

void ActionBinding::show(const MenuItem& s) {
  show(s.caption);
  if (m_visible.changed(s.visible)) action->setVisible(s.visible);
  if (m_enabled.changed(s.enabled)) action->setEnabled(s.enabled);
}

}  // namespace varonel
