/*
 * Holds two pages of the registration wizard: one shows the agreement rule by rule and wants each
 * one ticked, the other takes the login, passwords and contacts and checks them before it lets the
 * client finish. Both report through done(): 1001 for onward, 1000 for back, 2 for cancel. Their
 * state lives in members that outlast a run, so a page opened again starts from what the last run
 * left there.
 */
#include "account/ui/reg_agreement_pages.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTextEdit>
#include <QVBoxLayout>

#include "data/client_data.h"
#include "foundation/localized_text.h"
#include "protocol/session_manager.h"
#include "resources/string_ids.h"
#include "shell/core/pay_details.h"

namespace account {

// --- agreement ---

Dlg_RegAgreement::Dlg_RegAgreement(QWidget* parent)
    : CRegFormDlgBase(266, "Внимательно прочитайте этот текст", parent) {
  resize(520, 420);
  m_number = new QLabel(this);
  m_number->setObjectName("1187");
  m_agreeBox = new QCheckBox("Согласен", this);
  m_agreeBox->setObjectName("1052");
  auto* date = NewEdit(1001);
  date->setReadOnly(true);
  auto* back = NewButton(1020, "< Назад");
  auto* forward = NewButton(1019, "Далее >");
  forward->setDefault(true);
  auto* cancel = NewButton(1021, "Отмена");
  m_text = new QTextEdit(this);
  m_text->setObjectName("100");
  m_text->setReadOnly(true);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Пункт", this));
  top->addWidget(m_number);
  top->addStretch();
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_agreeBox);
  bottom->addWidget(date);
  bottom->addStretch();
  bottom->addWidget(back);
  bottom->addWidget(forward);
  bottom->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(m_text, 1);
  layout->addLayout(bottom);
  connect(forward, &QPushButton::clicked, this, &Dlg_RegAgreement::OnForward);
  connect(back, &QPushButton::clicked, this, &Dlg_RegAgreement::OnBack);
  connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
}

// Changes the text and the number but not the tick, which the callers set themselves. The number
// counts from 1: index 0 shows as 1.
void Dlg_RegAgreement::ShowRule() {
  // Without rules the page shows an empty text; forward then ends it.
  const PayDetails details = PayDetails::Current();
  const bool have = m_index >= 0 && m_index < details.RuleCount();
  m_text->setPlainText(have ? QString::fromStdString(details.Rules()[m_index]) : QString());
  m_number->setText(QString::number(m_index + 1));
}

// m_index is not reset here: a client who comes back from the questionnaire sees the last rule
// again and steps back from there.
void Dlg_RegAgreement::OnInitDialog() {
  CRegFormDlgBase::OnInitDialog();
  ShowRule();
  if (SessionManager::Global().IsLoggedOn()) m_agree = 1;
  const auto info = ClientData::instance().GetUserInfo();
  WriteEdit(static_cast<QLineEdit*>(Control(1001)), UserInfo::Shown(info->formDate).Format("%d/%m/%Y"));
  // Once startup is complete the box comes ticked and Next, Back and Cancel are switched on,
  // whatever m_agree held. This follows the base's OnInitDialog, so its settings stand over the
  // base's.
  if (StartupComplete()) {
    m_agree = 1;
    EnableIds({1019, 1020, 1021}, true);
  }
  m_agreeBox->setChecked(m_agree != 0);
  raise();
}

void Dlg_RegAgreement::OnForward() {
  m_agree = m_agreeBox->isChecked() ? 1 : 0;
  // Once startup is complete an unticked box no longer holds the client back.
  if (m_agree == 0 && !StartupComplete()) {
    ShowBox("Вы не можете продолжать регистрацию пока не поставите подпись!");
    return;
  }
  // With three rules, indices 0 and 1 move on to the next one; at index 2 the test is 3 < 3, and
  // the page ends with 1001.
  if (m_index + 1 < PayDetails::Current().RuleCount()) {
    ++m_index;
    ShowRule();
    m_agreeBox->setChecked(false);  // every rule is signed on its own
    return;
  }
  done(1001);
}

// The earlier rule comes up ticked, since the client has already gone past it. From the first rule
// the page ends instead, and m_agree keeps its last value because the box is not read here.
void Dlg_RegAgreement::OnBack() {
  if (m_index > 0) {
    --m_index;
    ShowRule();
    m_agreeBox->setChecked(true);
    return;
  }
  done(1000);
}

// --- questionnaire ---

