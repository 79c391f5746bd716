#include "shell/ui/login_windows.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <atomic>
#include <exception>
#include <thread>

#include "foundation/dealing_centre_site.h"
#include "platform/qt/keyboard_focus.h"
#include "platform/qt/qt_message_loop.h"
#include "platform/qt/run_blocking.h"
#include "platform/ui/open_url.h"
#include "shell/core/app_profile.h"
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

ConnectingWindow::ConnectingWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Corvant");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Establishing Connection...", this));
}

void ConnectingWindow::reject() {
  if (onCancel) onCancel();
  QDialog::reject();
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
  // reconnect keeps painting behind it.
  m_window->setWindowModality(Qt::ApplicationModal);
  m_window->show();
  // The window the trader looks at takes the keys, so that Esc ends the
  // rounds at once, also where the window manager would leave them where
  // they were.
  platform::qt::TakeKeyboardFocus(*m_window);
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
  if (!m_window) {
    platform::qt::RunBlocking(step);
    return;
  }
  platform::qt::QtMessageLoop::Gui();  // the worker's boxes come to this thread's loop
  QEventLoop loop;
  std::atomic<bool> ended{false};
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      step();
    } catch (...) {
      failure = std::current_exception();
    }
    ended = true;
    // By name: nothing of ours is handed to Qt to free on the other thread.
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  m_window->onCancel = [this, &loop] {
    Cancel();
    loop.quit();
  };
  // Input goes to the window until it is cancelled; then only paints and
  // the workers' calls while the step winds down.
  while (!ended) loop.exec(Cancelled() ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
  m_window->onCancel = [this] { Cancel(); };
  worker.join();
  if (failure) std::rethrow_exception(failure);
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
