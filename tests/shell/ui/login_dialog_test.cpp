// The login dialog is of one size, as its template is: it tells the window
// manager so (the same least and greatest size), which then offers no
// resizing and draws no resize handle under the buttons; every control lies
// whole inside it, also with the wider "Счет" label of a limited access.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QTest>

#include "shell/core/app_profile.h"
#include "shell/ui/dlg_login.h"
#include "shell/ui/login_windows.h"
#include "tests/support/test_support.h"

TEST(LoginDialog, HasOneSizeThatHoldsEveryControl) {
  LoginForm form;
  form.login = "demo";
  form.password = "demo";
  for (int mode : {0, 2}) {
    SCOPED_TRACE(mode);
    form.mode = mode;
    Dlg_Login dialog(form);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.size(), dialog.minimumSize());
    for (const QWidget* control : dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (!control->isVisible() || control->isWindow()) continue;
      EXPECT_TRUE(dialog.rect().contains(control->geometry(), true)) << control->objectName().toStdString();
    }
  }
}

// Alt with a letter the dialog has no command for types nothing over the
// login or the password; the letters themselves and AltGr's still type.
TEST(LoginDialog, AltWithALetterTypesNothingIntoTheFields) {
  LoginForm form;
  form.login = "demo";
  Dlg_Login dialog(form);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  for (const char* id : {"1000", "1001"}) {
    SCOPED_TRACE(id);
    auto* edit = dialog.findChild<QLineEdit*>(id);
    ASSERT_NE(edit, nullptr);
    edit->setText("demo");
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(edit->text(), "demo");
    QTest::keyClick(edit, Qt::Key_C);
    QTest::keyClick(edit, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);  // AltGr+Q: "@" on a German keyboard
    EXPECT_EQ(edit->text().left(5), "democ");
  }
}

// The first "НЕТ СОЕДИНЕНИЯ С СЕРВЕРОМ!" of a run has no window to open over:
// it opens in the middle of the screen, not in its corner. It is placed by
// the program: a display without a window manager leaves a window nobody
// placed at the corner (the offscreen one used here centres it anyway).
TEST(LoginDialog, TheNoConnectionBoxOpensInTheMiddleOfTheScreen) {
  QRect shown;
  bool placed = false;
  QTimer::singleShot(0, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      shown = box->frameGeometry();
      placed = box->testAttribute(Qt::WA_Moved);
      box->close();
    }
  });
  QtLoginDialogs().ShowCantConnect();
  ASSERT_TRUE(shown.isValid());
  EXPECT_TRUE(placed);
  const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
  EXPECT_LE((shown.center() - middle).manhattanLength(), 4) << shown.x() << "," << shown.y();
}

// A proxy that was turned on by a damaged settings file ("is On=0" read as
// "is On=1") sends every connection to 0.0.0.0:0: the box that says no
// connection was made names the proxy, where it came from and that its
// address cannot be used; without a proxy it says nothing of one.
TEST(LoginDialog, TheNoConnectionBoxNamesTheProxyTheConnectionsWentThrough) {
  testsupport::ScopedHome home;
  testsupport::WriteFile(home.path() / "Velmora.ini", "[proxy]\r\nis On=1\r\naddr=0.0.0.0\r\nport=0\r\n");
  ServerSettings servers;
  ProxySettings proxy;
  ReadProfile(servers, proxy);
  const ProxySettings before = ProxySettings::Current();
  ProxySettings::SetCurrent(proxy);
  {
    Dlg_CantConnect box;
    auto* through = box.findChild<QLabel*>("proxy");
    ASSERT_NE(through, nullptr);
    EXPECT_EQ(through->text().toStdString(),
              "Соединение шло через прокси 0.0.0.0:0, заданный в файле настроек соединения " + ProfileFile() +
                  " (раздел [proxy], «is On=1»): по такому адресу соединиться нельзя. Проверьте настройки прокси "
                  "(кнопка «Соединение ...» окна входа).");
  }
  proxy.SetAddress(TextToHostAddress("10.0.0.5"));
  proxy.SetPort(3128);
  ProxySettings::SetCurrent(proxy);
  {
    Dlg_CantConnect box;
    auto* through = box.findChild<QLabel*>("proxy");
    ASSERT_NE(through, nullptr);
    EXPECT_EQ(through->text().toStdString(),
              "Соединение шло через прокси 10.0.0.5:3128, введённый в настройках соединения. Проверьте настройки "
              "прокси (кнопка «Соединение ...» окна входа).");
  }
  proxy.SetUseProxy(false);
  ProxySettings::SetCurrent(proxy);
  {
    Dlg_CantConnect box;
    EXPECT_EQ(box.findChild<QLabel*>("proxy"), nullptr);
  }
  ProxySettings::SetCurrent(before);
}
