// The login dialog is of one size, as its template is: it tells the window
// manager so (the same least and greatest size), which then offers no
// resizing and draws no resize handle under the buttons; every control lies
// whole inside it, also with the wider "Счет" label of a limited access.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QTest>

#include "shell/ui/dlg_login.h"
#include "shell/ui/login_windows.h"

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
