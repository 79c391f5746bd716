// The script editor: editing and undo, compile errors marked in the text,
// saved content, failed saves, library export and the recompilation.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>

#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/sound/play_sound.h"
#include "platform/ui/dialogs.h"
#include "script/el_library_file.h"
#include "script/el_script_library.h"
#include "script/el_script_source.h"
#include "shell/ui/shell_dialogs.h"
#include "shell/ui/velmora_view.h"
#include "strategy/ui/parsing_progress_dlg.h"
#include "strategy/ui/script_print_source.h"
#include "strategy/ui/script_view.h"
#include "strategy/ui/user_script_dialogs.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

class ScriptEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    script::EL_SetScriptsFolder(m_dir.path() / "SCRIPTS");
    fs::create_directories(m_dir.path() / "SCRIPTS");
    m_dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
    m_previousDialogs = platform::ui::SetDialogHandler(m_dialogs);
    m_previousPlayer = platform::sound::SetPlayer([this](const std::string& name, unsigned flags) {
      if (flags & platform::sound::SND_TONE) m_beeps.push_back(name);
    });
    m_view = std::make_unique<CScriptView>();
    m_view->resize(600, 400);
    m_view->OnInitialUpdate();
    m_view->show();
  }
  void TearDown() override {
    m_view.reset();
    script_dialogs::SetDialogRunner({});
    script::EL_SetCompileRunner({});
    platform::sound::SetPlayer(m_previousPlayer);
    platform::ui::SetDialogHandler(m_previousDialogs);
    script::EL_SetScriptsFolder({});
  }

  void NewFunction(const std::string& name, const std::string& text) {
    auto source = script::EL_ScriptSource::Make(0, name);
    source->m_text = text;
    m_view->SetScript(std::move(source));
  }
  std::string Caption() const { return m_view->CaptionText(); }
  fs::path Scripts() const { return m_dir.path() / "SCRIPTS"; }
  // Writes a function file as the editor would, compiled when it compiles.
  void WriteFunction(const std::string& name, const std::string& text) {
    auto source = script::EL_ScriptSource::Make(0, name);
    source->m_text = text;
    try {
      source->Compile();
    } catch (...) {
    }
    source->Save();
  }

  testsupport::TempDir m_dir;
  std::shared_ptr<platform::ui::ScriptedDialogs> m_dialogs;
  std::shared_ptr<platform::ui::DialogHandler> m_previousDialogs;
  platform::sound::Player m_previousPlayer;
  std::vector<std::string> m_beeps;
  std::unique_ptr<CScriptView> m_view;
};

