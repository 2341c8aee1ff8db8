#include "client/ui/RegistrationDialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace varonel {

namespace {
QFont glyphFont(const CaptchaGlyph& g) {
  QFont f(QString::fromLatin1(kCaptchaFamily));
  f.setPointSize(g.pointSize);
  f.setBold(g.bold);
  return f;
}

// The sheet of the dark account windows; masked boxes show "*".
const char* kSheet =
    "QDialog{background:#353b4a;} QLabel,QCheckBox{color:#ffffff;} "
    "QLineEdit{background:#ffffff;color:#000000;lineedit-password-character:42;}";
}  // namespace

QImage CaptchaImage(const CaptchaPicture& picture) {
  QImage image(kCaptchaWidth, kCaptchaHeight, QImage::Format_RGB32);
  // Points become pixels at this resolution, not at the screen's.
  const int dotsPerMeter = static_cast<int>(std::lround(kCaptchaDpi / 0.0254));
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const std::vector<int> xs = CaptchaPositions(picture, [&image](const CaptchaGlyph& g) {
    return QFontMetrics(glyphFont(g), &image).horizontalAdvance(QString::fromStdString(g.character));
  });
  for (std::size_t i = 0; i < picture.glyphs.size(); ++i) {
    const CaptchaGlyph& g = picture.glyphs[i];
    const QFont font = glyphFont(g);
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(g.color));
    // y is the top of the character: its tallest letters (the capitals and digits) start there.
    const QFontMetrics metrics(font, &image);
    painter.drawText(QPoint(xs[i], g.y + metrics.capHeight()), QString::fromStdString(g.character));
  }
  return image;
}

RegistrationDialog::RegistrationDialog(Registration& logic, QWidget* parent) : QDialog(parent), m_logic(logic) {
  setObjectName("TForm2");
  setStyleSheet(kSheet);
  auto* root = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  root->addLayout(grid);
  int row = 0;
  auto addRow = [&](LabelBinding& label, const char* labelName, EditBinding& edit, const char* editName) {
    label = Make<QLabel>(this, labelName);
    edit = Make<QLineEdit>(this, editName);
    grid->addWidget(label.widget, row, 0);
    grid->addWidget(edit.widget, row, 1, 1, 2);
    ++row;
  };
  addRow(UserIDLabel, "UserIDLabel", UserID, "UserID");
  addRow(UpasswordLabel, "UpasswordLabel", Upassword, "Upassword");
  addRow(Upassword2Label, "Upassword2Label", Upassword2, "Upassword2");
  addRow(User_MobileLabel, "User_MobileLabel", User_Mobile, "User_Mobile");
  addRow(Email_AddressLabel, "Email_AddressLabel", Email_Address, "Email_Address");
  addRow(User_TrueLabel, "User_TrueLabel", User_True, "User_True");
  addRow(User_QQLabel, "User_QQLabel", User_QQ, "User_QQ");
  addRow(User_AddressLabel, "User_AddressLabel", User_Address, "User_Address");
  Upassword->setEchoMode(QLineEdit::Password);
  Upassword2->setEchoMode(QLineEdit::Password);

  yzmstrLabel = Make<QLabel>(this, "yzmstrLabel");
  yzmstr = Make<QLineEdit>(this, "yzmstr");
  Image1 = Make<QLabel>(this, "Image1");
  Image1->setFixedSize(kCaptchaWidth, kCaptchaHeight);
  Image1->installEventFilter(this);
  grid->addWidget(yzmstrLabel.widget, row, 0);
  grid->addWidget(yzmstr.widget, row, 1);
  grid->addWidget(Image1, row, 2);

  contactHint = Make<QLabel>(this, "contactHint");
  root->addWidget(contactHint.widget);
  auto* agreeRow = new QHBoxLayout;
  myagree = Make<QCheckBox>(this, "myagree");
  userservice = Make<QLabel>(this, "userservice");
  userprivacy = Make<QLabel>(this, "userprivacy");
  agreeRow->addWidget(myagree.widget);
  agreeRow->addWidget(userservice.widget);
  agreeRow->addWidget(userprivacy.widget);
  agreeRow->addStretch();
  root->addLayout(agreeRow);

  auto* buttons = new QHBoxLayout;
  sButton1 = Make<QPushButton>(this, "sButton1");
  sButton2 = Make<QPushButton>(this, "sButton2");
  buttons->addStretch();
  buttons->addWidget(sButton1.widget);
  buttons->addWidget(sButton2.widget);
  root->addLayout(buttons);

  RegistrationView& v = m_logic.view;
  const std::pair<QLineEdit*, std::string*> boxes[] = {{UserID.widget, &v.UserID.text},
                                                       {Upassword.widget, &v.Upassword.text},
                                                       {Upassword2.widget, &v.Upassword2.text},
                                                       {User_Mobile.widget, &v.User_Mobile.text},
                                                       {Email_Address.widget, &v.Email_Address.text},
                                                       {yzmstr.widget, &v.yzmstr.text}};
  for (auto [box, text] : boxes) {
    connect(box, &QLineEdit::textEdited, this, [text](const QString& t) { *text = t.toStdString(); });
  }
  On(this, myagree.widget, &QCheckBox::clicked, [this] { m_logic.myagreeClick(); });
  On(this, sButton1.widget, &QPushButton::clicked, [this] {
    RegistrationView& view = m_logic.view;
    view.focus.clear();
    m_logic.sButton1Click();
    if (view.closed) accept();
    // A refused click names the box to correct.
    if (auto* box = view.focus.empty() ? nullptr : findChild<QLineEdit*>(Q(view.focus))) box->setFocus();
  });
  // "取消", the title bar's close button and Escape.
  connect(sButton2.widget, &QPushButton::clicked, this, &QDialog::reject);
  connect(this, &QDialog::rejected, this, [this] { m_logic.sButton2Click(); });
  render();
}

bool RegistrationDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Image1 && event->type() == QEvent::MouseButtonPress) {
    m_logic.Image1Click();
    render();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void RegistrationDialog::render() {
  const RegistrationView& v = m_logic.view;
  if (m_caption.changed(v.caption)) setWindowTitle(Q(v.caption));
  UserIDLabel.show(v.UserIDLabel);
  UpasswordLabel.show(v.UpasswordLabel);
  Upassword2Label.show(v.Upassword2Label);
  User_MobileLabel.show(v.User_MobileLabel);
  Email_AddressLabel.show(v.Email_AddressLabel);
  User_TrueLabel.show(v.User_TrueLabel);
  User_QQLabel.show(v.User_QQLabel);
  User_AddressLabel.show(v.User_AddressLabel);
  yzmstrLabel.show(v.yzmstrLabel);
  UserID.show(v.UserID);
  Upassword.show(v.Upassword);
  Upassword2.show(v.Upassword2);
  User_Mobile.show(v.User_Mobile);
  Email_Address.show(v.Email_Address);
  User_True.show(v.User_True);
  User_QQ.show(v.User_QQ);
  User_Address.show(v.User_Address);
  yzmstr.show(v.yzmstr);
  if (m_drawnCaptcha != v.Image1.draws) {
    m_drawnCaptcha = v.Image1.draws;
    Image1->setPixmap(QPixmap::fromImage(CaptchaImage(v.Image1)));
    Image1->setCursor(v.Image1.handCursor ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  myagree.show(v.myagree);
  userservice.show(v.userservice);
  userprivacy.show(v.userprivacy);
  contactHint.show(v.contactHint);
  sButton1.show(v.sButton1);
  sButton2.show(v.sButton2);
}

}  // namespace varonel
