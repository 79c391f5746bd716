/*
 * Runs the application form for a real account: a main page with the applicant's data, and two
 * further pages, bank details and postal address, which it opens modally. The two pages are
 * members of the main one, so what they store outlasts their closing and the main page can check
 * it before going on. On each page the constructor builds the controls, OnInitDialog copies the
 * fields into them, and the closing handler reads them back. Once start-up has finished the pages
 * open locked, and the checks for missing data are passed over.
 */
#include "account/ui/reg_personal_pages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/dealing_centre_site.h"
#include "platform/ui/dialogs.h"
#include "resources/string_ids.h"
#include "foundation/localized_text.h"
#include "shell/ui/small_controls.h"

namespace account {

namespace {

QRadioButton* Radio(QWidget* parent, int id, const char* text) {
  auto* radio = new QRadioButton(QString::fromUtf8(text), parent);
  radio->setObjectName(QString::number(id));
  return radio;
}

QLabel* Label(QWidget* parent, const char* text) { return new QLabel(QString::fromUtf8(text), parent); }

// Only the end is trimmed; leading blanks stay. A text of nothing but blanks comes back empty, so
// the tests for empty fields catch it as well.
std::string TrimRight(const std::string& s) {
  const auto end = s.find_last_not_of(" \t\r\n");
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// Line feed first, then carriage return, the reverse of the usual pair. OnInitDialog steps over it
// by a fixed 2, so a separator of another length needs that step changed too.
constexpr const char* kRecipientSeparator = "\n\r";

}  // namespace

// --- bank details ---

Dlg_RegAccountData::Dlg_RegAccountData(QWidget* parent)
    : CRegFormDlgBase(235, "Заявление на открытие игрового счета ->Данные по счету", parent) {
  // The three buttons share the dialog as parent and have no button group, so Qt's automatic
  // exclusivity lets just one of them be checked.
  m_viaBank = Radio(this, 1059, "Через лицевой счет в Банке (обязательно заполните следующие поля)");
  m_viaCash = Radio(this, 1058, "Через кассу");
  m_viaPurse = Radio(this, 1061, "Через счет WebMoney или Яндекс.Деньги (N кошелька)");
  auto* purse = NewEdit(1089);
  auto* bankName = NewEdit(1060, 50);
  auto* form = new QFormLayout;
  form->addRow(Label(this, "Банк получателя"), bankName);
  form->addRow(Label(this, "ИНН банка"), NewEdit(1081, 10));
  form->addRow(Label(this, "БИК банка"), NewEdit(1000, 9));
  form->addRow(Label(this, "Кор. Сч. Банка"), NewEdit(1001, 50));
  form->addRow(Label(this, "Расч. Сч. Банка"), NewEdit(1002, 50));
  form->addRow(Label(this, "Ф.И.О. получателя"), NewEdit(1105));
  form->addRow(Label(this, "Ваш расчетный/лицевой счет в банке"), NewEdit(1106));
  form->addRow(Label(this, "Наименование Вашего банка (N отделения)"), NewEdit(1107));
  auto* purseLine = new QHBoxLayout;
  purseLine->addWidget(m_viaPurse);
  purseLine->addWidget(purse);
  auto* links = new QHBoxLayout;
  // The addresses are read while the page is being constructed, so a changed setting shows only in
  // a page constructed afterwards.
  const std::pair<int, std::pair<const char*, std::string>> linkList[] = {
      {1205, {"WebMoney", LinkAddress("WebMoney", "https://www.webmoney.ru/")}},
      {1206, {"FAQ", LinkAddress("Faq", kDealingCentreFaqUrl)}},
      {1207, {"Банк", LinkAddress("Bank", kDealingCentreBankUrl)}}};
  for (const auto& [id, link] : linkList) {
    auto* label = new HyperlinkStatic(QString::fromUtf8(link.first), link.second, this);
    label->setObjectName(QString::number(id));
    links->addWidget(label);
  }
  links->addStretch();
  // The rest of a bank payment order's layout, as empty framed cells the
  // bank fills in: two columns of a label and its cell.
  auto* order = new QGridLayout;
  const char* const orderCells[] = {"Вид оп.", "Срок пл.", "Наз.пл.", "Очер.пл.", "Код", "Рез.поле"};
  for (int i = 0; i < 6; ++i) {
    auto* label = Label(this, orderCells[i]);
    label->setObjectName("-1");  // a static without an id
    auto* cell = new QFrame(this);
    cell->setObjectName("-1");
    cell->setFrameShape(QFrame::Box);
    cell->setMinimumSize(60, 18);
    // Two label and cell pairs go on each row: i = 3 gives row 1, with the label in column 2 and
    // its cell in column 3.
    order->addWidget(label, i / 2, (i % 2) * 2);
    order->addWidget(cell, i / 2, (i % 2) * 2 + 1);
  }
  auto* ok = NewButton(1, "OK");
  ok->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_viaBank);
  layout->addLayout(form);
  layout->addLayout(order);
  layout->addWidget(m_viaCash);
  layout->addLayout(purseLine);
  layout->addLayout(links);
  layout->addWidget(ok, 0, Qt::AlignRight);
  connect(ok, &QPushButton::clicked, this, &Dlg_RegAccountData::accept);
  // The clicked signal comes from the user's action and not from setChecked, so choosing the
  // stored route in OnInitDialog leaves the purse edit as it is. Clicking a button that is already
  // checked still sends it.
  connect(m_viaPurse, &QRadioButton::clicked, purse, [purse] { purse->setEnabled(true); });
  connect(m_viaBank, &QRadioButton::clicked, purse, [purse] { purse->setEnabled(false); });
  connect(m_viaCash, &QRadioButton::clicked, purse, [purse] { purse->setEnabled(false); });
}

// The base call comes first because it may lock the controls; filling them afterwards works all
// the same, as setText and setChecked also act on disabled widgets. Route 0 is the bank and 1 the
// cash desk; other values select the purse.
void Dlg_RegAccountData::OnInitDialog() {
  CRegFormDlgBase::OnInitDialog();
  (m_route == 0 ? m_viaBank : m_route == 1 ? m_viaCash : m_viaPurse)->setChecked(true);
  // The recipient text back into its three lines; missing lines keep
  // their values, the last line takes the rest.
  std::string* parts[3] = {&m_recipientName, &m_clientAccount, &m_clientBank};
  std::size_t from = 0;
  for (int i = 0; i < 3; ++i) {
    // For "A\n\r12\n\rB" the first separator is at 1, so the name is "A" and the search goes on
    // from 3; the next is at 5, which gives the account "12"; the third pass does not search and
    // takes "B" from 7. Without a separator the whole text becomes the name and the loop stops.
    const std::size_t at = i < 2 ? m_recipient.find(kRecipientSeparator, from) : std::string::npos;
    *parts[i] = m_recipient.substr(from, at == std::string::npos ? std::string::npos : at - from);
    if (at == std::string::npos) break;
    from = at + 2;
  }
  // The ids have a meaning only within their page: 1002 is the settlement account here but the
  // street address on the postal page. Exchange holds the same table for the way back, so a new
  // field must go into both.
  const std::pair<int, std::string*> edits[] = {{1089, &m_purse},       {1060, &m_bankName},
                                                {1081, &m_bankInn},     {1000, &m_bik},
                                                {1001, &m_corrAccount}, {1002, &m_settlementAccount},
                                                {1105, &m_recipientName}, {1106, &m_clientAccount},
                                                {1107, &m_clientBank}};
  // This must follow the splitting above, which sets the three recipient fields shown here.
  for (const auto& [id, value] : edits) WriteEdit(static_cast<QLineEdit*>(Control(id)), *value);
  Control(1089)->setEnabled(false);  // on every run, whatever the route
}

// Reads the edits in table order and stops at the first one refused, which ReadEdit has already
// reported and given the focus. Fields before it hold their new values by then, and those after it
// their old ones.
bool Dlg_RegAccountData::Exchange() {
  const std::pair<int, std::string*> edits[] = {{1089, &m_purse},       {1060, &m_bankName},
                                                {1081, &m_bankInn},     {1000, &m_bik},
                                                {1001, &m_corrAccount}, {1002, &m_settlementAccount},
                                                {1105, &m_recipientName}, {1106, &m_clientAccount},
                                                {1107, &m_clientBank}};
  for (const auto& [id, value] : edits)
    if (!ReadEdit(static_cast<QLineEdit*>(Control(id)), *value)) return false;
  return true;
}

// If no button is checked, m_route keeps its value.
void Dlg_RegAccountData::ReadRoute() {
  if (m_viaCash->isChecked())
    m_route = 1;
  else if (m_viaBank->isChecked())
    m_route = 0;
  else if (m_viaPurse->isChecked())
    m_route = 2;
}

// Handles the OK button. The texts and the route are stored before the question about gaps, so
// they are kept whatever the answer. The recipient text is rebuilt only for the bank route; with
// the cash desk or a purse it stays as it was.
void Dlg_RegAccountData::accept() {
  if (!Exchange()) return;
  ReadRoute();
  if (m_route == 0) {
    for (std::string* s : {&m_settlementAccount, &m_bik, &m_corrAccount, &m_bankName, &m_bankInn}) *s = TrimRight(*s);
    // The three parts are joined in the order in which OnInitDialog splits them. Empty parts still
    // get their separators, so the positions hold: a lone name "A" becomes "A\n\r\n\r".
    m_recipient = TrimRight(m_recipientName) + kRecipientSeparator + TrimRight(m_clientAccount) + kRecipientSeparator +
                  TrimRight(m_clientBank);
    // The bank's ИНН and the recipient's three lines may stay empty without a question. The fields
    // were trimmed above, so one holding only blanks counts as empty.
    if (!StartupComplete() && (m_settlementAccount.empty() || m_bik.empty() || m_corrAccount.empty() || m_bankName.empty())) {
      const auto answer = platform::ui::AskQuestion(
          RuResString(IDS_APP_TITLE).GetText(),
          "Внимание! Вы не заполнили все необходимые поля в реквизитах Вашего банковского счета. Вы не сможете "
          "начать игру, пока не укажете все данные. Будете заполнять сейчас ?",
          platform::ui::QuestionButtons::YesNo, platform::ui::BoxIcon::Warning);
      // Yes keeps the page open for filling in; another answer closes it with the gaps left.
      if (answer == platform::ui::BoxAnswer::Yes) return;
    }
  }
  done(1);
}

// Closing the page without accept reads none of the edits, yet the chosen route is still taken
// over. Spontaneous hides, such as minimising, are passed over because the page has not been left.
void Dlg_RegAccountData::hideEvent(QHideEvent* event) {
  // However the page was left, the route follows the buttons.
  if (!event->spontaneous()) ReadRoute();
  CRegFormDlgBase::hideEvent(event);
}

// --- postal address ---

Dlg_RegPostalAddressPage::Dlg_RegPostalAddressPage(QWidget* parent)
    : CRegFormDlgBase(263, "Заявление на открытие игрового счета -> Почтовый адрес", parent) {
  auto* form = new QFormLayout;
  form->addRow(Label(this, "Адрес"), NewEdit(1002));
  form->addRow(Label(this, "Город"), NewEdit(1004));
  form->addRow(Label(this, "Регион/Область"), NewEdit(1006));
  form->addRow(Label(this, "Страна"), NewEdit(1007));
  form->addRow(Label(this, "Почтовый индекс"), NewEdit(1001));
  auto* ok = NewButton(1, "OK");
  ok->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(ok, 0, Qt::AlignRight);
  connect(ok, &QPushButton::clicked, this, &Dlg_RegPostalAddressPage::accept);
}

void Dlg_RegPostalAddressPage::OnInitDialog() {
  CRegFormDlgBase::OnInitDialog();
  WriteEdit(static_cast<QLineEdit*>(Control(1002)), m_address);
  WriteEdit(static_cast<QLineEdit*>(Control(1004)), m_city);
  WriteEdit(static_cast<QLineEdit*>(Control(1006)), m_region);
  WriteEdit(static_cast<QLineEdit*>(Control(1007)), m_country);
  WriteEdit(static_cast<QLineEdit*>(Control(1001)), m_postalCode);
}

// None of these edits has a length limit or the logon mark, so ReadEdit accepts whatever was
// typed; its result starts to matter once an edit is given one. Empty fields pass here too: the
// main page asks for the address and the city when the user goes forward.
void Dlg_RegPostalAddressPage::accept() {
  const std::pair<int, std::string*> edits[] = {
      {1002, &m_address}, {1004, &m_city}, {1006, &m_region}, {1007, &m_country}, {1001, &m_postalCode}};
  for (const auto& [id, value] : edits)
    if (!ReadEdit(static_cast<QLineEdit*>(Control(id)), *value)) return;
  done(1);
}

// --- application page ---

Dlg_RegPersonalData::Dlg_RegPersonalData(QWidget* parent)
    : CRegFormDlgBase(262, "Заявление на открытие игрового счета", parent) {
  // The position in m_org is the value kept in m_orgType, so reordering the buttons would change
  // the meaning of stored values.
  m_org[0] = Radio(this, 1059, "Частное лицо");
  m_org[1] = Radio(this, 1060, "Предприниматель без образования  юридического лица (ПБОЮЛ)");
  m_org[2] = Radio(this, 1061, "Общество с ограниченной  ответственностью ");
  m_org[3] = Radio(this, 1062, "Корпорация (акционерное общество)");
  // All six radio buttons of this page have the dialog as parent. Without the two groups they
  // would exclude one another, and answering the citizenship question would clear the kind of
  // applicant.
  auto* orgGroup = new QButtonGroup(this);
  auto* orgBox = new QVBoxLayout;
  for (auto* r : m_org) {
    orgGroup->addButton(r);
    orgBox->addWidget(r);
  }
  m_citizenYes = Radio(this, 1071, "Да");
  m_citizenNo = Radio(this, 1072, "Нет");
  auto* citizenGroup = new QButtonGroup(this);
  citizenGroup->addButton(m_citizenYes);
  citizenGroup->addButton(m_citizenNo);
  // The date edits are not made by NewEdit and so are named by hand. They also stay out of
  // Exchange: OnInitDialog fills them and OnForward reads them.
  m_birthEdit = new OptionalDateEdit(this);
  m_birthEdit->setObjectName("1067");
  m_passportEdit = new OptionalDateEdit(this);
  m_passportEdit->setObjectName("1069");
  m_signatureBox = new QCheckBox("Подпись", this);
  m_signatureBox->setObjectName("1052");
  auto* today = NewEdit(1079);
  today->setReadOnly(true);
  today->hide();
  m_changeNote = Label(this, "Чтобы изменить эти данные, напишите нам: " CORVANT_DEALING_CENTRE_MAIL);
  m_changeNote->setObjectName("1203");
  m_changeNote->setStyleSheet("color: rgb(255, 0, 0);");
  m_changeNote->hide();

  auto* grid = new QGridLayout;
  // The counter moves on with the last cell of a row, so cells added before that share it: the
  // passport series and number both land in row 2, the issuer and issue date in row 3.
  int row = 0;
  grid->addWidget(Label(this, "Полное наименование/ФИО"), row, 0);
  grid->addWidget(NewEdit(1066), row++, 1, 1, 3);
  grid->addWidget(Label(this, "Дата регистрации/рождения:"), row, 0);
  grid->addWidget(m_birthEdit, row++, 1);
  grid->addWidget(Label(this, "Паспорт серия "), row, 0);
  grid->addWidget(NewEdit(1064), row, 1);
  grid->addWidget(Label(this, "N"), row, 2);
  grid->addWidget(NewEdit(1065), row++, 3);
  grid->addWidget(Label(this, "кем выдан"), row, 0);
  grid->addWidget(NewEdit(1068), row, 1);
  grid->addWidget(Label(this, "когда"), row, 2);
  grid->addWidget(m_passportEdit, row++, 3);
  auto* citizenLine = new QHBoxLayout;
  citizenLine->addWidget(Label(this, "Гражданин РФ"));
  citizenLine->addWidget(m_citizenYes);
  citizenLine->addWidget(m_citizenNo);
  citizenLine->addStretch();
  grid->addLayout(citizenLine, row++, 0, 1, 4);
  grid->addWidget(Label(this, "Если нет, какая страна"), row, 0);
  grid->addWidget(NewEdit(1073), row++, 1, 1, 3);

  auto* postal = NewButton(1020, "Почтовый адрес");
  auto* bank = NewButton(1019, "Данные по счету");
  auto* forward = NewButton(1021, "Далее >");
  forward->setDefault(true);
  auto* back = NewButton(1084, "Отмена");
  auto* pages = new QHBoxLayout;
  pages->addWidget(postal);
  pages->addWidget(bank);
  pages->addStretch();
  auto* signature = new QHBoxLayout;
  signature->addWidget(m_signatureBox);
  signature->addWidget(today);
  signature->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(back);
  buttons->addWidget(forward);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(orgBox);
  layout->addLayout(grid);
  layout->addLayout(pages);
  layout->addLayout(signature);
  layout->addWidget(m_changeNote);
  layout->addLayout(buttons);

  connect(forward, &QPushButton::clicked, this, &Dlg_RegPersonalData::OnForward);
  connect(postal, &QPushButton::clicked, this, &Dlg_RegPersonalData::OnPostal);
  // The result is not needed, as the page keeps its accepted values in its own fields.
  connect(bank, &QPushButton::clicked, this, [this] { m_accountPage.DoModal(); });
  connect(back, &QPushButton::clicked, this, &Dlg_RegPersonalData::OnCancel);
}

// With save false it copies the fields into the controls, which cannot fail; with save true it
// reads them back and stops at the first refused edit, leaving the signature unread. The kind of
// applicant, the citizenship and the dates are not covered: OnInitDialog and OnForward deal with
// them.
bool Dlg_RegPersonalData::Exchange(bool save) {
  const std::pair<int, std::string*> edits[] = {{1066, &m_fullName},       {1064, &m_passportSeries},
                                                {1065, &m_passportNumber}, {1068, &m_passportIssuer},
                                                {1073, &m_otherCountry}};
  if (!save) {
    for (const auto& [id, value] : edits) WriteEdit(static_cast<QLineEdit*>(Control(id)), *value);
    m_signatureBox->setChecked(m_signature != 0);
    return true;
  }
  for (const auto& [id, value] : edits)
    if (!ReadEdit(static_cast<QLineEdit*>(Control(id)), *value)) return false;
  m_signature = m_signatureBox->isChecked() ? 1 : 0;
  return true;
}

void Dlg_RegPersonalData::OnInitDialog() {
  CRegFormDlgBase::OnInitDialog();
  if (m_passportDate.GetStatus() == OleDateTime::valid) m_passportEdit->SetDate(m_passportDate);
  // SetDate would clear the edit for an invalid date. Skipping it leaves the typed text in place
  // when the page is shown again.
  if (m_birthDate.GetStatus() == OleDateTime::valid) m_birthEdit->SetDate(m_birthDate);
  // A value outside 0 to 3 selects no button here and also guards the array index.
  if (m_orgType >= 0 && m_orgType <= 3) m_org[m_orgType]->setChecked(true);
  (m_citizen != 0 ? m_citizenYes : m_citizenNo)->setChecked(true);
  WriteEdit(static_cast<QLineEdit*>(Control(1079)), OleDateTime::GetCurrentTime().Format("%d/%m/%Y"));
  if (StartupComplete()) {
    // This has to come before the Exchange call below, which draws the signature box from the
    // field.
    m_signature = 1;
    // The base call has just disabled these four, and the ids 1 and 2 that it enables again do not
    // exist on this page. Without this line the locked page would offer no button to leave it or
    // to open the other two.
    EnableIds({1019, 1020, 1021, 1084}, true);
    m_changeNote->show();
  }
  Exchange(false);
}

// Stores the page and then checks it, showing one message per press: first the birth date, then
// the passport date, the signature and last the list of missing items. The page closes with 1001
// only when all of them pass, or at once when start-up has finished.
void Dlg_RegPersonalData::OnForward() {
  if (!Exchange(true)) return;
  if (StartupComplete()) {
    done(1001);
    return;
  }
  // With no button checked, m_orgType keeps its earlier value.
  for (int i = 0; i < 4; ++i)
    if (m_org[i]->isChecked()) m_orgType = i;
  m_citizen = m_citizenYes->isChecked() ? 1 : 0;
  m_birthDate = m_birthEdit->Date();
  m_passportDate = m_passportEdit->Date();
  if (m_birthDate.GetStatus() != OleDateTime::valid) {
    ShowBox("Введите верную дату рождения!");
    return;
  }
  if (m_passportDate.GetStatus() != OleDateTime::valid) {
    ShowBox("Введите верную дату выдачи паспорта!");
    return;
  }
  std::string missing;
  // The comma goes in front of each item but the first: with the name and the city empty the text
  // becomes "ФИО/Полное наименование, адрес".
  const auto add = [&missing](const char* item) { missing += (missing.empty() ? "" : ", ") + std::string(item); };
  if (m_fullName.empty()) add("ФИО/Полное наименование");
  // These two are filled only when the postal page is closed with OK. Region, country and postal
  // code are not required.
  if (m_postalPage.m_address.empty() || m_postalPage.m_city.empty()) add("адрес");
  if (m_passportSeries.empty() || m_passportNumber.empty() || m_passportIssuer.empty()) add("реквизиты паспорта");
  if (m_signature == 0) {
    ShowBox("Вы не можете продолжать регистрацию, пока не поставите подпись!");
    return;
  }
  if (!missing.empty()) {
    ShowBox("Вы не сможете зарегистрироваться, не указав " + missing);
    return;
  }
  done(1001);
}

void Dlg_RegPersonalData::OnPostal() {
  // Only an empty country is filled in, so one accepted earlier on the postal page is not
  // overwritten.
  if (m_postalPage.m_country.empty()) m_postalPage.m_country = m_citizen != 0 ? "Россия" : m_otherCountry;
  m_postalPage.DoModal();
}

// Keeps the texts and the signature but makes none of OnForward's checks. The result of Exchange
// is ignored so that the page can be left in whatever state it is; 1000 tells the caller that the
// user went back.
void Dlg_RegPersonalData::OnCancel() {
  Exchange(true);
  done(1000);
}

}  // namespace account
