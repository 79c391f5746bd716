// The script editor's colouring: a generated 5 000-line script set into the
// editor's text control with its highlighter (anchor: the same text set into
// a control without one), one keystroke in the middle of it, and the same
// keystroke through the whole editor view (text copied into the script and
// the undo history).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <string>

#include "script/el_script_source.h"
#include "strategy/ui/script_view.h"

namespace {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "corvant-bench-script-colour";
  static char* argv[] = {name, nullptr};
  if (!qApp) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
  }
}

constexpr int kLines = 5000;

// Keywords, numbers, comments, strings and plain names in every line.
const QString& Script() {
  static const QString text = [] {
    std::string s;
    for (int i = 0; i < kLines; ++i) {
      switch (i % 5) {
        case 0: s += "{ moving averages of line " + std::to_string(i) + " }\n"; break;
        case 1: s += "Value1 = Average(Close, " + std::to_string(i % 50 + 2) + ") + Value2[1];\n"; break;
        case 2: s += "If Value1 > Value2 Then Begin\n"; break;
        case 3: s += "  Plot1(Value1, \"Fast\"); Alert(\"cross\");\n"; break;
        default: s += "End;\n"; break;
      }
    }
    return QString::fromStdString(s);
  }();
  return text;
}

void SetText(benchmark::State& state, bool coloured) {
  EnsureApp();
  QPlainTextEdit edit;
  edit.setLineWrapMode(QPlainTextEdit::NoWrap);
  ScriptHighlighter* highlighter = coloured ? new ScriptHighlighter(edit.document()) : nullptr;
  for (auto _ : state) {
    edit.setPlainText(Script());
    benchmark::DoNotOptimize(edit.document()->blockCount());
  }
  (void)highlighter;
  state.counters["lines"] = kLines;
}

void ScriptColourFull(benchmark::State& state) { SetText(state, true); }
void ScriptPlainSetText(benchmark::State& state) { SetText(state, false); }
BENCHMARK(ScriptColourFull)->Unit(benchmark::kMillisecond);
BENCHMARK(ScriptPlainSetText)->Unit(benchmark::kMillisecond);

// Types a character in the middle line and takes it out again (two edits
// per iteration, each coloured).
void ScriptColourKey(benchmark::State& state) {
  EnsureApp();
  QPlainTextEdit edit;
  edit.setLineWrapMode(QPlainTextEdit::NoWrap);
  new ScriptHighlighter(edit.document());
  edit.setPlainText(Script());
  QTextCursor cursor(edit.document()->findBlockByNumber(kLines / 2 + 1));
  cursor.movePosition(QTextCursor::EndOfBlock);
  for (auto _ : state) {
    cursor.insertText("x");
    cursor.deletePreviousChar();
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(ScriptColourKey)->Unit(benchmark::kMicrosecond);

// The same two keystrokes typed into the editor view.
void ScriptEditorKey(benchmark::State& state) {
  EnsureApp();
  CScriptView view;
  view.resize(800, 600);
  view.OnInitialUpdate();
  auto source = script::EL_ScriptSource::Make(1, "BENCH");
  source->m_text = Script().toStdString();
  view.SetScript(std::move(source));
  QTextCursor cursor(view.Editor()->document()->findBlockByNumber(kLines / 2 + 1));
  cursor.movePosition(QTextCursor::EndOfBlock);
  view.Editor()->setTextCursor(cursor);
  for (auto _ : state) {
    QTest::keyClick(view.Editor(), Qt::Key_X);
    QTest::keyClick(view.Editor(), Qt::Key_Backspace);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(ScriptEditorKey)->Unit(benchmark::kMicrosecond);

}  // namespace
