#pragma once

#include <QDialog>
#include <string>

#include "client/core/Windows.h"

namespace varonel {

// The update prompt: the two versions and the buttons "立即下载" and "下次再说".
class UpdatePromptDialog : public QDialog {
 public:
  UpdatePromptDialog(const std::string& caption, const std::string& text, QWidget* parent = nullptr);
  UpdateChoice choice() const { return m_choice; }

 private:
  UpdateChoice m_choice = UpdateChoice::Later;
};

}  // namespace varonel
