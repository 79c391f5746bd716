// The editor's undo ring: order, the 100-state limit, reset.
#include <gtest/gtest.h>

#include <string>

#include "strategy/edit_history.h"

namespace {

TEST(EditHistory, UndoWalksBackToTheOpenedText) {
  EditHistory history;
  history.Reset("a");
  history.Record("ab", 2, 2);
  history.Record("abc", 3, 3);
  EditState state;
  ASSERT_TRUE(history.Undo(state));
  EXPECT_EQ(state.text, "ab");
  EXPECT_EQ(state.selStart, 2);
  ASSERT_TRUE(history.Undo(state));
  EXPECT_EQ(state.text, "a");
  // Reset was given no selection, so undoing to the opened text puts both ends at 0.
  EXPECT_EQ(state.selEnd, 0);
  EXPECT_FALSE(history.Undo(state));  // the editor beeps
  EXPECT_EQ(history.Current().text, "a");
}

TEST(EditHistory, KeepsOnlyTheLastHundredStatesAcrossTheWrap) {
  EditHistory history;
  history.Reset("0");
  // Reset and 101 records make 102 states, "0" to "101". Recording "101" drops "0", so 100 undos
  // lead from "101" back to "1".
  for (int i = 1; i <= 101; ++i) history.Record(std::to_string(i), 0, 0);
  EXPECT_EQ(history.Count(), EditHistory::kSlots);
  EditState state;
  int undone = 0;
  std::string last;
  while (history.Undo(state)) {
    ++undone;
    last = state.text;
  }
  EXPECT_EQ(undone, 100);
  EXPECT_EQ(last, "1");  // "0" was overwritten
}

TEST(EditHistory, RecordAfterUndoContinuesFromThere) {
  EditHistory history;
  history.Reset("x");
  history.Record("xy", 0, 0);
  EditState state;
  ASSERT_TRUE(history.Undo(state));
  // Recording here discards "xy", which had been undone. The next undo therefore goes from "xz"
  // straight to "x", and the one after it finds nothing.
  history.Record("xz", 0, 0);
  ASSERT_TRUE(history.Undo(state));
  EXPECT_EQ(state.text, "x");
  EXPECT_FALSE(history.Undo(state));
}

}  // namespace
