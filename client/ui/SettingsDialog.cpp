#include "client/ui/SettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "client/wiring/ClientRuntime.h"

namespace varonel {

namespace {
const char* const kDnsNames[] = {"sRadioButton2", "sRadioButton3", "sRadioButton7",
                                 "sRadioButton4", "sRadioButton5", "sRadioButton6"};
}  // namespace

SettingsDialogQt::SettingsDialogQt(SettingsDialog& logic, QWidget* parent) : QDialog(parent), m_logic(logic) {
  setObjectName("TForm7");
  setStyleSheet(
      "QDialog{background:#353b4a;} QLabel,QCheckBox,QRadioButton,QGroupBox{color:#ffffff;} "
      "QLabel:disabled,QCheckBox:disabled,QGroupBox:disabled{color:#8a8f99;} "
      "QLineEdit{background:#ffffff;color:#000000;}");
  auto* root = new QVBoxLayout(this);
  auto group = [this, root](QGroupBox*& box, const char* name) {
    box = Make<QGroupBox>(this, name);
    root->addWidget(box);
    return new QGridLayout(box);
  };
  SettingsView& v = m_logic.view;

  // 自动换节点
  QGridLayout* g = group(sGroupBox1, "sGroupBox1");
  aclcheck = Make<QCheckBox>(sGroupBox1, "aclcheck");
  sLabel1 = Make<QLabel>(sGroupBox1, "sLabel1");
  acltime = Make<QLineEdit>(sGroupBox1, "acltime");
  sLabel2 = Make<QLabel>(sGroupBox1, "sLabel2");
  acldelcheck = Make<QCheckBox>(sGroupBox1, "acldelcheck");
  g->addWidget(aclcheck.widget, 0, 0);
  g->addWidget(sLabel1.widget, 0, 1);
  g->addWidget(acltime.widget, 0, 2);
  g->addWidget(sLabel2.widget, 0, 3);
  g->addWidget(acldelcheck.widget, 1, 0, 1, 4);

  // 手工换节点热键设置
  g = group(sGroupBox2, "sGroupBox2");
  shortcutkeycheck = Make<QCheckBox>(sGroupBox2, "shortcutkeycheck");
  shortcutname = Make<QComboBox>(sGroupBox2, "shortcutname");
  for (const auto& name : v.shortcutname.items)
    shortcutname->addItem(Q(name));
  shortcutdelcheck = Make<QCheckBox>(sGroupBox2, "shortcutdelcheck");
  g->addWidget(shortcutkeycheck.widget, 0, 0);
  g->addWidget(shortcutname, 0, 1);
  g->addWidget(shortcutdelcheck.widget, 1, 0, 1, 2);

  // 自动断线设定
  g = group(sGroupBox3, "sGroupBox3");
  redialcheck = Make<QCheckBox>(sGroupBox3, "redialcheck");
  sLabel3 = Make<QLabel>(sGroupBox3, "sLabel3");
  redialtime = Make<QLineEdit>(sGroupBox3, "redialtime");
  sLabel4 = Make<QLabel>(sGroupBox3, "sLabel4");
  stoplocalcheck = Make<QCheckBox>(sGroupBox3, "stoplocalcheck");
  stoplocalcheck->setToolTip(
      Q("说明：\n1. 断线状态时除了列表中的线路外，不能访问互联网；\n2. 在远程电脑或VPS上使用可能导致远程连接断开；\n"
        "3. 关闭客户端时自动恢复本地网络。"));
  g->addWidget(redialcheck.widget, 0, 0);
  g->addWidget(sLabel3.widget, 0, 1);
  g->addWidget(redialtime.widget, 0, 2);
  g->addWidget(sLabel4.widget, 0, 3);
  g->addWidget(stoplocalcheck.widget, 1, 0, 1, 4);

  // 其它
  g = group(sGroupBox4, "sGroupBox4");
  taskmincheck = Make<QCheckBox>(sGroupBox4, "taskmincheck");
  g->addWidget(taskmincheck.widget, 0, 0);

  // DNS设置
  g = group(sGroupBox5, "sGroupBox5");
  for (std::size_t i = 0; i < v.dns.size(); ++i) {
    auto* radio = Make<QRadioButton>(sGroupBox5, kDnsNames[i]);
    dns.emplace_back(radio);
    g->addWidget(radio, static_cast<int>(i), 0);
    On(this, radio, &QRadioButton::toggled, [this, i](bool on) {
      if (on) m_logic.view.checkDns(std::to_string(i + 1));
    });
  }
  dns[4].widget->setToolTip(Q("此DNS拦截钓鱼、病毒、木马等网站  增强网银、证券、购物、游戏、隐私信息安全"));
  dnsiptxt = Make<QLineEdit>(sGroupBox5, "dnsiptxt");
  dnsiptxt->setToolTip(Q("输入你想设置的DNS服务器IP地址，2个地址之间用逗号分开"));
  g->addWidget(dnsiptxt.widget, static_cast<int>(v.dns.size()) - 1, 1);

  auto* buttons = new QHBoxLayout;
  sButton1 = Make<QPushButton>(this, "sButton1");
  sButton2 = Make<QPushButton>(this, "sButton2");
  buttons->addStretch();
  buttons->addWidget(sButton1.widget);
  buttons->addWidget(sButton2.widget);
  root->addLayout(buttons);

  const std::pair<QAbstractButton*, CheckBox*> boxes[] = {{aclcheck.widget, &v.aclcheck},
                                                          {acldelcheck.widget, &v.acldelcheck},
                                                          {shortcutkeycheck.widget, &v.shortcutkeycheck},
                                                          {shortcutdelcheck.widget, &v.shortcutdelcheck},
                                                          {redialcheck.widget, &v.redialcheck},
                                                          {stoplocalcheck.widget, &v.stoplocalcheck},
                                                          {taskmincheck.widget, &v.taskmincheck}};
  for (auto [box, check] : boxes)
    On(this, box, &QAbstractButton::toggled, [check](bool on) { check->checked = on; });
  const std::pair<QLineEdit*, std::string*> edits[] = {
      {acltime.widget, &v.acltime.text}, {redialtime.widget, &v.redialtime.text}, {dnsiptxt.widget, &v.dnsiptxt.text}};
  for (auto [edit, text] : edits)
    connect(edit, &QLineEdit::textEdited, this, [text](const QString& t) { *text = t.toStdString(); });
  connect(shortcutname, &QComboBox::currentIndexChanged, this,
          [this](int i) { m_logic.view.shortcutname.itemIndex = i; });
  On(this, sButton1.widget, &QPushButton::clicked, [this] {
    if (m_logic.sButton1Click()) accept();
  });
  // "取消", the title bar's close button and Escape.
  connect(sButton2.widget, &QPushButton::clicked, this, &QDialog::reject);
  connect(this, &QDialog::rejected, this, [this] { m_logic.sButton2Click(); });
  render();
}

void SettingsDialogQt::render() {
  const SettingsView& v = m_logic.view;
  if (m_caption.changed(v.caption)) setWindowTitle(Q(v.caption));
  const std::pair<QGroupBox*, const GroupBox*> groups[] = {{sGroupBox1, &v.sGroupBox1},
                                                           {sGroupBox2, &v.sGroupBox2},
                                                           {sGroupBox3, &v.sGroupBox3},
                                                           {sGroupBox4, &v.sGroupBox4},
                                                           {sGroupBox5, &v.sGroupBox5}};
  for (auto [box, g] : groups) {
    box->setTitle(Q(g->caption));
    box->setVisible(g->visible);
    box->setEnabled(g->enabled);
  }
  aclcheck.show(v.aclcheck);
  acldelcheck.show(v.acldelcheck);
  shortcutkeycheck.show(v.shortcutkeycheck);
  shortcutdelcheck.show(v.shortcutdelcheck);
  redialcheck.show(v.redialcheck);
  stoplocalcheck.show(v.stoplocalcheck);
  taskmincheck.show(v.taskmincheck);
  acltime.show(v.acltime);
  redialtime.show(v.redialtime);
  dnsiptxt.show(v.dnsiptxt);
  if (shortcutname->currentIndex() != v.shortcutname.itemIndex) shortcutname->setCurrentIndex(v.shortcutname.itemIndex);
  shortcutname->setEnabled(v.shortcutname.enabled);
  sLabel1.show(v.sLabel1);
  sLabel2.show(v.sLabel2);
  sLabel3.show(v.sLabel3);
  sLabel4.show(v.sLabel4);
  for (std::size_t i = 0; i < dns.size() && i < v.dns.size(); ++i) {
    const RadioButton& r = v.dns[i];
    dns[i].show(CheckBox{r.caption, r.checked, true, r.enabled});
  }
  sButton1.show(v.sButton1);
  sButton2.show(v.sButton2);
}

void ShowSettingsWindow(ClientRuntime& runtime, QWidget* parent) {
  SettingsActions actions;
  actions.hotKeys = runtime.hotKeys();
  Netcfg* netcfg = runtime.netcfg.get();
  actions.restoreDnsFromSettings = [netcfg] {
    if (netcfg) netcfg->dns.RestoreDnsFromSettings();
  };
  Services& s = *runtime.services;
  SettingsDialog logic(s.registry, runtime.ctx, s.prompts, std::move(actions), s.log);
  logic.FormShow();
  SettingsDialogQt dialog(logic, parent);
  dialog.exec();
}

}  // namespace varonel
