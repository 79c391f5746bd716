// corvant-uiprobe editor: the script editor view, new or read from a View
// element, on the scripts folder of the program folder ($CORVANT_HOME/SCRIPTS).
// Its dialogs take the steps after the one that opened them; the compile
// dialog runs by itself. Each beep prints "beep HZ MS".
#include <QDialog>
#include <QTextCursor>
#include <cstdio>
#include <memory>

#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/qt/command_router.h"
#include "platform/sound/play_sound.h"
#include "script/el_script_library.h"
#include "strategy/ui/parsing_progress_dlg.h"
#include "strategy/ui/script_host_dialogs.h"
#include "strategy/ui/script_view.h"
#include "strategy/ui/user_script_dialogs.h"
#include "tools/corvant-uiprobe/uiprobe.h"

namespace {

// Drives the script editor view from the session's steps and prints what it does. Editor() first
// hooks the process-wide sound player, dialog runner and properties runner, then builds the view
// from a View element or afresh, optionally opens a script in it, and hands it to the session.
// While the session runs, dialogs the view opens consume the following steps, and a dump goes
// through Dump(), where this escaping keeps the script's text on one line. Afterwards the view is
// saved if asked and deleted before the hooks are taken back.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      // Doubled so that a typed backslash and n print as \\n and stay distinct from a real line
      // break, which prints as \n.
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

void Dump(CScriptView& view) {
  // Equal start and end numbers mean a bare caret with nothing selected.
  const QTextCursor cursor = view.Editor()->textCursor();
  std::printf("caption %s\n", view.CaptionText().c_str());
  std::printf("status %s\n", view.StatusText().c_str());
  std::printf("errline %d\n", view.HighlightedLine());
  std::printf("selection %d %d\n", cursor.selectionStart(), cursor.selectionEnd());
  std::printf("modified %d\n", view.Script() && view.Script()->m_dirty ? 1 : 0);
  std::printf("text %s\n", Escaped(view.EditorText()).c_str());
}

// The result indexes the extensions table in Editor() and is also the kind given to
// EL_ScriptSource::Make, so the three orders must agree; -1 marks an unknown word.
int KindOf(const std::string& word) {
  if (word == "function") return 0;
  if (word == "indicator") return 1;
  if (word == "signal") return 2;
  return -1;
}

int Editor(uiprobe::Session& session) {
  const auto& args = session.args();
  int kind = -1;
  std::string name;
  for (std::size_t i = 0; i < args.size(); ++i)
    if (args[i] == "--open") {
      // The length test comes first, so args[i + 1] and args[i + 2] are read only when they exist;
      // kind is set inside the condition.
      if (i + 2 >= args.size() || (kind = KindOf(args[i + 1])) < 0 || args[i + 2].empty())
        return uiprobe::UsageError("editor", "--open wants function|indicator|signal NAME");
      name = args[i + 2];
    }
  auto previousPlayer = platform::sound::SetPlayer([](const std::string& sound, unsigned flags) {
    if (flags & platform::sound::SND_TONE)
      std::printf("beep %s\n", sound.c_str());
    else
      std::printf("sound %s\n", sound.c_str());
    std::fflush(stdout);
  });
  RegisterScriptView();
  uiprobe::RefreshFunctionNames();
  script_dialogs::SetDialogRunner([&session](QDialog& dialog) {
    // The progress dialog runs its own modal loop and takes no steps, so the steps stay for the
    // dialogs that need answers.
    if (qobject_cast<CParsingProgressDlg*>(&dialog)) {
      dialog.setProperty(uiprobe::kRunsItself, true);
      return dialog.exec();
    }
    std::printf("dialog %s\n", dialog.objectName().toStdString().c_str());
    std::fflush(stdout);
    session.RunStepsOn(&dialog);
    // A dialog the steps left open counts as cancelled, so the caller gets a result and isn't left
    // waiting.
    if (dialog.isVisible()) dialog.reject();
    return dialog.result();
  });

  // The script's properties (32885) as the terminal edits them.
  CScriptView::SetPropertiesRunner(
      [](script::EL_ScriptSource& source, QWidget* parent) { return EditScriptSourceProperties(source, parent); });

  auto* view = new CScriptView;
  view->resize(session.Size(QSize(640, 400)));
  if (const auto scr = uiprobe::Option(args, "--scr-view"); !scr.empty()) {
    XML_Parser::Parser parser;
    std::unique_ptr<XML_Parser::Tag> tag(parser.ParseFile(scr));
    if (!tag) return uiprobe::UsageError("editor", "no View element in " + scr);
    view->LoadXml(*tag);
  } else {
    view->OnInitialUpdate();
  }
  if (kind >= 0) {
    static const char* extensions[] = {".ftl", ".itl", ".stl"};
    // With "--open indicator Foo" kind is 1, so "Foo.itl" is looked up; if it exists it is opened,
    // otherwise an empty view gets a new script of kind 1 named Foo.
    if (script::EL_ScriptExists(name + extensions[kind]))
      view->OpenScript(extensions[kind], name, true);
    else
      view->SetScript(script::EL_ScriptSource::Make(kind, name));
  }
  platform::qt::CommandRouter router;
  router.SetActiveView(view);
  session.SetRouter(&router);
  session.SetDumper([view](QWidget*) { Dump(*view); });
  const int result = session.Present(view);
  // Saved after Present(), so the element holds the state the steps left behind.
  if (const auto out = uiprobe::Option(args, "--save"); !out.empty()) {
    XML_Parser::Writer writer;
    if (!writer.Open(out)) return uiprobe::UsageError("editor", "cannot write " + out);
    view->SaveViewXml(writer);
    writer.Close();
  }
  // Goes while the router and the hooks still stand, as its teardown may still use them.
  delete view;
  CScriptView::SetPropertiesRunner({});
  script_dialogs::SetDialogRunner({});
  platform::sound::SetPlayer(previousPlayer);
  return result;
}

UIPROBE_NOUN("editor",
             "editor [--open function|indicator|signal NAME] [--scr-view IN] [--save OUT]: the script editor on the "
             "scripts folder $CORVANT_HOME/SCRIPTS (--open: the saved script, or a new one of that name); its dialogs "
             "take the following steps; prints \"beep HZ MS\" per beep; --dump: caption, status, errline, selection "
             "START END, modified 0|1, text (breaks as \\n)",
             Editor);

}  // namespace
