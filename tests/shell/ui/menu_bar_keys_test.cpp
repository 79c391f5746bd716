// The menu bar's keyboard mode under a style that does not offer it: F10's
// road still puts the focus on the bar's first entry and gives it back.
#include "shell/ui/menu_bar_keys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCommonStyle>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

TEST(MenuBarKeys, F10ReachesTheBarUnderAStyleWithoutAltNavigation) {
  QMainWindow window;
  QCommonStyle plain;
  QMenuBar* bar = window.menuBar();
  bar->setStyle(&plain);
  bar->addMenu("&Один")->addAction("x");
  bar->addMenu("&Два")->addAction("y");
  auto* edit = new QLineEdit(&window);
  window.setCentralWidget(edit);
  window.show();
  QApplication::setActiveWindow(&window);
  edit->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), edit);
  ASSERT_FALSE(bar->style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, bar));

  shell::EnableMenuBarKeys(bar);
  shell::ToggleMenuBarFocus(bar);
  EXPECT_EQ(QApplication::focusWidget(), bar);
  EXPECT_EQ(bar->activeAction(), bar->actions().front());
  shell::ToggleMenuBarFocus(bar);
  EXPECT_EQ(QApplication::focusWidget(), edit);
  EXPECT_EQ(bar->activeAction(), nullptr);
}

// An entry that is a command opens a dialog from the keyboard: when the
// dialog closes, the keys are back in the window that had them, not on a
// bar that no longer takes them.
TEST(MenuBarKeys, ADialogOfACommandEntryGivesTheKeysBackToTheWindowThatHadThem) {
  QMainWindow window;
  QMenuBar* bar = window.menuBar();
  bar->addMenu("&Один")->addAction("x");
  QAction* command = bar->addAction("&Содержание");
  auto* edit = new QLineEdit(&window);
  window.setCentralWidget(edit);
  QWidget* inDialog = nullptr;
  QObject::connect(command, &QAction::triggered, [&] {
    QDialog dialog(&window);
    auto* field = new QLineEdit(&dialog);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    field->setFocus();
    QApplication::processEvents();
    inDialog = QApplication::focusWidget();
    dialog.hide();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
  });
  window.show();
  QApplication::setActiveWindow(&window);
  edit->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), edit);

  shell::EnableMenuBarKeys(bar);
  shell::ToggleMenuBarFocus(bar);
  ASSERT_EQ(QApplication::focusWidget(), bar);
  QTest::keyClick(bar, Qt::Key_Right);
  ASSERT_EQ(bar->activeAction(), command);
  QTest::keyClick(bar, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_NE(inDialog, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), edit);
  // And F10 still takes the bar and gives the keys back after that.
  shell::ToggleMenuBarFocus(bar);
  EXPECT_EQ(QApplication::focusWidget(), bar);
  shell::ToggleMenuBarFocus(bar);
  EXPECT_EQ(QApplication::focusWidget(), edit);
}
