#pragma once

#include <QDialog>
#include <vector>

#include "client/dialogs/SettingsDialog.h"
#include "client/ui/ViewBinding.h"

class QComboBox;
class QGroupBox;

namespace varonel {

class ClientRuntime;

// The settings window `TForm7` ("高级设置"): renders SettingsView and hands the user's input to SettingsDialog.
class SettingsDialogQt : public QDialog {
 public:
  SettingsDialogQt(SettingsDialog& logic, QWidget* parent = nullptr);
  void render();

 private:
  SettingsDialog& m_logic;
  QGroupBox *sGroupBox1, *sGroupBox2, *sGroupBox3, *sGroupBox4, *sGroupBox5;
  CheckBinding aclcheck, acldelcheck, shortcutkeycheck, shortcutdelcheck, redialcheck, stoplocalcheck, taskmincheck;
  EditBinding acltime, redialtime, dnsiptxt;
  QComboBox* shortcutname;
  LabelBinding sLabel1, sLabel2, sLabel3, sLabel4;
  std::vector<CheckBinding> dns;
  ButtonBinding sButton1, sButton2;
  Shown<std::string> m_caption;
};

// Opens the settings window for the runtime's client (a fresh one, which loads the settings), modally; its OK
// registers the hot key and restores the computer's DNS servers through the runtime. For N15, N16 and `adset`.
void ShowSettingsWindow(ClientRuntime& runtime, QWidget* parent);

}  // namespace varonel