Dlg_RegQuestionnaire::Dlg_RegQuestionnaire(bool lockContacts, QWidget* parent)
    : RegDialog(264, "Анкета пользователя", parent), m_lockContacts(lockContacts) {
  const auto limit = [this](int id) {
    auto* edit = NewLogonEdit(id);
    auto* line = new QHBoxLayout;
    line->addWidget(edit);
    line->addWidget(new QLabel("до 19 символов", this));
    return line;
  };
  // The edit must be made by limit first, as Control looks it up by its id.
  const auto password = [this, &limit](int id) {
    auto* line = limit(id);
    static_cast<QLineEdit*>(Control(id))->setEchoMode(QLineEdit::Password);
    return line;
  };
  auto* form = new QFormLayout;
  form->addRow(new QLabel("Логин", this), limit(1075));
  form->addRow(new QLabel("Пароль для on-line системы", this), password(1000));
  form->addRow(new QLabel("еще раз", this), password(1005));
  form->addRow(new QLabel("Пароль для телефонных переговоров", this), password(1001));
  form->addRow(new QLabel("еще раз", this), password(1006));
  form->addRow(new QLabel("Фамилия", this), NewEdit(1056));
  form->addRow(new QLabel("Имя", this), NewEdit(1055));
  form->addRow(new QLabel("Отчество", this), NewEdit(1117));
  auto* phone = NewEdit(1118);
  // Digits alone can be typed, so "+7" is refused at the plus sign. An empty phone passes here and
  // is caught in OnFinish.
  phone->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), phone));
  form->addRow(new QLabel("Телефон", this), phone);
  form->addRow(new QLabel("Электронная почта", this), NewEdit(1004));
  auto* warning = new QLabel(
      "Адрес электронной почты должен быть правильным! Все переговоры будут вестись через него!", this);
  warning->setObjectName("1208");
  warning->setWordWrap(true);
  warning->setStyleSheet("color: rgb(255, 0, 0);");
  auto* back = NewButton(1020, "< Назад");
  auto* finish = NewButton(1019, "Закончить");
  finish->setDefault(true);
  auto* cancel = NewButton(1021, "Отмена");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(back);
  buttons->addWidget(finish);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(warning);
  layout->addLayout(buttons);
  connect(back, &QPushButton::clicked, this, [this] { done(1000); });  // what was typed is dropped
  connect(finish, &QPushButton::clicked, this, &Dlg_RegQuestionnaire::OnFinish);
  connect(cancel, &QPushButton::clicked, this, &Dlg_RegQuestionnaire::OnCancel);
}

// One table serves both directions: false fills the edits from the members, true reads them back.
// Reading stops at the first edit that is refused, and the members before it in the table already
// hold the new text.
bool Dlg_RegQuestionnaire::Exchange(bool save) {
  const std::pair<int, std::string*> edits[] = {
      {1075, &m_login},     {1000, &m_onlinePassword}, {1005, &m_onlinePassword2}, {1001, &m_phonePassword},
      {1006, &m_phonePassword2}, {1056, &m_lastName},  {1055, &m_firstName},       {1117, &m_middleName},
      {1118, &m_phone},     {1004, &m_email}};
  for (const auto& [id, value] : edits) {
    auto* edit = static_cast<QLineEdit*>(Control(id));
    if (!save)
      WriteEdit(edit, *value);
    else if (!ReadEdit(edit, *value))
      return false;
  }
  return true;
}

void Dlg_RegQuestionnaire::OnInitDialog() {
  // A client who is logged on keeps the login and has no way back to earlier pages. A disabled
  // edit is still in Exchange's table, so its value is filled in and read back like the others.
  if (SessionManager::Global().IsLoggedOn()) {
    EnableIds({1075}, false);
    Control(1020)->hide();
  }
  if (m_lockContacts) EnableIds({1056, 1055, 1117, 1118, 1004}, false);
  Exchange(false);
}

void Dlg_RegQuestionnaire::OnFinish() {
  if (!Exchange(true)) return;
  std::string missing;
  const std::pair<const std::string*, unsigned> required[] = {
      {&m_login, IDS_REG_FIELD_LOGIN}, {&m_onlinePassword, IDS_REG_FIELD_PASSWORD},
      {&m_phonePassword, IDS_REG_FIELD_PHONE_PASSWORD}};
  const std::pair<const std::string*, unsigned> contacts[] = {
      {&m_lastName, IDS_REG_FIELD_LAST_NAME},     {&m_firstName, IDS_REG_FIELD_FIRST_NAME},
      {&m_middleName, IDS_REG_FIELD_MIDDLE_NAME}, {&m_phone, IDS_REG_FIELD_PHONE},
      {&m_email, IDS_REG_FIELD_EMAIL}};
  // Just the first empty field is kept, so the client is told of one at a time, in the order of
  // the tables.
  for (const auto& [value, id] : required)
    if (missing.empty() && value->empty()) missing = RuResString(id).GetText();
  // Locked contacts are not asked for: the client could not fill them in.
  if (missing.empty() && !m_lockContacts)
    for (const auto& [value, id] : contacts)
      if (missing.empty() && value->empty()) missing = RuResString(id).GetText();
  // A mismatch is told before an empty field: with no login and two different online passwords,
  // the box speaks of the passwords. Two empty passwords match, so they are caught as a missing
  // field instead.
  if (m_onlinePassword != m_onlinePassword2)
    ShowBox(RuResString(IDS_REG_ONLINE_PASSWORD_MISMATCH).GetText());
  else if (m_phonePassword != m_phonePassword2)
    ShowBox(RuResString(IDS_REG_PHONE_PASSWORD_MISMATCH).GetText());
  else if (missing.empty())
    done(1001);
  else
    ShowBox(RuResString(IDS_REG_FILL_FIELD).GetText() + missing);
}

// Unlike Back, this keeps what was typed for the next opening. The result of the read is ignored
// on purpose, so that a refused edit cannot keep the dialog open.
void Dlg_RegQuestionnaire::OnCancel() {
  Exchange(true);
  done(2);
}

}  // namespace account
