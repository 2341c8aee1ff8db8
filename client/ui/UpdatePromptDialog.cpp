#include "client/ui/UpdatePromptDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace varonel {

UpdatePromptDialog::UpdatePromptDialog(const std::string& caption, const std::string& text, QWidget* parent)
    : QDialog(parent) {
  setObjectName("TForm6");
  setWindowTitle(QString::fromStdString(caption));
  setStyleSheet("QDialog{background:#353b4a;} QLabel{color:#ffffff;}");
  auto* root = new QVBoxLayout(this);
  auto* label = new QLabel(QString::fromStdString(text), this);
  label->setObjectName("versionlabel");
  root->addWidget(label);
  auto* row = new QHBoxLayout;
  auto* now = new QPushButton(QString::fromUtf8("立即下载"), this);
  now->setObjectName("downloadnow");
  auto* later = new QPushButton(QString::fromUtf8("下次再说"), this);
  later->setObjectName("later");
  row->addStretch();
  row->addWidget(now);
  row->addWidget(later);
  root->addLayout(row);
  connect(now, &QPushButton::clicked, this, [this] {
    m_choice = UpdateChoice::DownloadNow;
    accept();
  });
  connect(later, &QPushButton::clicked, this, [this] { reject(); });
}

}  // namespace varonel
