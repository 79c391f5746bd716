// The main window's menu bar along every road that changes the active view:
// new and deleted screens, a switch of screens, panes replaced through the
// window-type chooser and closed, full screen and back. The bar keeps every
// menu it had, and the slot of the view's menu shows the active view's own
// menu, once, or the frame's own entry when no view is active.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "shell/ui/velmora_view.h"
#include "tests/terminal_ui/terminal_fixture.h"

namespace terminal_test {
namespace {

using test_support::Settle;

std::vector<std::string> MenuNames(CMainFrame& frame) {
  std::vector<std::string> names;
  for (QAction* action : frame.menuBar()->actions()) names.push_back(action->text().toStdString());
  return names;
}

// The positions of the bar that open a view's menu, and whose view's.
struct ViewMenus {
  std::vector<int> positions;
  std::vector<const CVelmoraView*> owners;
};

ViewMenus ViewMenusOf(CMainFrame& frame, const std::vector<CVelmoraView*>& views) {
  ViewMenus found;
  const QList<QAction*> bar = frame.menuBar()->actions();
  for (int pos = 0; pos < bar.size(); ++pos)
    for (const CVelmoraView* view : views)
      if (view->ContextMenu() && bar[pos] == view->ContextMenu()->menuAction()) {
        found.positions.push_back(pos);
        found.owners.push_back(view);
      }
  return found;
}

class MenuBar : public TraderTerminal {
 protected:
  void Command(int id) {
    Frame().Router().UpdateAll();
    Frame().Router().Action(id)->trigger();
    Settle();
  }
  // Every view of every screen built so far, the full-screen one included.
  std::vector<CVelmoraView*> AllViews() {
    std::vector<CVelmoraView*> views;
    for (int i = 0; i < app->Screens().Count(); ++i)
      if (CScreen* screen = Screen(i); screen && screen->GetRootSplitter())
        for (CVelmoraView* view : screen->GetRootSplitter()->findChildren<CVelmoraView*>()) views.push_back(view);
    if (CVelmoraView* full = CVelmoraView::FullScreenView()) views.push_back(full);
    return views;
  }
  // The bar has the names it had, and its slot opens the active view's
  // menu and no other view's.
  void ExpectBar(const std::vector<std::string>& names, const std::string& step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(MenuNames(Frame()), names);
    const CVelmoraView* active = Current() ? Current()->GetActiveView() : nullptr;
    const ViewMenus menus = ViewMenusOf(Frame(), AllViews());
    if (active) {
      EXPECT_EQ(menus.positions, std::vector<int>{3});
      EXPECT_EQ(menus.owners, std::vector<const CVelmoraView*>{active});
    } else {
      EXPECT_TRUE(menus.positions.empty());
    }
  }
  void FocusFirstView(const std::string& step) {
    const std::vector<CVelmoraView*> views = Views();
    ASSERT_FALSE(views.empty()) << step;
    ClickMiddle(views.front());
    ASSERT_EQ(Current()->GetActiveView(), views.front()) << step;
  }
};

TEST_F(MenuBar, NewAndDeletedScreensAndPanesReplacedThroughTheChooserKeepEveryMenu) {
  Select(0);
  FocusFirstView("start");
  const std::vector<std::string> names = MenuNames(Frame());
  ASSERT_EQ(names.size(), 10u);
  EXPECT_EQ(names[4], "&Содержание");
  EXPECT_EQ(names[5], "Опо&вещение");
  EXPECT_EQ(names[6], "Сч&ет");
  ExpectBar(names, "start");
  const int screens = app->Screens().Count();
  for (int round = 1; round <= 3; ++round) {
    const std::string step = "round " + std::to_string(round);
    Command(app_cmd::kAddScreen);  // Экран → Новый
    ASSERT_EQ(app->Screens().Count(), screens + 1) << step;
    ExpectBar(names, step + ": new screen");
    // Its empty pane given a view through the chooser, and that view given
    // another, before the screen goes.
    CVelmoraView* empty = ViewOfType(1);
    ASSERT_TRUE(empty) << step;
    ClickMiddle(empty);
    CVelmoraView* news = Replace(empty, 11);
    ASSERT_TRUE(news && news->GetViewType() == 11) << step;
    ExpectBar(names, step + ": chooser");
    Replace(news, 1);
    ExpectBar(names, step + ": chooser again");
    Command(app_cmd::kRemoveScreen);  // Экран → Удалить
    ASSERT_EQ(app->Screens().Count(), screens) << step;
    ExpectBar(names, step + ": deleted screen");
  }
  // The frame's own entries still do their work.
  EXPECT_EQ(Frame().menuBar()->actions()[5]->data().toInt(), 32782);
  EXPECT_EQ(Frame().menuBar()->actions()[4]->data().toInt(), view_cmd::kAssignView);
}

TEST_F(MenuBar, ClosedPanesSwitchedScreensAndFullScreenKeepEveryMenu) {
  Select(0);
  FocusFirstView("start");
  const std::vector<std::string> names = MenuNames(Frame());
  // A pane split off and closed again: the view that goes takes its menu
  // with it, the frame's entries stay.
  CVelmoraView* first = Views().front();
  first->OnCommand(view_cmd::kSplitVertically);
  Settle();
  CVelmoraView* added = nullptr;
  for (CVelmoraView* view : Views())
    if (view->GetViewType() == 1) added = view;
  ASSERT_TRUE(added);
  ClickMiddle(added);
  ExpectBar(names, "split");
  added->OnCommand(view_cmd::kDeleteFrame);
  Settle();
  // The focus went on to the remaining pane: that view is in use.
  EXPECT_EQ(Current()->GetActiveView(), FocusView());
  ExpectBar(names, "closed pane");
  for (int round = 0; round < 2; ++round) {
    for (int screen = 0; screen < app->Screens().Count(); ++screen) {
      Select(screen);
      ExpectBar(names, "screen " + std::to_string(screen));
      FocusFirstView("screen " + std::to_string(screen));
      ExpectBar(names, "screen " + std::to_string(screen) + " clicked");
    }
  }
  // Full screen and back.
  Select(0);
  FocusFirstView("full screen");
  CVelmoraView* view = Current()->GetActiveView();
  Key(Qt::Key_Escape);
  ASSERT_TRUE(CVelmoraView::FullScreen());
  Key(Qt::Key_Escape);
  ASSERT_FALSE(CVelmoraView::FullScreen());
  EXPECT_EQ(Current()->GetActiveView(), view);
  ExpectBar(names, "back from full screen");
  Select(1);
  ExpectBar(names, "another screen after full screen");
}

}  // namespace
}  // namespace terminal_test
