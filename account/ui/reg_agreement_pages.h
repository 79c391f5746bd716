#pragma once
// The agreement page of the real-account registration (dialog 266): the
// dealing rules one by one, each signed separately; and the questionnaire
// (264): login, the two passwords twice, the contact person. The
// questionnaire also serves the change of password, with its contact
// fields locked.
#include <string>

#include "account/ui/reg_dialog.h"

class QCheckBox;
class QLabel;
class QTextEdit;

namespace account {

class Dlg_RegAgreement : public CRegFormDlgBase {
  Q_OBJECT
 public:
  explicit Dlg_RegAgreement(QWidget* parent = nullptr);
  int m_index = 0;  // the rule shown, from 0
  int m_agree = 0;

 protected:
  void OnInitDialog() override;
  void OnCancel() override { done(2); }

 private:
  void ShowRule();
  void OnForward();
  void OnBack();

  QTextEdit* m_text = nullptr;
  QLabel* m_number;
  QCheckBox* m_agreeBox;
};

class Dlg_RegQuestionnaire : public RegDialog {
  Q_OBJECT
 public:
  explicit Dlg_RegQuestionnaire(bool lockContacts, QWidget* parent = nullptr);

  std::string m_login, m_onlinePassword, m_onlinePassword2, m_phonePassword, m_phonePassword2;
  std::string m_lastName, m_firstName, m_middleName, m_phone, m_email;

 protected:
  void OnInitDialog() override;
  void OnCancel() override;

 private:
  bool Exchange(bool save);
  void OnFinish();

  bool m_lockContacts;
};

}  // namespace account
