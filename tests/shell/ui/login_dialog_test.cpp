// The login dialog is of one size, as its template is: it tells the window
// manager so (the same least and greatest size), which then offers no
// resizing and draws no resize handle under the buttons; every control lies
// whole inside it, also with the wider "Счет" label of a limited access.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include "shell/ui/dlg_login.h"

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
