#include "account/ui/reg_dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTextEdit>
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
  if (std::sscanf(t.c_str(), "%2d/%2d/%4d%c", &day, &month, &year, &tail) != 3 || t.size() != 10 ||
      date.SetDateTime(year, month, day, 0, 0, 0) != 0)
    date.SetStatus(OleDateTime::invalid);
  return date;
}

RegDialog::RegDialog(int templateId, const char* title, QWidget* parent) : QDialog(parent), m_templateId(templateId) {
  setWindowTitle(QString::fromUtf8(title));
}

void RegDialog::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) OnInitDialog();
  QDialog::showEvent(event);
}

QWidget* RegDialog::Control(int id) const { return findChild<QWidget*>(QString::number(id)); }

QLineEdit* RegDialog::NewEdit(int id, int limit) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QString::number(id));
  if (limit > 0) {
    edit->setMaxLength(limit);
    edit->setProperty("byteLimit", limit);
  }
  return edit;
}

QPushButton* RegDialog::NewButton(int id, const QString& text) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(QString::number(id));
  button->setAutoDefault(false);
  return button;
}

bool RegDialog::ReadEdit(QLineEdit* edit, std::string& value) const {
  const std::string text = edit->text().toStdString();
  const int limit = edit->property("byteLimit").toInt();
  if (limit > 0 && platform::text::ToCp1251(text).size() > static_cast<std::size_t>(limit)) {
    ShowBox(platform::text::FormatC("Please enter no more than %d characters.", limit));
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
  for (QWidget* w : findChildren<QWidget*>()) {
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
        qobject_cast<QComboBox*>(w))
      w->setEnabled(false);
  }
  EnableIds({1, 2}, true);
}

}  // namespace account
