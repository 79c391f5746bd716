#pragma once
// "Вход в Corvant Pro": login, password, access type, the remembered
// settings and offline boxes, registration and the connection settings.
#include <QDialog>

#include "shell/core/login_loop.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class Dlg_Login : public QDialog {
  Q_OBJECT
 public:
  // The form's values are shown; after OK Form() gives them back.
  explicit Dlg_Login(const LoginForm& form, QWidget* parent = nullptr);
  const LoginForm& Form() const { return m_form; }

  // "Регистрация..." works once the registration forms exist.
  void SetRegistrationAvailable(bool available);
  void accept() override;

 private:
  void OnAccessChanged();
  void OnRegister();
  void OnConnection();
  void ColourLabel();

  LoginForm m_form;
  QLineEdit* m_login;
  QLineEdit* m_password;
  QCheckBox* m_remember;
  QCheckBox* m_offline;
  QComboBox* m_access;
  QLabel* m_loginLabel;
  QPushButton* m_register;
};
