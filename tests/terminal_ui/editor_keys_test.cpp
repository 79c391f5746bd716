// The accelerators of the main window reach the script editor in a screen:
// Ctrl+Z and Alt+Backspace undo the last typing, Ctrl+C, Ctrl+V and Ctrl+X
// copy, paste and cut, as the keys a trader presses (the window system
// hands them to the main window, whose accelerators have them first).
#include <QClipboard>

#include "strategy/ui/script_view.h"
#include "tests/terminal_ui/terminal_fixture.h"

namespace terminal_test {

TEST_F(TraderTerminal, TheAcceleratorsUndoCopyAndPasteInTheScriptEditor) {
  Select(0);
  CScriptView* editor = ReplaceByEditor(ViewOfType(6), "Value1 = 1;");
  ASSERT_TRUE(editor);
  Click(editor->Editor()->viewport(), QPoint(200, 5));
  ASSERT_EQ(QApplication::focusWidget(), editor->Editor());
  for (const auto& [key, modifiers] : {std::pair{Qt::Key_Z, Qt::ControlModifier}, std::pair{Qt::Key_Backspace, Qt::AltModifier}}) {
    editor->Editor()->moveCursor(QTextCursor::End);
    Type("x");
    ASSERT_EQ(editor->EditorText(), "Value1 = 1;x");
    Key(key, modifiers);
    EXPECT_EQ(editor->EditorText(), "Value1 = 1;") << QKeySequence(key | modifiers).toString().toStdString();
  }
  // Ctrl+C of the selection, Ctrl+V at the end; Ctrl+X takes it out again.
  editor->Editor()->moveCursor(QTextCursor::Start);
  editor->Editor()->moveCursor(QTextCursor::NextWord, QTextCursor::KeepAnchor);
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Value1 ");
  editor->Editor()->moveCursor(QTextCursor::End);
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(editor->EditorText(), "Value1 = 1;Value1 ");
  QTextCursor pasted = editor->Editor()->textCursor();
  pasted.movePosition(QTextCursor::End);
  pasted.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 7);
  editor->Editor()->setTextCursor(pasted);
  Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(editor->EditorText(), "Value1 = 1;");
}

}  // namespace terminal_test
