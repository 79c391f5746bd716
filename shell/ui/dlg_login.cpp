#include "shell/ui/dlg_login.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/localized_text.h"
#include "resources/string_ids.h"
#include "shell/ui/dlg_connection_settings.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Alt with a letter is a command key: one the dialog has no button for
// would otherwise type its letter over the login or the password. (A
// shortcut that exists has taken the key before it gets here.)
class AltKeysStayOut : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      const Qt::KeyboardModifiers mods = key->modifiers();
      // Ctrl+Alt is AltGr on some layouts: its letters are typed.
      if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) && !key->text().isEmpty()) return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

Dlg_Login::Dlg_Login(const LoginForm& form, QWidget* parent) : QDialog(parent), m_form(form) {
  setWindowTitle("Вход в Corvant Pro");
  m_login = new QLineEdit(Q(form.login), this);
  m_login->setObjectName("1000");
  m_password = new QLineEdit(Q(form.password), this);
  m_password->setObjectName("1001");
  m_password->setEchoMode(QLineEdit::Password);
  auto* altKeys = new AltKeysStayOut(this);
  m_login->installEventFilter(altKeys);
  m_password->installEventFilter(altKeys);
  m_remember = new QCheckBox("Сохраненные настройки", this);
  m_remember->setObjectName("1052");
  m_remember->setChecked(true);  // checked on every opening
  m_offline = new QCheckBox("Работать оффлайн", this);
  m_offline->setObjectName("1053");
  m_offline->setChecked(form.offline);
  m_access = new QComboBox(this);
  m_access->setObjectName("1209");
  // In this order, so that the index is the access type.
  m_access->addItem(Q(RuResString(IDS_ACCESS_FULL).GetText()));
  m_access->addItem(Q(RuResString(IDS_ACCESS_TRADING).GetText()));
  m_access->addItem(Q(RuResString(IDS_ACCESS_VIEW).GetText()));
  m_access->setCurrentIndex(form.mode >= 0 && form.mode <= 2 ? form.mode : 0);
  m_loginLabel = new QLabel("Логин", this);
  m_loginLabel->setObjectName("1135");
  m_register = new QPushButton("Регистрация...", this);
  m_register->setObjectName("1057");
  auto* connection = new QPushButton("Соединение ...", this);
  connection->setObjectName("1019");
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("1");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Отмена", this);
  cancel->setObjectName("2");

  auto* fields = new QFormLayout;
  fields->addRow(m_loginLabel, m_login);
  fields->addRow(new QLabel("Пароль", this), m_password);
  fields->addRow(new QLabel("Доступ", this), m_access);
  auto* checks = new QHBoxLayout;
  checks->addWidget(m_remember);
  checks->addWidget(m_offline);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_register);
  buttons->addWidget(connection);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(checks);
  layout->addLayout(buttons);
  // A dialog of one size, as its template is: the window manager then
  // offers no resizing, nor draws its resize handle under the buttons.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  ColourLabel();  // red from the start when the access is not full; the text stays

  connect(m_access, &QComboBox::currentIndexChanged, this, &Dlg_Login::OnAccessChanged);
  connect(m_register, &QPushButton::clicked, this, &Dlg_Login::OnRegister);
  connect(connection, &QPushButton::clicked, this, &Dlg_Login::OnConnection);
  connect(ok, &QPushButton::clicked, this, &Dlg_Login::accept);
  connect(cancel, &QPushButton::clicked, this, &Dlg_Login::reject);
}

void Dlg_Login::SetRegistrationAvailable(bool available) { m_register->setEnabled(available); }

void Dlg_Login::ColourLabel() {
  QPalette palette = m_loginLabel->palette();
  palette.setColor(QPalette::WindowText, m_access->currentIndex() != 0 ? QColor(255, 0, 0)
                                                                       : QWidget::palette().color(QPalette::WindowText));
  m_loginLabel->setPalette(palette);
}

void Dlg_Login::OnAccessChanged() {
  m_loginLabel->setText(m_access->currentIndex() != 0 ? Q(LocalizedText("Счет", "Account"))
                                                      : Q(LocalizedText("Логин", "Username")));
  ColourLabel();
}

void Dlg_Login::OnRegister() {
  m_form.registerAccount = true;
  accept();
}

void Dlg_Login::OnConnection() {
  Dlg_ConnectionSettings settings(this);
  settings.SetServers(m_form.servers);
  if (settings.exec() == QDialog::Accepted) m_form.servers = settings.Servers();
}

void Dlg_Login::accept() {
  m_form.login = m_login->text().toStdString();
  m_form.password = m_password->text().toStdString();
  m_form.mode = m_access->currentIndex();
  m_form.remember = m_remember->isChecked();
  m_form.offline = m_offline->isChecked();
  QDialog::accept();
}
