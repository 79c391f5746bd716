#include "shell/ui/login_windows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/run_blocking.h"
#include "platform/ui/open_url.h"
#include "shell/ui/dlg_login.h"

Dlg_CantConnect::Dlg_CantConnect(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Corvant");
  auto* text = new QLabel("НЕТ СОЕДИНЕНИЯ С СЕРВЕРОМ!", this);
  text->setObjectName("1202");
  auto* see = new QLabel("Возможные причины см.", this);
  auto* link = new QLabel(QString("<a href=\"%1\">%1</a>").arg(FaqAddress()), this);
  link->setObjectName("1185");
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  connect(link, &QLabel::linkActivated, [](const QString& url) { platform::ui::OpenUrl(url.toStdString()); });
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("1");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* line = new QHBoxLayout;
  line->addWidget(see);
  line->addWidget(link);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addLayout(line);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
}

const char* Dlg_CantConnect::FaqAddress() { return "https://www.halvex.example/faq/connection.html"; }

ConnectingWindow::ConnectingWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Corvant");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Establishing Connection...", this));
}

namespace {
QtLoginDialogs::Registration& RegistrationFlow() {
  static QtLoginDialogs::Registration run;
  return run;
}
}  // namespace

void QtLoginDialogs::SetRegistration(Registration run) { RegistrationFlow() = std::move(run); }
bool QtLoginDialogs::RegistrationAvailable() { return static_cast<bool>(RegistrationFlow()); }

bool QtLoginDialogs::RunLogin(LoginForm& form) {
  Dlg_Login dialog(form);
  dialog.SetRegistrationAvailable(RegistrationAvailable());
  if (dialog.exec() != QDialog::Accepted) return false;
  form = dialog.Form();
  return true;
}

void QtLoginDialogs::ShowCantConnect() {
  Dlg_CantConnect dialog;
  dialog.exec();
}

bool QtLoginDialogs::Register(LoginState& state) { return RegistrationFlow() && RegistrationFlow()(state); }

bool QtLoginServer::ConnectAttempt(const std::string& address, std::uint16_t port, int timeout_ms) {
  ConnectingWindow window;
  window.show();
  bool ok = false;
  platform::qt::RunBlocking([&] { ok = SessionLoginServer::ConnectAttempt(address, port, timeout_ms); }, &window);
  return ok;
}

LogonAnswer QtLoginServer::Logon(const std::string& login, const std::string& password, std::int32_t mode) {
  LogonAnswer answer = LogonAnswer::kNoReply;
  platform::qt::RunBlocking([&] { answer = SessionLoginServer::Logon(login, password, mode); });
  return answer;
}
