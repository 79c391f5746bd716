// After a restart, a screen that shows the script editor as its active pane
// gives the editor's text the keys, not the view around it: what the
// trader types goes into the script, on a screen chosen after the start
// and on the screen the terminal starts on (whose first pane is active).
#include "strategy/ui/script_view.h"
#include "tests/terminal_ui/terminal_fixture.h"

namespace terminal_test {

TEST_F(TraderTerminal, AfterARestartTheEditorThatWasActiveTakesTheKeys) {
  struct Case {
    int screen;      // where the editor is: the first screen shows at the start
    int replaced;    // the view type the editor takes the place of
  };
  for (const Case c : {Case{1, 10}, Case{0, 6}}) {
    SCOPED_TRACE(c.screen);
    Select(c.screen);
    CScriptView* editor = ReplaceByEditor(ViewOfType(c.replaced), "");
    ASSERT_TRUE(editor);
    ClickMiddle(editor->Editor()->viewport());
    Type("Value1 = 1;");
    ASSERT_EQ(editor->EditorText(), "Value1 = 1;");
    ASSERT_EQ(FocusView(), editor);
    Select(c.screen == 0 ? 1 : 0);  // the terminal ends on another screen than the editor's

    terminal.End();
    ASSERT_TRUE(terminal.Start());
    terminal.Show(1280, 1024);
    QApplication::setActiveWindow(&Frame());
    test_support::Settle();
    Select(c.screen);
    editor = dynamic_cast<CScriptView*>(ViewOfType(CScriptView::kViewType));
    ASSERT_TRUE(editor);
    EXPECT_EQ(Current()->GetActiveView(), editor);
    EXPECT_EQ(QApplication::focusWidget(), editor->Editor());
    editor->Editor()->moveCursor(QTextCursor::End);
    Type(" Value2 = 2;");
    EXPECT_EQ(editor->EditorText(), "Value1 = 1; Value2 = 2;");
  }
}

}  // namespace terminal_test
