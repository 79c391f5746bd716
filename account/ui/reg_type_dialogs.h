#pragma once
// The registration's first question, demo or real account (dialog 225), and
// the short demo form (206). Both keep their values between runs, so a
// refused login reopens the form as it was.
#include <string>

#include "account/ui/reg_dialog.h"

class QCheckBox;
class QRadioButton;

namespace account {

class Dlg_RegistrationType : public RegDialog {
  Q_OBJECT
 public:
  explicit Dlg_RegistrationType(QWidget* parent = nullptr);
  int m_kind = 0;  // 0 demo, 1 real

 protected:
  void OnInitDialog() override;
  void accept() override;

 private:
  QRadioButton* m_demo;
  QRadioButton* m_real;
};

class Dlg_OnlineRegistration : public RegDialog {
  Q_OBJECT
 public:
  explicit Dlg_OnlineRegistration(QWidget* parent = nullptr);
  std::string m_firstName, m_lastName, m_email, m_login, m_password, m_password2;
  std::string m_extra;  // shown nowhere; sent before the promotion suffix
  int m_contest = 0;

 protected:
  void OnInitDialog() override;
  void accept() override;

 private:
  bool Exchange(bool save);
  QCheckBox* m_contestBox;
};

}  // namespace account
