#include "shell/ui/login_windows.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include "foundation/dealing_centre_site.h"
#include "platform/qt/run_blocking.h"
#include "platform/ui/open_url.h"
#include "shell/core/app_profile.h"
#include "shell/core/update_files.h"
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
  // A proxy that every connection went through is the first thing to look
  // at: the box names it and where it came from.
  if (const std::string proxy = ProxyForTrader(ProxySettings::Current()); !proxy.empty()) {
    auto* through = new QLabel(QString::fromStdString(proxy), this);
    through->setObjectName("proxy");
    through->setWordWrap(true);
    layout->addWidget(through);
  }
  layout->addWidget(ok, 0, Qt::AlignHCenter);
}

const char* Dlg_CantConnect::FaqAddress() { return kDealingCentreConnectionFaqUrl; }

ConnectingWindow::ConnectingWindow(QWidget* parent) : WaitWindow("Establishing Connection...", parent) {
  setWindowTitle("Corvant");
}

void RunDownload(QWidget* parent, const UpdateDownload& download) {
  if (!qApp || QThread::currentThread() != qApp->thread()) {
    download({});
    return;
  }
  platform::qt::WaitWindow window("Downloading...", parent);
  window.setObjectName("548");
  window.setWindowTitle("Downloading...");
  platform::qt::RunWhileShown(window, download);
}

LoginSteps WindowLoginSteps() {
  LoginSteps steps = LoginSteps::Real();
  steps.downloadServerList = [](ServerSettings& servers) {
    bool downloaded = false;
    RunDownload(nullptr, [&](const std::function<bool()>& cancelled) {
      downloaded = DownloadServerList(servers, cancelled);
    });
    return downloaded;
  };
  steps.updateParameters = [] {
    RunDownload(nullptr, [](const std::function<bool()>& cancelled) {
      UpdateParameters(kVersionFileTimeoutMs, kParametersFileTimeoutMs, cancelled);
    });
  };
  return steps;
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
  // Centred on the window in front, else on the screen: a box without an
  // owner, the first window of a run, would otherwise open in the screen's
  // corner where no window manager places it.
  QWidget* over = QApplication::activeWindow();
  Dlg_CantConnect dialog(over);
  dialog.adjustSize();
  QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
  const QRect area = over ? over->frameGeometry() : screen ? screen->availableGeometry() : QRect();
  if (area.isValid()) dialog.move(area.center() - dialog.rect().center());
  dialog.exec();
}

bool QtLoginDialogs::Register(LoginState& state) { return RegistrationFlow() && RegistrationFlow()(state); }

void QtLoginServer::BeginRounds() {
  SessionLoginServer::BeginRounds();
  if (!qApp || QThread::currentThread() != qApp->thread()) return;
  m_returnTo = QApplication::activeWindow();
  m_returnFocus = QApplication::focusWidget();
  m_window = std::make_unique<ConnectingWindow>();
  m_window->onCancel = [this] { Cancel(); };
  // Nothing else takes input while the rounds run; the main window of a
  // reconnect keeps painting behind it. The window the trader looks at
  // takes the keys, so that Esc ends the rounds at once, also where the
  // window manager would leave them where they were.
  m_window->ShowInFront();
}

void QtLoginServer::EndRounds() {
  if (!m_window) return;
  m_window.reset();
  // The keys go back where they went before the rounds (the main window of
  // a reconnect).
  if (m_returnTo) m_returnTo->activateWindow();
  if (m_returnFocus) m_returnFocus->setFocus();
}

void QtLoginServer::RunStep(const std::function<void()>& step) {
  // Rounds that were ended have nothing left to wait for: their steps
  // answer at once, and the window is gone.
  if (!m_window || Cancelled()) {
    platform::qt::RunBlocking(step);
    return;
  }
  platform::qt::RunBehind(*m_window, step);
}

ConnectAnswer QtLoginServer::ConnectAttempt(const std::string& address, std::uint16_t port, int timeout_ms) {
  ConnectAnswer answer = ConnectAnswer::kFailed;
  RunStep([&] { answer = SessionLoginServer::ConnectAttempt(address, port, timeout_ms); });
  return answer;
}

bool QtLoginServer::Pause(int ms) {
  bool waited = true;
  RunStep([&] { waited = SessionLoginServer::Pause(ms); });
  return waited;
}

LogonAnswer QtLoginServer::Logon(const std::string& login, const std::string& password, std::int32_t mode) {
  LogonAnswer answer = LogonAnswer::kNoReply;
  RunStep([&] { answer = SessionLoginServer::Logon(login, password, mode); });
  return answer;
}
