/*
 * Builds two registration dialogs and moves their values between widgets and public members. Each
 * constructor creates the widgets and routes the buttons to accept and reject; OnInitDialog then
 * fills the widgets from the members, and accept copies them back before closing with result 1. In
 * the demo form both directions go through Exchange, and accept keeps the dialog open until its
 * checks on the login and the two passwords pass.
 */
#include "account/ui/reg_type_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/dealing_centre_site.h"
#include "foundation/localized_text.h"
#include "resources/string_ids.h"
#include "shell/ui/small_controls.h"

namespace account {

Dlg_RegistrationType::Dlg_RegistrationType(QWidget* parent) : RegDialog(225, "Выберите тип регистрации", parent) {
  auto* group = new QGroupBox("Тип счета", this);
  // Both radio buttons have the group box as parent, so Qt makes them mutually exclusive and
  // accept needs to look at only one of them.
  m_demo = new QRadioButton("Демонстрационный", group);
  m_demo->setObjectName("1058");
  m_real = new QRadioButton("Реальный", group);
  m_real->setObjectName("1059");
  auto* choices = new QVBoxLayout(group);
  choices->addWidget(m_demo);
  choices->addWidget(m_real);
  const std::string site = LinkAddress("Site", kDealingCentreSiteUrl);
  auto* link = new HyperlinkStatic(QString::fromStdString(site), site, this);
  link->setObjectName("1185");
  auto* ok = NewButton(1, "OK");
  ok->setDefault(true);
  auto* cancel = NewButton(2, "Отмена");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(new QLabel("Про условия работы для каждого типа счета", this));
  layout->addWidget(new QLabel("читайте на сайте", this));
  layout->addWidget(link);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &Dlg_RegistrationType::accept);
  connect(cancel, &QPushButton::clicked, this, &Dlg_RegistrationType::reject);
}

// Any m_kind other than 1 selects the demo button, so one choice is always checked.
void Dlg_RegistrationType::OnInitDialog() {
  (m_kind == 1 ? m_real : m_demo)->setChecked(true);
  // Focus goes to the demo button even when the real one is checked; setting it does not change
  // the choice.
  m_demo->setFocus();
}

// m_kind is written only here, so cancelling leaves the earlier choice in place.
void Dlg_RegistrationType::accept() {
  m_kind = m_real->isChecked() ? 1 : 0;
  done(1);
}

Dlg_OnlineRegistration::Dlg_OnlineRegistration(QWidget* parent) : RegDialog(206, "Онлайн Регистрация", parent) {
  auto* form = new QFormLayout;
  form->addRow(new QLabel("Имя", this), NewEdit(1055));
  form->addRow(new QLabel("Фамилия", this), NewEdit(1056));
  form->addRow(new QLabel("Электронная почта", this), NewEdit(1004));
  form->addRow(new QLabel("Логин", this), NewLogonEdit(1003));
  auto* password = NewLogonEdit(1002);
  password->setEchoMode(QLineEdit::Password);
  form->addRow(new QLabel("Пароль", this), password);
  auto* again = NewLogonEdit(1005);
  again->setEchoMode(QLineEdit::Password);
  form->addRow(new QLabel("Пароль еще раз", this), again);
  m_contestBox = new QCheckBox("Принять участие в конкурсе", this);
  m_contestBox->setObjectName("1052");
  auto* ok = NewButton(1, "Отослать");
  ok->setDefault(true);
  auto* cancel = NewButton(2, "Отмена");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Пожалуйста заполните эту форму для немедленного получения демо счета", this));
  layout->addLayout(form);
  layout->addWidget(m_contestBox);
  layout->addWidget(new QLabel("Нужно обязательно заполнить все поля!", this));
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &Dlg_OnlineRegistration::accept);
  connect(cancel, &QPushButton::clicked, this, &Dlg_OnlineRegistration::reject);
}

// With save false it fills the widgets from the members, otherwise it reads them back in table
// order and stops at the first edit that ReadEdit refuses. If 1004 is refused, the two names are
// already stored while login, passwords and m_contest keep their old values.
bool Dlg_OnlineRegistration::Exchange(bool save) {
  // These numbers must match those given to NewEdit and NewLogonEdit in the constructor, since the
  // cast below is unchecked.
  const std::pair<int, std::string*> edits[] = {{1055, &m_firstName}, {1056, &m_lastName}, {1004, &m_email},
                                                {1003, &m_login},     {1002, &m_password}, {1005, &m_password2}};
  for (const auto& [id, value] : edits) {
    auto* edit = static_cast<QLineEdit*>(Control(id));
    if (!save)
      WriteEdit(edit, *value);
    else if (!ReadEdit(edit, *value))
      return false;
  }
  if (save)
    m_contest = m_contestBox->isChecked() ? 1 : 0;
  else
    m_contestBox->setChecked(m_contest != 0);
  return true;
}

void Dlg_OnlineRegistration::OnInitDialog() { Exchange(false); }

// Each early return leaves the form open with its text, and the next press reads all the edits
// again.
void Dlg_OnlineRegistration::accept() {
  if (!Exchange(true)) return;
  if (m_login.empty()) {
    ShowBox(RuResString(IDS_REG_ENTER_LOGIN).GetText());
    return;
  }
  // An account without a password would open to anyone who knows the login;
  // the box asks for the password itself, not for its second entry.
  if (m_password.empty()) {
    ShowBox(LocalizedText("Пожалуйста введите пароль", "Please enter a password"));
    return;
  }
  // The first password is non-empty by now, so "abc" with a blank second entry is caught here as a
  // mismatch.
  if (m_password != m_password2) {
    ShowBox(RuResString(IDS_REG_REENTER_PASSWORD).GetText());
    return;
  }
  done(1);
}

}  // namespace account
