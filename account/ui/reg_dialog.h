#pragma once
// The shared ground of the registration and payment dialogs: controls named
// by their numeric ids, boxes with the application's title, the text-length
// check that counts windows-1251 bytes, the optional date edit, the link
// addresses (settings with https defaults), and the read-only mode the
// registration pages take once start-up has finished.
#include <QDialog>
#include <QLineEdit>
#include <string>

#include "foundation/ole_date_time.h"

class QAbstractButton;
class QPushButton;

namespace account {

// True once the terminal's start-up has finished: the registration pages
// then only show what was stored.
bool StartupComplete();

// A box with OK and the application's title.
void ShowBox(const std::string& text);

// A link of the registration dialogs: "Velmora.ini" [Links] KEY, else the
// dealing centre's https page.
std::string LinkAddress(const char* key, const char* fallback);

// Day/month/year with the mask "00/00/0000"; reading gives a date whose
// status is invalid when the text is not a complete valid date.
class OptionalDateEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit OptionalDateEdit(QWidget* parent = nullptr);
  void SetDate(const OleDateTime& date);
  OleDateTime Date() const;
};

// The moment 0 of the C clock in local time: where the date edits start.
OleDateTime EpochLocal();

// The most characters of a login or password the registration forms take:
// the logon record holds 20 bytes of each.
inline constexpr int kLogonTextLimit = 19;

// A modal dialog whose controls are found by id and whose initialisation
// runs each time it is shown (as a dialog's does each time it is created).
class RegDialog : public QDialog {
  Q_OBJECT
 public:
  RegDialog(int templateId, const char* title, QWidget* parent);
  int TemplateId() const { return m_templateId; }
  // Runs the dialog modally: 1000, 1001, IDOK (1) or IDCANCEL (2).
  int DoModal() { return exec(); }
  // Esc: what the page's cancel does.
  void reject() override { OnCancel(); }

 protected:
  // Writes the fields into the controls and sets the page's state.
  virtual void OnInitDialog() {}
  void showEvent(QShowEvent* event) override;
  virtual void OnCancel() { done(2); }

  QWidget* Control(int id) const;
  // `limit`: the most windows-1251 bytes the field takes (0: no limit).
  QLineEdit* NewEdit(int id, int limit = 0);
  // A login or password field: as long as the logon record takes it (with
  // room for its terminator), and only characters the server can store.
  QLineEdit* NewLogonEdit(int id);
  QPushButton* NewButton(int id, const QString& text);
  // Reads an edit; false (after the framework's prompt, with the focus on
  // the edit) when its windows-1251 text is longer than its limit, or when
  // a login or password field holds a character the server cannot store.
  bool ReadEdit(QLineEdit* edit, std::string& value) const;
  static void WriteEdit(QLineEdit* edit, const std::string& value);
  void EnableIds(std::initializer_list<int> ids, bool enable);

 private:
  int m_templateId;
};

// The pages that open read-only once start-up has finished: every control
// but the labels is disabled, then the OK (1) and Cancel (2) buttons are
// enabled again.
class CRegFormDlgBase : public RegDialog {
  Q_OBJECT
 public:
  using RegDialog::RegDialog;

 protected:
  void OnInitDialog() override;
};

}  // namespace account
