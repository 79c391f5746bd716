// The whole terminal with every kind of view, logged on offline with its
// main window shown at 1280 x 1024 and active, used as a trader uses it:
// keys go to the window with the focus through the main window's
// accelerators first (as the window system delivers them), clicks go to the
// window under the point, and the views' dialogs on creation answer OK.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "data/data_manager.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/marlo_app.h"
#include "shell/ui/screen.h"
#include "tests/support/offline_terminal.h"

class CScriptView;

namespace terminal_test {

// The chart view's services for a test: no server, a new chart opens on
// the first instrument at one hour (defined apart from the Qt keywords).
void InstallChartServices();
void RemoveChartServices();

// The window types, by the menu commands that make them (0: only the
// window-type chooser makes it).
struct WindowType {
  int type;
  int command;
  const char* name;
};
const std::vector<WindowType>& WindowTypes();

class TraderTerminal : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  CMainFrame& Frame() { return *app->MainFrame(); }
  CScreen* Screen(int index) { return static_cast<CScreen*>(app->Screens().At(index)); }
  CScreen* Current() { return app->GetCurrentScreen(); }
  void Select(int index);
  // A key as the window system gives it: to the window with the focus (the
  // main window when none has it), the accelerators having it first.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void Type(const QString& text);
  // A click at a point of a window, given to the window under it as the
  // window system would (which also moves the focus).
  void Click(QWidget* window, QPoint at);
  void ClickMiddle(QWidget* window) { Click(window, window->rect().center()); }
  // The views of the screen shown, in pane order.
  std::vector<CVelmoraView*> Views();
  CVelmoraView* ViewOfType(int type);
  // The view that holds the keyboard's focus.
  static CVelmoraView* FocusView();
  // Turns a view into one of another type as the window-type chooser
  // does; the new view.
  CVelmoraView* Replace(CVelmoraView* view, int type);
  // Turns a view into the script editor holding a saved function of that
  // text; null when it could not.
  CScriptView* ReplaceByEditor(CVelmoraView* view, const std::string& text);
  // A pane of a splitter, and the view it holds now.
  struct Pane {
    QWidget* splitter = nullptr;
    int row = 0, col = 0;
  };
  static Pane PaneOf(CVelmoraView* view);
  static CVelmoraView* ViewIn(const Pane& pane);

  // Whether the program knows its instrument list (EUR/USD) at the start;
  // without it the list is the test's to give.
  bool listAtStart = true;
  test_support::OfflineTerminal terminal{"corvant_terminal"};
  std::unique_ptr<CMarloApp>& app = terminal.app;
  DataManager manager;
};

}  // namespace terminal_test
