#pragma once
// The main frame's account commands: the stored application shown
// read-only ("&Личная информация"), the change of password, deposit and
// withdrawal; and the registration reached from the login dialog.
#include <functional>
#include <string>

class QWidget;

namespace account {

class RegDialog;

// How a page of these flows is run: modally by default; the probe and the
// tests run their steps on it instead. Returns the page's result.
using PageRunner = std::function<int(RegDialog& page)>;
void SetPageRunner(PageRunner run);
int RunPage(RegDialog& page);

// The personal-data and agreement pages filled from the client's
// registration data, shown one after another; nothing is sent.
void ShowPersonalInfo(QWidget* parent);

// The questionnaire in its change mode; after Next the new passwords go to
// the server (query 118) on a worker, a small window saying so until the
// answer comes, and a box tells it. `logonPassword` is the password the
// terminal logged on with; `keepLogonPassword` gets the logon password to
// keep from now on, once the server took it. `told` (may be empty) hears on
// the window's thread whether the server took the change (false at once
// when the page did not end with Next).
struct PasswordChange {
  std::function<std::string()> logonPassword;
  std::function<void(const std::string&)> keepLogonPassword;
  int timeoutMs = 100000;
};
void ChangePassword(QWidget* parent, const PasswordChange& change, std::function<void(bool)> told = {});

// Installs the account commands in the main frame and the registration in
// the login dialog.
void InstallAccountCommands();

}  // namespace account
