/*
 * Sends command ids through a router whose chain is view, then frame, then application, with one
 * log shared by the three links showing who ran what. The first link with a handler takes a
 * command, and a link's update handler can set the enabled, checked and text state of the id's
 * action. Those states are refreshed by UpdateAll, by a watched menu about to open, and by a
 * timer; keys bound to ids end in the same routing.
 */
#include "platform/qt/command_router.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

using platform::qt::CommandMap;
using platform::qt::CommandRouter;
using platform::qt::CommandState;

namespace {

// A link of the chain that records what reached it.
struct Link : CommandMap {
  Link(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
  void Handle(int id) {
    // The handler captures this, so a link has to stay at one address while it is in use.
    On(id, [this, id] { log.push_back(name + " " + std::to_string(id)); });
  }
  std::string name;
  std::vector<std::string>& log;
};

struct Chain : ::testing::Test {
  std::vector<std::string> log;
  Link view{"view", log}, frame{"frame", log}, app{"app", log};
  // The router comes after the links it holds pointers to, so it is destroyed before them.
  CommandRouter router;
  void SetUp() override {
    router.SetActiveView(&view);
    router.SetFrame(&frame);
    router.SetApplication(&app);
  }
};

}  // namespace

TEST_F(Chain, ACommandGoesToTheFirstLinkThatHandlesIt) {
  view.Handle(1);
  frame.Handle(1);
  app.Handle(1);
  frame.Handle(2);
  app.Handle(2);
  app.Handle(3);
  for (int id : {1, 2, 3}) EXPECT_TRUE(router.Route(id));
  EXPECT_FALSE(router.Route(4));
  EXPECT_EQ(log, (std::vector<std::string>{"view 1", "frame 2", "app 3"}));

  log.clear();
  router.SetActiveView(nullptr);  // no view has the focus: the frame gets it
  router.Route(1);
  EXPECT_EQ(log, std::vector<std::string>{"frame 1"});
}

TEST_F(Chain, UnhandledCommandsAreDisabledAndUpdateHandlersSetTheState) {
  app.Handle(10);
  frame.Handle(11);
  bool checked = true;
  // The view only has an update handler for 11; the frame's command handler is what keeps the
  // action enabled, since this one leaves enabled alone.
  view.OnUpdate(11, [&](CommandState& s) {
    s.checked = checked;
    s.text = "Полный экран";
  });
  frame.OnUpdate(12, [](CommandState& s) { s.enabled = false; });
  QAction* handled = router.Action(10, "A");
  QAction* updated = router.Action(11, "B");
  QAction* refused = router.Action(12, "C");
  QAction* nobody = router.Action(13, "D");
  router.UpdateAll();
  EXPECT_TRUE(handled->isEnabled());
  EXPECT_TRUE(updated->isEnabled());
  EXPECT_TRUE(updated->isChecked());
  EXPECT_EQ(updated->text(), "Полный экран");
  EXPECT_FALSE(refused->isEnabled());
  EXPECT_FALSE(nobody->isEnabled());
  EXPECT_EQ(router.Action(10), handled);  // one action per id

  checked = false;
  router.UpdateAll();
  EXPECT_FALSE(updated->isChecked());
  // The view leaves the chain: its update handler no longer decides.
  router.SetActiveView(nullptr);
  router.UpdateAll();
  EXPECT_TRUE(updated->isEnabled());
}

TEST_F(Chain, AMenuUpdatesItsActionsBeforeItOpensAndTriggeringRoutes) {
  bool enabled = false;
  frame.Handle(20);
  frame.OnUpdate(20, [&](CommandState& s) { s.enabled = enabled; });
  router.SetUpdatePeriod(0);
  QMenu menu;
  router.WatchMenu(&menu);
  QAction* action = router.Action(20, "Item");
  menu.addAction(action);
  EXPECT_FALSE(action->isEnabled());
  enabled = true;
  // No event loop runs between these steps, so no timer can flip the action: the change has to
  // come from aboutToShow.
  emit menu.aboutToShow();
  EXPECT_TRUE(action->isEnabled());
  action->trigger();
  EXPECT_EQ(log, std::vector<std::string>{"frame 20"});
}

TEST_F(Chain, TheTimerUpdatesTheToolbarsActions) {
  bool enabled = false;
  frame.Handle(30);
  frame.OnUpdate(30, [&](CommandState& s) { s.enabled = enabled; });
  QAction* action = router.Action(30);
  EXPECT_FALSE(action->isEnabled());
  router.SetUpdatePeriod(20);
  enabled = true;
  // The wait runs the event loop the timer needs; 2000 ms leaves room for about 100 periods of 20
  // ms.
  EXPECT_TRUE(QTest::qWaitFor([&] { return action->isEnabled(); }, 2000));
}

TEST_F(Chain, CtrlTabReachesTheRouterBeforeTheFocusMovesAndADisabledKeyDoesNothing) {
  app.Handle(40);
  router.BindKey(QKeySequence(Qt::CTRL | Qt::Key_Tab), 40);
  router.BindKey(QKeySequence(Qt::Key_F9), 41);  // nobody handles 41
  QWidget window;
  auto* first = new QWidget(&window);
  auto* second = new QWidget(&window);
  first->setFocusPolicy(Qt::StrongFocus);
  second->setFocusPolicy(Qt::StrongFocus);
  window.show();
  first->setFocus();
  QTest::keyClick(first, Qt::Key_Tab, Qt::ControlModifier);
  QTest::keyClick(first, Qt::Key_F9);
  EXPECT_EQ(log, std::vector<std::string>{"app 40"});
  router.SetKeyScope(second);  // same window: still caught
  QTest::keyClick(first, Qt::Key_Tab, Qt::ControlModifier);
  QWidget other;
  other.show();
  router.SetKeyScope(first);
  QTest::keyClick(&other, Qt::Key_Tab, Qt::ControlModifier);  // another window: not ours
  // One entry is from before a scope was set and one from the scope of second; the key sent to the
  // other window adds none.
  EXPECT_EQ(log, (std::vector<std::string>{"app 40", "app 40"}));
}
