// The menu bar's keyboard mode under a style that does not offer it: F10's
// road still puts the focus on the bar's first entry and gives it back.
#include "shell/ui/menu_bar_keys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCommonStyle>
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
