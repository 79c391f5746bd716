/*
 * Checks how a ScreenList keeps its current and previous indices, and which calls reach its
 * screens, while screens are added, moved, replaced and removed. The fixture fills a list with
 * screens that write to one shared log, selects a starting index and clears the log, so a test
 * that reads the log sees just what its own steps caused. Tests then compare indices, names and
 * the log, in full or by its last entry.
 */
#include "shell/core/screen_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A screen that writes what happens to it into a shared log.
class LoggedScreen : public shell::ScreenItem {
 public:
  LoggedScreen(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
  std::string Name() const override { return m_name; }
  void Show() override { m_log.push_back("show " + m_name); }
  void Hide() override { m_log.push_back("hide " + m_name); }
  void RepaintTabs() override { m_log.push_back("tabs " + m_name); }

 private:
  std::string m_name;
  std::vector<std::string>& m_log;
};

struct Screens : ::testing::Test {
  // Declared before list so that it is destroyed after it: the screens handed to the list hold a
  // reference to this vector.
  std::vector<std::string> log;
  shell::ScreenList list;
  void Make(std::initializer_list<const char*> names, int current) {
    for (const char* n : names) list.Append(std::make_unique<LoggedScreen>(n, log));
    list.SelectScreen(current, true);
    log.clear();
  }
  // Gives the name behind the previous index, or "-" when At has no screen there, so a test can
  // tell a shifted index from a changed screen.
  std::string Previous() const { return list.At(list.Previous()) ? list.At(list.Previous())->Name() : "-"; }
};

}  // namespace

TEST_F(Screens, RemovingTheOnlyScreenDoesNothing) {
  Make({"A"}, 0);
  EXPECT_FALSE(list.DeleteScreen(list.Current()));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_TRUE(log.empty());
}

TEST_F(Screens, NextAndPreviousDoNotWrapRound) {
  Make({"A", "B", "C"}, 2);
  EXPECT_FALSE(list.NextScreen());
  EXPECT_EQ(list.Current(), 2);
  list.SelectScreen(0, true);
  EXPECT_FALSE(list.PrevScreen());
  EXPECT_EQ(list.Current(), 0);
  EXPECT_TRUE(list.NextScreen());
  EXPECT_EQ(list.Current(), 1);
  EXPECT_EQ(Previous(), "A");
}

TEST_F(Screens, CtrlTabRightAfterStartUpSelectsScreenOneWhenThereIsOne) {
  Make({"A", "B"}, 0);
  // As at start-up: the first screen shown with nothing before it.
  shell::ScreenList fresh;
  fresh.Append(std::make_unique<LoggedScreen>("A", log));
  fresh.Append(std::make_unique<LoggedScreen>("B", log));
  fresh.SelectScreen(0, false);
  ASSERT_EQ(fresh.Previous(), -1);
  // With previous at -1 the call falls back to index 1. That makes 0 the previous index, which is
  // why the second call returns there.
  EXPECT_TRUE(fresh.PreviousScreen());
  EXPECT_EQ(fresh.Current(), 1);
  EXPECT_TRUE(fresh.PreviousScreen());  // and back
  EXPECT_EQ(fresh.Current(), 0);

  shell::ScreenList single;
  single.Append(std::make_unique<LoggedScreen>("A", log));
  single.SelectScreen(0, false);
  EXPECT_FALSE(single.PreviousScreen());
  EXPECT_EQ(single.Current(), 0);
}

TEST_F(Screens, DraggingTheCurrentTabKeepsPreviousOnItsScreen) {
  Make({"A", "B", "C", "D"}, 2);
  list.SelectScreen(0, true);  // current A, previous C (2)
  ASSERT_EQ(list.Previous(), 2);
  // A goes from 0 to 2, so B and C each slide one place left. C was previous at 2 and must now be
  // found at 1.
  EXPECT_TRUE(list.MoveScreen(2));
  EXPECT_EQ(list.Names(), (std::vector<std::string>{"B", "C", "A", "D"}));
  EXPECT_EQ(list.Current(), 2);
  EXPECT_EQ(list.Previous(), 1);
  EXPECT_EQ(Previous(), "C");
  // Back to the left.
  EXPECT_TRUE(list.MoveScreen(0));
  EXPECT_EQ(list.Names(), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(Previous(), "C");
  EXPECT_FALSE(list.MoveScreen(0));  // onto itself
  // Four screens give the targets 0 to 3, so 4 is refused.
  EXPECT_FALSE(list.MoveScreen(4));
}

TEST_F(Screens, RemovingAScreenKeepsTheSameScreensCurrentAndPrevious) {
  Make({"A", "B", "C", "D"}, 1);
  list.SelectScreen(3, true);  // current D, previous B
  // Everything after A slides down: D goes from 3 to 2 and B from 1 to 0. The next DeleteScreen(0)
  // therefore removes B.
  EXPECT_TRUE(list.DeleteScreen(0));
  EXPECT_EQ(list.GetCurrentScreen()->Name(), "D");
  EXPECT_EQ(Previous(), "B");  // previous is adjusted as a move adjusts it
  EXPECT_TRUE(list.DeleteScreen(0));  // the previous screen itself goes
  EXPECT_EQ(list.GetCurrentScreen()->Name(), "D");
  EXPECT_EQ(list.Previous(), -1);
  // Removing a screen that is not current ends with a tab repaint on the current one, not with
  // another Show.
  EXPECT_EQ(log.back(), "tabs D");
}

TEST_F(Screens, RemovingTheCurrentScreenShowsTheFirst) {
  Make({"A", "B", "C"}, 0);
  list.SelectScreen(2, true);  // current C, previous A
  EXPECT_TRUE(list.DeleteScreen(2));
  EXPECT_EQ(list.GetCurrentScreen()->Name(), "A");
  EXPECT_EQ(list.Previous(), -1);  // A is current itself now
  EXPECT_EQ(log.back(), "show A");
}

TEST_F(Screens, NewAndReplacedScreensAreShown) {
  Make({"A", "B"}, 1);
  list.NewScreen(std::make_unique<LoggedScreen>("New1", log));
  EXPECT_EQ(list.Current(), 2);
  EXPECT_EQ(Previous(), "B");
  // The old screen must be hidden before the new one is shown.
  EXPECT_EQ(log, (std::vector<std::string>{"hide B", "show New1"}));
  // The replacement takes over index 2, so the previous index stays at 1.
  EXPECT_TRUE(list.ReplaceScreen(2, std::make_unique<LoggedScreen>("Loaded", log)));
  EXPECT_EQ(list.GetCurrentScreen()->Name(), "Loaded");
  EXPECT_EQ(Previous(), "B");  // Ctrl+Tab still goes back to B
  EXPECT_FALSE(list.ReplaceScreen(5, std::make_unique<LoggedScreen>("X", log)));
  EXPECT_FALSE(list.SelectScreen(-1, true));
  EXPECT_TRUE(list.SelectScreen(2, true));  // already current: no change
  EXPECT_EQ(log.back(), "show Loaded");
}
