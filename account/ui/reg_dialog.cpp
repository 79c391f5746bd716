/*
 * Gives dialogs a common way to build, find and read controls that carry a number as their Qt
 * object name. The creating helpers leave an edit's rules on it as dynamic properties, and
 * ReadEdit takes them from there to decide which checks apply. Showing a dialog runs OnInitDialog,
 * where a page fills its controls and where the form base locks them once start-up has finished.
 */
#include "account/ui/reg_dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTextEdit>
#include <QValidator>
#include <ctime>

#include "foundation/localized_text.h"
#include "platform/profile/private_profile.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "resources/string_ids.h"
#include "shell/core/app_profile.h"
#include "shell/ui/marlo_app.h"

namespace account {

bool StartupComplete() { return g_appStarted.load(); }

void ShowBox(const std::string& text) {
  platform::ui::ShowNotice(RuResString(IDS_APP_TITLE).GetText(), text, platform::ui::NoticeKind::Warning);
}

std::string LinkAddress(const char* key, const char* fallback) {
  return platform::profile::PrivateProfile(ProfileFile()).GetString("Links", key, fallback);
}

// The result depends on the time zone: three hours east of UTC it is 1 January 1970, 03:00, and
// five hours west it is 31 December 1969, 19:00.
OleDateTime EpochLocal() {
  const std::time_t zero = 0;
  std::tm t{};
  localtime_r(&zero, &t);
  return OleDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

OptionalDateEdit::OptionalDateEdit(QWidget* parent) : QLineEdit(parent) { setInputMask("99/99/9999"); }

void OptionalDateEdit::SetDate(const OleDateTime& date) {
  setText(date.GetStatus() == OleDateTime::valid ? QString::fromStdString(date.Format("%d/%m/%Y")) : QString());
}

OleDateTime OptionalDateEdit::Date() const {
  const std::string t = text().toStdString();
  OleDateTime date;
  int day = 0, month = 0, year = 0;
  char tail = 0;
  // Exactly three conversions means that nothing follows the year, since a further character would
  // fill tail and make four. The length test refuses shortened parts: 1/2/2024 gives three numbers
  // but has 8 characters, not 10.
  if (std::sscanf(t.c_str(), "%2d/%2d/%4d%c", &day, &month, &year, &tail) != 3 || t.size() != 10 ||
      date.SetDateTime(year, month, day, 0, 0, 0) != 0)
    date.SetStatus(OleDateTime::invalid);
  return date;
}

RegDialog::RegDialog(int templateId, const char* title, QWidget* parent) : QDialog(parent), m_templateId(templateId) {
  setWindowTitle(QString::fromUtf8(title));
}

void RegDialog::showEvent(QShowEvent* event) {
  // A spontaneous show comes from the window system, for example when a minimised window is
  // restored. Initialising again then would overwrite what the user has typed.
  if (!event->spontaneous()) OnInitDialog();
  QDialog::showEvent(event);
}

// The search covers nested children too and gives null for an unknown id, so a caller that uses
// the result unchecked must ask for a control its constructor made.
QWidget* RegDialog::Control(int id) const { return findChild<QWidget*>(QString::number(id)); }

namespace {

// Typing stops at the field's limit in windows-1251 bytes, the bytes the
// server stores (a text set by the program is not cut: it is checked when
// the page is read).
class Cp1251LimitValidator : public QValidator {
 public:
  Cp1251LimitValidator(int limit, QObject* parent) : QValidator(parent), m_limit(limit) {}
  State validate(QString& input, int&) const override {
    return platform::text::ToCp1251(input.toStdString()).size() > static_cast<std::size_t>(m_limit) ? Invalid
                                                                                                     : Acceptable;
  }

 private:
  int m_limit;
};

// A character the logon record cannot carry: one without a windows-1251
// byte, or a control character.
bool StorableInLogon(const std::string& text) {
  std::size_t pos = 0;
  // The loop has no step of its own: it ends because DecodeUtf8 moves pos past each character.
  while (pos < text.size()) {
    const char32_t cp = platform::text::DecodeUtf8(text, pos);
    if (cp < 0x20 || cp == 0x7F || platform::text::UnicodeToCp1251(cp) < 0) return false;
  }
  return true;
}

}  // namespace

QLineEdit* RegDialog::NewEdit(int id, int limit) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QString::number(id));
  if (limit > 0) {
    edit->setValidator(new Cp1251LimitValidator(limit, edit));
    // An edit without this property reads back as 0 in ReadEdit, which then skips the length
    // check.
    edit->setProperty("byteLimit", limit);
  }
  return edit;
}

QLineEdit* RegDialog::NewLogonEdit(int id) {
  QLineEdit* edit = NewEdit(id, kLogonTextLimit);
  edit->setProperty("logonText", true);
  return edit;
}

QPushButton* RegDialog::NewButton(int id, const QString& text) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(QString::number(id));
  // Qt makes a dialog's push buttons auto-default, so Enter could press whichever has the focus; a
  // page names its default button itself.
  button->setAutoDefault(false);
  return button;
}

bool RegDialog::ReadEdit(QLineEdit* edit, std::string& value) const {
  const std::string text = edit->text().toStdString();
  const int limit = edit->property("byteLimit").toInt();
  // The length is taken after conversion because a Cyrillic letter is two bytes in UTF-8 but one
  // in windows-1251: six such letters count as 6, not 12. On failure value keeps its old content.
  if (limit > 0 && platform::text::ToCp1251(text).size() > static_cast<std::size_t>(limit)) {
    ShowBox(platform::text::FormatC("Please enter no more than %d characters.", limit));
    edit->setFocus();
    return false;
  }
  // A login or password goes into the logon record as windows-1251 bytes:
  // a character without one would reach the server as '?', and the account
  // could never log on with what the user typed.
  if (edit->property("logonText").toBool() && !StorableInLogon(text)) {
    ShowBox(platform::text::FormatC(
        LocalizedText("Логин и пароль: не более %d символов, только латинские и русские буквы, цифры и знаки.",
                      "Login and password: at most %d characters, Latin and Cyrillic letters, digits and signs "
                      "only.")
            .c_str(),
        limit));
    edit->setFocus();
    return false;
  }
  value = text;
  return true;
}

void RegDialog::WriteEdit(QLineEdit* edit, const std::string& value) { edit->setText(QString::fromStdString(value)); }

void RegDialog::EnableIds(std::initializer_list<int> ids, bool enable) {
  for (int id : ids)
    if (QWidget* w = Control(id)) w->setEnabled(enable);
}

void CRegFormDlgBase::OnInitDialog() {
  if (!StartupComplete()) return;
  // Radio buttons and check boxes are caught as QAbstractButton. A derived page calls this first
  // and then enables the further buttons it needs, since a later call would disable them again.
  for (QWidget* w : findChildren<QWidget*>()) {
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
        qobject_cast<QComboBox*>(w))
      w->setEnabled(false);
  }
  EnableIds({1, 2}, true);
}

}  // namespace account