TEST_F(ScriptEditor, TypingMarksTheScriptAndUndoWalksBackThenBeeps) {
  auto opened = script::EL_ScriptSource::Make(0, "F");
  opened->m_text = "Value1 = 1;";
  opened->m_dirty = false;  // as opened from its file
  m_view->SetScript(std::move(opened));
  EXPECT_EQ(Caption().back(), ')');
  EXPECT_EQ(Caption().find('*'), std::string::npos);
  platform::qt::CommandState state;
  m_view->OnUpdateCommand(script_cmd::kSave, state);
  EXPECT_FALSE(state.enabled);

  m_view->Editor()->moveCursor(QTextCursor::End);
  QTest::keyClicks(m_view->Editor(), "x");
  EXPECT_NE(Caption().find("F*"), std::string::npos) << Caption();
  EXPECT_EQ(m_view->StatusText(), "Редактирование");
  m_view->OnUpdateCommand(script_cmd::kSave, state);
  EXPECT_TRUE(state.enabled);

  QTest::keyClick(m_view->Editor(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(m_view->EditorText(), "Value1 = 1;");
  EXPECT_TRUE(m_beeps.empty());
  QTest::keyClick(m_view->Editor(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(m_beeps, std::vector<std::string>{"450 50"});
  EXPECT_TRUE(m_view->Script()->m_dirty);  // undo keeps the script modified
}

struct CompileCase {
  const char* text;
  const char* status;
  int errline;
  int selStart, selEnd;
};

// The editor's context menu speaks the program's language throughout: the
// clipboard and undo items too (the key beside an item aside).
TEST_F(ScriptEditor, TheContextMenuIsRussianThroughout) {
  QMenu* menu = m_view->ContextMenu();
  ASSERT_TRUE(menu);
  const QRegularExpression latinWord("[A-Za-z]{2,}");
  int items = 0;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    ++items;
    const QString text = action->text().section('\t', 0, 0);
    EXPECT_FALSE(latinWord.match(text).hasMatch()) << text.toStdString();
  }
  EXPECT_GE(items, 16);
}

TEST_F(ScriptEditor, CompileErrorsAreMarkedWhereTheyStand) {
  const CompileCase cases[] = {
      // The missing END is reported at the end of the text.
      {"Begin Value1 = 1;", "Где-то выше пропущен END", 0, -1, -1},
      {"Begin\n  Value1 = 1;", "Где-то выше пропущен END", 1, -1, -1},
      // A bad character: exactly that character is selected.
      {"Value1 = 1;\nValue2 = 2;\nValue#3 = 3;", "Неиспользуемый символ: #", 2, 29, 30},
      {"F = 1;", "Скрипт успешно скомпилирован!", -1, -1, -1},
  };
  for (const CompileCase& c : cases) {
    NewFunction("F", c.text);
    m_view->OnCommand(script_cmd::kCompile);
    EXPECT_EQ(m_view->StatusText(), c.status) << c.text;
    EXPECT_EQ(m_view->HighlightedLine(), c.errline) << c.text;
    if (c.selStart >= 0) {
      const QTextCursor cursor = m_view->Editor()->textCursor();
      EXPECT_EQ(cursor.selectionStart(), c.selStart) << c.text;
      EXPECT_EQ(cursor.selectionEnd(), c.selEnd) << c.text;
    }
    EXPECT_FALSE(m_view->Compiling());
    EXPECT_FALSE(m_view->Editor()->Busy());
    EXPECT_EQ(Caption().find('*'), std::string::npos) << "saved before compiling: " << Caption();
    m_view->Script()->m_dirty = false;
  }
  // The compiled one was written with its tree.
  script::EL_LibraryReader reader(Scripts() / "F.ftl");
  EXPECT_TRUE(reader.HasFlags(script::EL_FlagTree));
}

// A save that fails says so instead of reporting a successful compile.
TEST_F(ScriptEditor, AFailedSaveIsReportedAndKeepsTheMark) {
  testsupport::WriteFile(m_dir.path() / "blocker", "x");
  script::EL_SetScriptsFolder(m_dir.path() / "blocker" / "SCRIPTS");
  NewFunction("F", "Value1 = 1;");
  m_view->OnCommand(script_cmd::kCompile);
  EXPECT_EQ(m_view->StatusText(), "Не удалось сохранить скрипт!");
  m_view->OnSave();
  EXPECT_EQ(m_view->StatusText(), "Не удалось сохранить скрипт!");
  EXPECT_TRUE(m_view->Script()->m_dirty);
  EXPECT_NE(Caption().find("F*"), std::string::npos);
}

// A folder takes file names of at most 255 bytes. A name of 240 letters
// saves (its temporary file's name is kept short), and so does one of 251
// (255 with ".ftl"); a longer one is refused where it is typed, new or
// Save As, with the limit said; a script that has one anyway (from a
// screen file) says why it is not saved and stays modified.
TEST_F(ScriptEditor, LongNamesSaveUpToTheFileNameLimitAndAreRefusedBeyondIt) {
  const std::string limit = "Слишком длинное имя: не более 251 байт (имя файла с расширением \".ftl\" — не более 255 байт)";
  NewFunction(std::string(240, 'L'), "Value1 = 1;");
  m_view->Script()->m_dirty = true;
  m_view->OnSave();
  EXPECT_EQ(m_view->StatusText(), "Скрипт сохранен!");
  EXPECT_TRUE(fs::exists(Scripts() / (std::string(240, 'L') + ".ftl")));

  std::vector<std::string> typed;  // the names the prompts are answered with, in turn
  script_dialogs::SetDialogRunner([&typed](QDialog& dialog) {
    if (auto* prompt = qobject_cast<CPromptDlg*>(&dialog)) {
      if (typed.empty()) return static_cast<int>(QDialog::Rejected);
      prompt->findChild<QLineEdit*>()->setText(QString::fromStdString(typed.front()));
      typed.erase(typed.begin());
      prompt->accept();
    }
    return dialog.result();
  });
  const std::size_t boxes = m_dialogs->Records().size();
  typed = {std::string(252, 'M')};
  m_view->OnCommand(script_cmd::kSaveAs);
  ASSERT_EQ(m_dialogs->Records().size(), boxes + 1);
  EXPECT_EQ(m_dialogs->Records().back().text, limit);
  EXPECT_EQ(m_view->Script()->m_name, std::string(240, 'L'));
  typed = {std::string(251, 'M')};
  m_view->OnCommand(script_cmd::kSaveAs);
  EXPECT_EQ(m_view->StatusText(), "Новый скрипт");
  EXPECT_TRUE(fs::exists(Scripts() / (std::string(251, 'M') + ".ftl")));

  // A new script: the prompt comes back after the box, and its Cancel ends.
  typed = {std::string(300, 'N')};
  m_view->OnCommand(script_cmd::kNewFunction);
  ASSERT_EQ(m_dialogs->Records().size(), boxes + 2);
  EXPECT_EQ(m_dialogs->Records().back().text, limit);
  EXPECT_EQ(m_view->Script()->m_name, std::string(251, 'M'));

  NewFunction(std::string(300, 'O'), "Value1 = 1;");
  m_view->Script()->m_dirty = true;
  m_view->OnSave();
  EXPECT_EQ(m_view->StatusText(), "Не удалось сохранить скрипт! " + limit);
  EXPECT_TRUE(m_view->Script()->m_dirty);
}

// "×" is not in windows-1251, the code page of the script files: on every
// road that saves, the status line names it and its line, the caret is on
// it and its line highlighted, nothing is written (the saved file stays as
// it was, Save As makes no file) and the script stays open and modified.
TEST_F(ScriptEditor, ACharacterTheFileCannotHoldIsNamedWithItsLineAndNothingIsWritten) {
  WriteFunction("F", "F = 1;");
  const std::string saved = testsupport::ReadFile(Scripts() / "F.ftl");
  const std::string status =
      "Не удалось сохранить скрипт! Символ \"×\" в строке 3 нельзя записать в кодировке windows-1251.";
  script_dialogs::SetDialogRunner([](QDialog& dialog) {
    if (auto* prompt = qobject_cast<CPromptDlg*>(&dialog)) {  // Save As: the new name
      prompt->findChild<QLineEdit*>()->setText("G");
      prompt->accept();
    }
    return dialog.result();
  });
  struct Case {
    const char* road;
    std::function<void()> run;
  } cases[] = {
      {"save", [this] { m_view->OnCommand(script_cmd::kSave); }},
      {"save or the screen", [this] { m_view->OnCommand(script_cmd::kSaveShortcut); }},
      {"compile", [this] { m_view->OnCommand(script_cmd::kCompile); }},
      {"save as", [this] { m_view->OnCommand(script_cmd::kSaveAs); }},
      {"another script, saving this one",
       [this] {
         m_dialogs->QueueQuestionAnswers({platform::ui::BoxAnswer::Yes});
         m_view->OpenScript(".ftl", "F", true);
       }},
      {"closing the window", [this] { m_view->OnCommand(view_cmd::kDeleteFrame); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    m_view->OpenScript(".ftl", "F", false);
    m_view->Editor()->moveCursor(QTextCursor::End);
    m_view->Editor()->insertPlainText("\nF = 2;\n{ 2 × 3 }");
    const std::string text = m_view->EditorText();
    const std::size_t before = m_dialogs->Records().size();
    c.run();
    EXPECT_EQ(m_view->StatusText(), status);
    const QTextCursor cursor = m_view->Editor()->textCursor();
    EXPECT_EQ(cursor.selectedText().toStdString(), "×");
    EXPECT_EQ(cursor.block().blockNumber(), 2);
    EXPECT_EQ(m_view->HighlightedLine(), 2);
    ASSERT_TRUE(m_view->Script());
    EXPECT_EQ(m_view->Script()->m_name, "F");
    EXPECT_TRUE(m_view->Script()->m_dirty);
    EXPECT_EQ(m_view->EditorText(), text);
    EXPECT_EQ(testsupport::ReadFile(Scripts() / "F.ftl"), saved);
    EXPECT_FALSE(fs::exists(Scripts() / "G.ftl"));
    // Closing the window would lose the text: a box tells why it stays.
    const auto records = m_dialogs->Records();
    if (std::string(c.road) == "closing the window") {
      ASSERT_EQ(records.size(), before + 1);
      EXPECT_EQ(records.back().text, status);
    }
    m_view->Script()->m_dirty = false;
  }
}

// A status longer than its line is cut with "…" and shown whole in the
// line's tip; a wider window shows it whole.
TEST_F(ScriptEditor, ALongStatusIsCutVisiblyAndShownWholeInItsTip) {
  auto* line = m_view->findChild<QLabel*>("2");
  ASSERT_TRUE(line);
  const std::string status =
      "Не удалось сохранить скрипт! Символ \"×\" в строке 3 нельзя записать в кодировке windows-1251.";
  const int whole = line->fontMetrics().horizontalAdvance(QString::fromStdString(status));
  m_view->SetStatus(status);
  for (const int width : {whole / 2, whole + 200}) {
    SCOPED_TRACE(width);
    m_view->resize(width, 400);
    QApplication::processEvents();
    EXPECT_EQ(m_view->StatusText(), status);
    const QString shown = line->text();
    EXPECT_LE(line->fontMetrics().horizontalAdvance(shown), line->contentsRect().width());
    if (width < whole) {
      EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
      EXPECT_EQ(line->toolTip().toStdString(), status);
    } else {
      EXPECT_EQ(shown.toStdString(), status);
      EXPECT_TRUE(line->toolTip().isEmpty());
    }
  }
}

TEST_F(ScriptEditor, SavedContentBringsBackTextMarkStatusAndErrorLine) {
  NewFunction("F", "Begin\nValue1 = 1;");
  m_view->OnCommand(script_cmd::kCompile);
  m_view->Editor()->moveCursor(QTextCursor::End);
  QTest::keyClicks(m_view->Editor(), " ");
  const std::string text = m_view->EditorText();
  const fs::path file = m_dir.path() / "view.xml";
  {
    XML_Parser::Writer writer;
    ASSERT_TRUE(writer.Open(file));
    m_view->SaveViewXml(writer);
    writer.Close();
  }
  const int errline = m_view->HighlightedLine();
  EXPECT_EQ(errline, 1);
  XML_Parser::Parser parser;
  std::unique_ptr<XML_Parser::Tag> tag(parser.ParseFile(file));
  ASSERT_TRUE(tag);
  CScriptView reopened;
  reopened.LoadXml(*tag);
  ASSERT_TRUE(reopened.Script());
  EXPECT_EQ(reopened.EditorText(), text);
  EXPECT_TRUE(reopened.Script()->m_dirty);
  EXPECT_EQ(reopened.StatusText(), "Редактирование");
  EXPECT_EQ(reopened.HighlightedLine(), errline);
  EXPECT_EQ(reopened.Highlighter()->HighlightedLine(), errline);
}

// A name a screen file's editor view brings that the editor would refuse
// where it is typed: the script comes back read only with its text, the
// status line saying why; every road that saves says why not and writes
// nothing (the trader's own "x" stays as it was, no file appears in the
// folder or beside it); the screen keeps the view as it came; Save As under
// a name of the trader's makes it a script of the folder.
TEST_F(ScriptEditor, AScreenFilesNameTheEditorRefusesSavesNowhere) {
  {
    auto own = script::EL_ScriptSource::Make(1, "x");
    own->m_text = "Plot1(Close, \"Own\");";
    own->Compile();
    own->Save();
  }
  const auto before = testsupport::FolderFiles(m_dir.path());
  ASSERT_EQ(before.count("SCRIPTS/x.itl"), 1u);
  script_dialogs::SetDialogRunner([](QDialog& dialog) {
    if (auto* prompt = qobject_cast<CPromptDlg*>(&dialog)) {  // Save As: a name of the trader's
      prompt->findChild<QLineEdit*>()->setText("y");
      prompt->accept();
    }
    return dialog.result();
  });
  const std::string refused = "Имя содержит недопустимые символы";
  const std::string text = "Plot1(Open, \"Foreign\");";
  testsupport::TempDir screens;
  for (const std::string name : {"foreign/x", "../../x", "a\\x", "..", "1x", "x y"}) {
    SCOPED_TRACE(name);
    const fs::path file = screens.path() / "view.xml";
    testsupport::WriteFile(file, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<View type=\"12\" "
                                 "name=\"ScriptEditor\"><ErrLn>-1</ErrLn>"
                                 "<ScriptSrc type=\"1\"><name>" + name + "</name><isDirty>true</isDirty><text>" +
                                 text + "</text></ScriptSrc></View>");
    std::unique_ptr<XML_Parser::Tag> tag(XML_Parser::Parser().ParseFile(file));
    ASSERT_TRUE(tag);
    CScriptView view;
    view.LoadXml(*tag);
    ASSERT_TRUE(view.Script());
    EXPECT_EQ(view.EditorText(), text);
    EXPECT_TRUE(view.Script()->m_readOnly);
    EXPECT_TRUE(view.Editor()->isReadOnly());
    EXPECT_NE(view.CaptionText().find("[Только просмотр]: " + name + "*"), std::string::npos) << view.CaptionText();
    EXPECT_EQ(view.StatusText(), "Скрипт \"" + name + "\" открыт только для просмотра (" + refused +
                                     "). Сохраните его под другим именем.");
    struct Road {
      const char* what;
      std::function<void()> run;
    } roads[] = {
        {"save", [&view] { view.OnCommand(script_cmd::kSave); }},
        {"Ctrl+S", [&view] { view.OnCommand(script_cmd::kSaveShortcut); }},
        {"compile", [&view] { view.OnCommand(script_cmd::kCompile); }},
        {"closing the window", [&view] { view.OnCommand(view_cmd::kDeleteFrame); }},
        {"another script, saving this one",
         [this, &view] {
           m_dialogs->QueueQuestionAnswers({platform::ui::BoxAnswer::Yes});
           view.OpenScript(".itl", "x", true);
         }},
    };
    for (const Road& road : roads) {
      SCOPED_TRACE(road.what);
      road.run();
      EXPECT_EQ(view.StatusText(), "Не удалось сохранить скрипт! " + refused);
      ASSERT_TRUE(view.Script());
      EXPECT_EQ(view.Script()->m_name, name);
      EXPECT_TRUE(view.Script()->m_dirty);
      EXPECT_EQ(testsupport::FolderFiles(m_dir.path()), before);
      if (std::string(road.what) == "closing the window") {  // the window stays, a box says why
        EXPECT_EQ(m_dialogs->Records().back().text, "Не удалось сохранить скрипт! " + refused);
      }
    }
    const fs::path saved = screens.path() / "saved.xml";
    {
      XML_Parser::Writer writer;
      ASSERT_TRUE(writer.Open(saved));
      view.SaveViewXml(writer);
      ASSERT_TRUE(writer.Close());
    }
    const std::string screen = testsupport::ReadFile(saved);
    EXPECT_NE(screen.find("<name>" + name + "</name>"), std::string::npos) << screen;
    EXPECT_NE(screen.find(text), std::string::npos) << screen;

    view.OnCommand(script_cmd::kSaveAs);
    EXPECT_EQ(view.Script()->m_name, "y");
    EXPECT_FALSE(view.Script()->m_readOnly);
    EXPECT_FALSE(view.Editor()->isReadOnly());
    EXPECT_TRUE(fs::exists(Scripts() / "y.itl"));
    EXPECT_EQ(testsupport::ReadFile(Scripts() / "x.itl"), before.at("SCRIPTS/x.itl"));
    fs::remove(Scripts() / "y.itl");
  }
}

TEST_F(ScriptEditor, BackListReopensTheEarlierScriptOnce) {
  WriteFunction("FIRST", "FIRST = 1;");
  WriteFunction("SECOND", "SECOND = 2;");
  m_view->OpenScript(".ftl", "FIRST", true);
  m_view->OpenScript(".ftl", "SECOND", true);
  EXPECT_EQ(m_view->Script()->m_name, "SECOND");
  m_view->OnCommand(script_cmd::kPrevScript);
  EXPECT_EQ(m_view->Script()->m_name, "FIRST");
  EXPECT_TRUE(m_view->BackList().empty());
  m_view->OpenScript(".ftl", "MISSING", false);
  EXPECT_EQ(m_view->StatusText(), "Ошибка открытия файла");
  EXPECT_FALSE(m_view->Script());
  EXPECT_FALSE(m_view->Editor()->isEnabled());
}

TEST_F(ScriptEditor, ExportRefusesTheSystemLibraryNameInAnyCase) {
  WriteFunction("F", "F = 1;");
  script_dialogs::SetDialogRunner([](QDialog& dialog) {
    if (auto* lib = qobject_cast<script_dialogs::CUserIndCreateLibDlg*>(&dialog)) {
      lib->findChild<QPushButton*>("1235")->click();  // every script into the library
      lib->accept();
    }
    return dialog.result();
  });
  for (const char* name : {"Sys.tll", "SYS.tll", "sys.tll"}) {
    m_dialogs->QueueFileAnswers({(m_dir.path() / name).string()});
    CScriptView::ExportScripts(nullptr, m_view.get(), {});
    EXPECT_FALSE(fs::exists(m_dir.path() / name)) << name;
    const auto records = m_dialogs->Records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().text, "Нельзя использовать имя системной библиотеки!") << name;
  }
  m_dialogs->QueueFileAnswers({(m_dir.path() / "mine.tll").string()});
  CScriptView::ExportScripts(nullptr, m_view.get(), {});
  EXPECT_TRUE(fs::exists(m_dir.path() / "mine.tll"));
  EXPECT_EQ(m_view->StatusText(), "Библиотека mine.tll успешно создана!");
  // Without a status view a failure is shown in a box.
  m_dialogs->QueueFileAnswers({(m_dir.path() / "no" / "such" / "x.tll").string()});
  testsupport::WriteFile(m_dir.path() / "no", "a file, not a folder");
  CScriptView::ExportScripts(nullptr, nullptr, {});
  ASSERT_FALSE(m_dialogs->Records().empty());
  EXPECT_EQ(m_dialogs->Records().back().text, "Ошибка создания библиотеки x.tll");
}

// Each command leaves its own result in the status line, not the one of the
// command before it: the export's, then the import's (how many scripts it
// wrote), then Save As's.
TEST_F(ScriptEditor, TheStatusLineTellsWhatTheLastCommandDid) {
  WriteFunction("F", "F = 1;");
  WriteFunction("H", "H = 2;");
  script_dialogs::SetDialogRunner([](QDialog& dialog) {
    if (auto* lib = qobject_cast<script_dialogs::CUserIndCreateLibDlg*>(&dialog)) {
      lib->findChild<QPushButton*>("1235")->click();  // every script into the library
      lib->accept();
    } else if (auto* import = qobject_cast<script_dialogs::CUserIndImportDlg*>(&dialog)) {
      import->findChild<QPushButton*>("1021")->click();         // every entry
      import->findChild<QCheckBox*>("1145")->setChecked(true);  // over the scripts of those names
      import->accept();
    } else if (auto* prompt = qobject_cast<CPromptDlg*>(&dialog)) {
      prompt->findChild<QLineEdit*>()->setText("G");
      prompt->accept();
    }
    return dialog.result();
  });
  m_view->OpenScript(".ftl", "F", false);
  const std::string library = (m_dir.path() / "mine.tll").string();
  const struct {
    int command;
    std::vector<std::string> files;
    const char* status;
  } steps[] = {
      {script_cmd::kExportScripts, {library}, "Библиотека mine.tll успешно создана!"},
      {script_cmd::kImportScripts, {library}, "Из библиотеки mine.tll импортировано скриптов: 2"},
      {script_cmd::kSaveAs, {}, "Новый скрипт"},
  };
  for (const auto& step : steps) {
    for (const std::string& file : step.files) m_dialogs->QueueFileAnswers({file});
    m_view->OnCommand(step.command);
    EXPECT_EQ(m_view->StatusText(), step.status) << step.command;
  }
  EXPECT_TRUE(fs::exists(Scripts() / "G.ftl"));
  EXPECT_EQ(m_view->Script()->m_name, "G");
}

TEST_F(ScriptEditor, RecompilationLeavesACancelledFileAsItWas) {
  WriteFunction("A1", "A1 = 1;");
  WriteFunction("A2", "A2 = 2;");
  WriteFunction("A3", "A3 = 3;");
  WriteFunction("A4", "A4 = 4;");
  // A4's text no longer compiles: it is written back without a tree.
  {
    script::EL_FunctionInfo info;
    std::string text = "A4 = ;";
    script::EL_SaveFunctionFile(Scripts() / "A4.ftl", nullptr, info, &text);
  }
  {
    // A1 keeps its tree but has lost its text (imported without source).
    auto source = script::EL_ScriptSource::Make(0, "A1");
    source->m_text = "A1 = 1;";
    source->Compile();
    script::EL_SaveFunctionFile(Scripts() / "A1.ftl", source->Compiled(),
                                static_cast<script::EL_FunctionSource&>(*source).m_info, nullptr);
  }
  const std::string a1 = testsupport::ReadFile(Scripts() / "A1.ftl");
  const std::string a2 = testsupport::ReadFile(Scripts() / "A2.ftl");
  int calls = 0;
  script::EL_SetCompileRunner([&calls](const std::string& name, const std::string& text, int kind) {
    ++calls;
    if (name == "A2") return script::EL_CompileOutcome{};  // the user cancelled
    script::EL_ParserThread thread(name, text, kind);
    thread.Start({});
    thread.Join();
    return script::EL_TakeCompileOutcome(thread);
  });
  m_view->OnCommand(script_cmd::kRecompileAll);
  EXPECT_EQ(calls, 3);  // a1 has no text to compile
  EXPECT_EQ(testsupport::ReadFile(Scripts() / "A1.ftl"), a1);
  EXPECT_EQ(testsupport::ReadFile(Scripts() / "A2.ftl"), a2);
  EXPECT_TRUE(script::EL_LibraryReader(Scripts() / "A3.ftl").HasFlags(script::EL_FlagTree));
  EXPECT_FALSE(script::EL_LibraryReader(Scripts() / "A4.ftl").HasFlags(script::EL_FlagTree));
  EXPECT_EQ(m_view->StatusText(), "Done recompiling signals!");
}

TEST(ParsingProgressDlg, FinishesWithTheTreeOrIsCancelled) {
  {
    CParsingProgressDlg dialog("I", "Value1 = 1;", 1);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(dialog.Thread().HasResult()) << dialog.Thread().OtherError() << " "
                                             << (dialog.Thread().ParseError() ? dialog.Thread().ParseError()->code : 0);
    EXPECT_EQ(dialog.Progress()->maximum(), 11);
  }
  {
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "Value1 = Value1 + 1;\n";
    CParsingProgressDlg dialog("F", text, 0);
    QTimer::singleShot(0, &dialog, [&dialog] {
      dialog.reject();
      dialog.reject();  // a second Cancel changes nothing
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_FALSE(dialog.Thread().HasResult());
    EXPECT_FALSE(dialog.Thread().Finished());
  }
}

TEST(ScriptPrintSource, NumbersLinesAndWrapsAtEighty) {
  const std::string longLine(100, 'x');
  ScriptPrintSource source("a\r\n\tb\n" + longLine + "\n", "Функция:F");
  const auto& rows = source.Rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].text, "     b");
  EXPECT_EQ(rows[2].text.size(), 80u);
  EXPECT_EQ(rows[3].number, 0);
  source.FirstRow();
  EXPECT_EQ(source.GetCellText(0), "001:");
  source.NextRow();
  source.NextRow();
  source.NextRow();
  EXPECT_EQ(source.GetCellText(0), "");
  EXPECT_EQ(source.GetPageHeader(1), "Функция:F");
}

}  // namespace
