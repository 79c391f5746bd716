// Tab as a trader uses it on a screen that holds the script editor: from
// pane to pane and round again, into the editor and out of it by Ctrl+Tab
// (forward) and Ctrl+Shift+Tab (back) without a character typed into the
// script, while Tab in the editor stays a tab of the text and Ctrl+Tab
// elsewhere still switches to the screen used before.
#include <set>

#include "strategy/ui/script_view.h"
#include "tests/terminal_ui/terminal_fixture.h"

namespace terminal_test {
namespace {

constexpr int kChartsScreen = 1;  // the chart, the rates board and the ticks

class PaneKeys : public TraderTerminal {
 protected:
  // The charts screen with the editor in place of the ticks, a saved
  // script open in it, and the focus on the chart.
  CScriptView* EditorScreen() {
    Select(0);
    Select(kChartsScreen);
    CScriptView* editor = ReplaceByEditor(ViewOfType(10), "Value1 = 1;");
    if (!editor) return nullptr;
    ClickMiddle(ViewOfType(2));
    return FocusView() == ViewOfType(2) ? editor : nullptr;
  }
  // One step along the road: Tab (Shift+Tab back), or Ctrl+Tab
  // (Ctrl+Shift+Tab) out of the editor; the view reached.
  CVelmoraView* Step(CScriptView* editor, bool forward) {
    const bool inEditor = FocusView() == editor;
    Qt::KeyboardModifiers modifiers = inEditor ? Qt::ControlModifier : Qt::NoModifier;
    if (!forward) modifiers |= Qt::ShiftModifier;
    Key(Qt::Key_Tab, modifiers);
    return FocusView();
  }
};

TEST_F(PaneKeys, TabGoesRoundEveryPaneAndCtrlTabLeavesTheEditorUntouched) {
  CScriptView* editor = EditorScreen();
  ASSERT_TRUE(editor);
  const std::vector<CVelmoraView*> views = Views();
  ASSERT_EQ(views.size(), 3u);

  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "back");
    // As many steps as there are panes reach each of them once and come
    // back to the chart.
    std::vector<CVelmoraView*> road{FocusView()};
    for (std::size_t i = 0; i < views.size(); ++i) road.push_back(Step(editor, forward));
    EXPECT_EQ(road.back(), road.front());
    EXPECT_EQ(std::set<CVelmoraView*>(road.begin(), road.end() - 1),
              std::set<CVelmoraView*>(views.begin(), views.end()));
    // Nothing was typed into the script on the way.
    EXPECT_EQ(editor->EditorText(), "Value1 = 1;");
    EXPECT_FALSE(editor->Script()->m_dirty);
    EXPECT_EQ(editor->CaptionText().find('*'), std::string::npos) << editor->CaptionText();
  }

  // Tab in the editor is a tab of the script, and the focus stays there.
  ClickMiddle(editor->Editor()->viewport());
  editor->Editor()->moveCursor(QTextCursor::End);
  Key(Qt::Key_Tab);
  EXPECT_EQ(editor->EditorText(), "Value1 = 1;\t");
  EXPECT_EQ(QApplication::focusWidget(), editor->Editor());

  // Ctrl+Shift+Tab as the window system gives it (Backtab) leaves backwards
  // as Shift+Tab from the pane after the editor comes back to it.
  Key(Qt::Key_Tab, Qt::ControlModifier);
  CVelmoraView* after = FocusView();
  ASSERT_NE(after, editor);
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_EQ(FocusView(), editor);
  Key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  CVelmoraView* before = FocusView();
  EXPECT_NE(before, editor);
  EXPECT_NE(before, after);
  EXPECT_EQ(editor->EditorText(), "Value1 = 1;\t");

  // Out of the editor, Ctrl+Tab is the screen used before.
  Key(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(Current(), Screen(0));
}

}  // namespace
}  // namespace terminal_test
