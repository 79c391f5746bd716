/*
 * Lets the user edit, colour, save, print and compile one trading script at a time. Keys, menu
 * entries and toolbar ids meet in OnCommand, which calls the handlers; OnUpdateCommand says which
 * of them are enabled. Every typed change goes through OnEditChange, which copies the control's
 * text into the script, marks it modified and records it for undo. Before another script takes its
 * place, ReleaseScript must agree, and ReplaceScript then swaps text, history and caption.
 * SaveScript is the one way to the file for saving, saving under a new name, compiling and
 * closing, and it returns the failure text, if any.
 */
#include "strategy/ui/script_view.h"

#include <QApplication>
#include <algorithm>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <optional>

#include "foundation/localized_text.h"
#include "foundation/print/table_printer.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/sound/play_sound.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "script/el_exceptions.h"
#include "script/el_parser.h"
#include "script/el_scanner.h"
#include "script/el_script_library.h"
#include "script/el_word_trie.h"
#include "shell/core/window_titles.h"
#include "shell/ui/marlo_app.h"
#include "shell/ui/shell_dialogs.h"
#include "shell/ui/view_types.h"
#include "strategy/script_colour.h"
#include "strategy/ui/parsing_progress_dlg.h"
#include "strategy/ui/script_print_source.h"
#include "strategy/ui/user_script_dialogs.h"

using namespace script_cmd;

// The editor's status line: one line of the height of a caption. A text
// longer than the line is cut with "…" and shown whole in the line's tip.
class ScriptStatusLine : public QLabel {
 public:
  explicit ScriptStatusLine(QWidget* parent) : QLabel(parent) {}
  void SetFullText(const QString& text) {
    m_full = text;
    Fit();
  }
  const QString& FullText() const { return m_full; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    Fit();
  }

 private:
  // Always cuts from the full text, never from what is shown, so a line that grows wider gets its
  // words back. indent() is negative when unset, hence the max. With a width of 300 and an indent
  // of 2 there is room for 296 pixels.
  void Fit() {
    const int room = contentsRect().width() - 2 * std::max(indent(), 0);
    const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(room, 0));
    setText(shown);
    setToolTip(shown == m_full ? QString() : m_full);
  }
  QString m_full;
};

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string L(const char* russian, const char* english) { return LocalizedText(russian, english); }

// One runner shared by all script views, created at the first call. It stays empty until
// SetPropertiesRunner is called, and while it is empty the properties command is disabled.
CScriptView::PropertiesRunner& Properties() {
  static CScriptView::PropertiesRunner runner;
  return runner;
}

// A null script gives "Undefined", which the caption needs when the view is empty. Any kind other
// than 0 and 1 counts as a signal.
std::string KindText(const script::EL_ScriptSource* script) {
  if (!script) return L("Неопределен", "Undefined");
  switch (script->Kind()) {
    case 0: return L("Функция", "Function");
    case 1: return L("Индикатор", "Indicator");
    default: return L("Сигнал", "Signal");
  }
}

// The editor's text without carriage returns (the control keeps line ends
// as one break).
std::string WithoutCarriageReturns(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text)
    if (c != '\r') out += c;
  return out;
}

// Where the text holds a character the script files' code page cannot
// store: its line and column (in the control's units) and the character.
struct Unsavable {
  int line = 0;
  int column = 0;
  QString character;
};

// Walks the document in the control's own UTF-16 units, so the position found can go straight to
// SelectAt. Stops at the first bad character; an empty optional means that the whole text can be
// stored.
std::optional<Unsavable> FirstUnsavable(const QTextDocument& document) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QString text = block.text();
    for (qsizetype i = 0; i < text.size();) {
      // A character above U+FFFF takes two units and has to be tested as one code point: U+1F600
      // is stored as D83D DE00, giving length 2. A high surrogate that ends the line has no
      // partner and is tested alone.
      const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
      const char32_t cp = length == 2 ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
      if (platform::text::UnicodeToCp1251(cp) < 0)
        return Unsavable{block.blockNumber(), static_cast<int>(i), text.mid(i, length)};
      i += length;
    }
  }
  return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------- colouring

ScriptHighlighter::ScriptHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

// Recolours just the line that loses the mark and the one that gets it. m_line has to change
// first, because highlightBlock compares against it while the blocks are redone. A negative line
// means no mark.
void ScriptHighlighter::SetHighlightedLine(int line) {
  if (line == m_line) return;
  const int old = m_line;
  m_line = line;
  for (int l : {old, line})
    if (l >= 0)
      if (const QTextBlock block = document()->findBlockByNumber(l); block.isValid()) rehighlightBlock(block);
}

// Qt calls this for one line at a time. The state left by the previous line comes in through
// previousBlockState(), which is -1 for the first line, and the state stored at the end goes on to
// the next. When the stored state changes, Qt recolours the following line too, so a construct
// that spans lines stays coloured properly.
void ScriptHighlighter::highlightBlock(const QString& text) {
  static const auto formats = [] {
    std::array<QTextCharFormat, script_colour::kColourCount> table;
    for (int c = 0; c < script_colour::kColourCount; ++c) table[c].setForeground(QColor(QRgb(script_colour::ColourRgb(c))));
    return table;
  }();
  const bool highlighted = currentBlock().blockNumber() == m_line;
  const QColor yellow(QRgb(script_colour::ColourRgb(script_colour::kHighlight)));
  // Paints the whole line first, so that the stretches between the coloured runs are yellow as
  // well.
  if (highlighted) {
    QTextCharFormat back;
    back.setBackground(yellow);
    setFormat(0, static_cast<int>(text.size()), back);
  }
  script_colour::LineState state = script_colour::LineState::Unpack(previousBlockState());
  thread_local std::vector<script_colour::Run> runs;
  script_colour::ColourLine(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()), state,
                            !currentBlock().next().isValid(), runs);
  for (const auto& run : runs) {
    if (!highlighted) {
      setFormat(run.start, run.length, formats[run.colour]);
      continue;
    }
    // setFormat replaces the earlier format instead of adding to it, so each run on the marked
    // line needs the yellow background again.
    QTextCharFormat format = formats[run.colour];
    format.setBackground(yellow);
    setFormat(run.start, run.length, format);
  }
  setCurrentBlockState(state.Pack());
}

// ---------------------------------------------------------------- control

ScriptRichEdit::ScriptRichEdit(CScriptView& view) : QPlainTextEdit(&view), m_view(view) {
  setObjectName("1");
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setUndoRedoEnabled(false);  // the view keeps its own history
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font("Courier New");
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPointSizeF(8.5);
  setFont(font);
  setTabStopDistance(QFontMetricsF(font).horizontalAdvance(' ') * 8);
  // Stays disabled until ShowScript has a script to show.
  setEnabled(false);
}

// Makes the control ignore typing and the mouse without disabling it, so the text keeps its look
// and the scroll bars still work. The cursor is set on the viewport because that is the widget
// under the mouse.
void ScriptRichEdit::SetBusy(bool busy) {
  m_busy = busy;
  viewport()->setCursor(busy ? Qt::WaitCursor : Qt::IBeamCursor);
}

// Returns 0 when the key is not a command, so no command here may have the id 0. Keypad and
// similar modifiers are masked out, but the other three must match exactly: Ctrl+Z is undo, while
// Ctrl+Shift+Z is left to the control.
int ScriptRichEdit::CommandOfKey(const QKeyEvent& key) {
  const auto mods = key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  if (mods == Qt::ControlModifier) {
    switch (key.key()) {
      case Qt::Key_Z: return kUndo;
      case Qt::Key_F7: return kCompile;
      case Qt::Key_S: return kSaveShortcut;
      case Qt::Key_O: return kOpenKey;
      default: return 0;
    }
  }
  if (mods == Qt::AltModifier && key.key() == Qt::Key_Backspace) return kUndo;
  return 0;
}

bool ScriptRichEdit::event(QEvent* event) {
  // These keys are the view's even where a window binds them as shortcuts.
  if (event->type() == QEvent::ShortcutOverride && CommandOfKey(*static_cast<QKeyEvent*>(event))) {
    // Accepting the override makes Qt deliver the key as an ordinary key press, which then reaches
    // keyPressEvent, instead of firing a shortcut.
    event->accept();
    return true;
  }
  return QPlainTextEdit::event(event);
}

// Commands are tested before the busy flag, so they still reach the view during a compile, while
// ordinary typing is dropped.
void ScriptRichEdit::keyPressEvent(QKeyEvent* event) {
  if (const int command = CommandOfKey(*event)) {
    m_view.OnCommand(command);
    return;
  }
  if (m_busy) return;
  QPlainTextEdit::keyPressEvent(event);
}

void ScriptRichEdit::mousePressEvent(QMouseEvent* event) {
  if (!m_busy) QPlainTextEdit::mousePressEvent(event);
}
void ScriptRichEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_busy) QPlainTextEdit::mouseReleaseEvent(event);
}
void ScriptRichEdit::mouseMoveEvent(QMouseEvent* event) {
  if (!m_busy) QPlainTextEdit::mouseMoveEvent(event);
}

void ScriptRichEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  if (m_busy) return;
  QPlainTextEdit::mouseDoubleClickEvent(event);  // selects the word
  m_view.OpenFunctionAtSelection();
}

void ScriptRichEdit::contextMenuEvent(QContextMenuEvent* event) {
  if (QMenu* menu = m_view.ContextMenu()) menu->popup(event->globalPos());
}

// ---------------------------------------------------------------- view

CScriptView::CScriptView() {
  m_edit = new ScriptRichEdit(*this);
  m_highlighter = new ScriptHighlighter(m_edit->document());
  m_status = new ScriptStatusLine(this);
  m_status->setObjectName("2");
  QFont font("Verdana");
  font.setPixelSize(11);
  font.setWeight(QFont::DemiBold);
  m_status->setFont(font);
  m_status->setIndent(2);
  m_status->setAutoFillBackground(true);
  m_status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  connect(m_edit->document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
    if (removed || added) OnEditChange();
  });
  SetCaptionText(GetTitle());
}

CScriptView::~CScriptView() = default;

std::string CScriptView::GetTitle() const { return GetScriptEditorTitle(); }

void CScriptView::OnInitialUpdate() {
  CVelmoraView::OnInitialUpdate();
  InitEditor();
}

// Runs from both OnInitialUpdate and LoadXml, so it has to bear being repeated. The saved status
// goes in first because SetReadOnly may replace it with the read-only notice.
void CScriptView::InitEditor() {
  m_status->SetFullText(Q(m_savedStatus));
  AddContextItems();
  ShowScript();
  Layout();
  if (m_script) SetReadOnly(m_script->m_readOnly);
}

void CScriptView::AddContextItems() {
  QMenu* menu = ContextMenu();
  // Without this flag a second InitEditor would add all the entries again.
  if (m_menusAdded || !menu) return;
  m_menusAdded = true;
  struct Item {
    int id;
    const char* russian;
    const char* english;
  };
  // An id of 0 stands for a separator. The text after the tab is only shown as a key hint; the key
  // itself is recognised by CommandOfKey.
  static const Item items[] = {
      {kNewIndicator, "Новый &ИНДИКАТОР...", "New &INDICATOR..."},
      {kNewFunction, "Новая &ФУНКЦИЯ...", "New &FUNCTION..."},
      {kNewSignal, "Новый &СИГНАЛ...", "New &SIGNAL..."},
      {0, nullptr, nullptr},
      {kPrevScript, "&Назад", "&Prev Script"},
      {0, nullptr, nullptr},
      {kOpen, "Отк&рыть...", "&Open..."},
      {kSave, "Со&хранить", "Sa&ve"},
      {kSaveAs, "Сохранить &как...", "Save &As..."},
      {kPrint, "&Печать", "P&rint"},
      {0, nullptr, nullptr},
      {kExportScripts, "&Экспорт скриптов...", "Script &export..."},
      {kImportScripts, "И&мпорт скриптов...", "Script i&mport..."},
      {0, nullptr, nullptr},
      {kCopy, "Копиро&вать", "&Copy"},
      {kCut, "Выре&зать", "C&ut"},
      {kPaste, "Вст&авить", "Pas&te"},
      {kUndo, "О&тменить", "Un&do"},
      {0, nullptr, nullptr},
      {kCompile, "Компи&лировать!\tCTRL+F7", "Compi&le!\tCTRL+F7"},
  };
  menu->addSeparator();
  for (const Item& item : items) {
    if (!item.id) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(Q(L(item.russian, item.english)));
    action->setData(item.id);
    connect(action, &QAction::triggered, this, [this, id = item.id] { OnCommand(id); });
  }
  // Enabled states are worked out each time the menu opens. Entries without an id in their data
  // were not added here and are left as they are.
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    for (QAction* action : menu->actions()) {
      if (action->isSeparator() || !action->data().isValid()) continue;
      platform::qt::CommandState state;
      if (OnUpdateCommand(action->data().toInt(), state)) action->setEnabled(state.enabled);
    }
  });
}

// Replaces the text without counting it as an edit: setPlainText fires contentsChange, and
// OnEditChange returns at once while m_ignoreChange is set. Without the flag, merely opening a
// script would mark it modified and drop its compiled form.
void CScriptView::SetEditorText(const std::string& text) {
  m_ignoreChange = true;
  m_edit->setPlainText(Q(WithoutCarriageReturns(text)));
  m_ignoreChange = false;
}

std::string CScriptView::EditorText() const { return m_edit->toPlainText().toStdString(); }

std::string CScriptView::StatusText() const { return m_status->FullText().toStdString(); }

// Repaints at once instead of waiting for the event loop, so that a message such as "Compiling
// ..." is visible before the long work that follows it.
void CScriptView::SetStatus(const std::string& text) {
  m_status->SetFullText(Q(text));
  m_status->repaint();
}

void CScriptView::SetHighlightedLine(int line) {
  m_highlightLine = line;
  m_highlighter->SetHighlightedLine(line);
}

// Brings the control in line with m_script, null included. The control is enabled before it is
// given the focus, since a disabled widget cannot take it. The history starts from EditorText()
// and not from m_text, so that it holds the text with the control's own line ends.
void CScriptView::ShowScript() {
  if (m_script) {
    m_edit->setEnabled(true);
    SetEditorText(m_script->m_text);
    m_history.Reset(EditorText());
    m_edit->setFocus();
  } else {
    SetEditorText({});
    m_edit->setEnabled(false);
  }
  UpdateCaption();
}

// Returns false, with the current script still open, when its changes were to be saved and could
// not be. The source passed in is then dropped.
bool CScriptView::SetScript(std::unique_ptr<script::EL_ScriptSource> source) {
  if (!ReleaseScript()) return false;
  ReplaceScript(std::move(source));
  return true;
}

// Returns true when the current script may be let go: there is none, it is unchanged, or the user
// chose not to save. After a yes, OnSave reports nothing back, so the modified flag tells whether
// the save worked.
bool CScriptView::ReleaseScript() {
  if (!m_script || !m_script->m_dirty ||
      platform::ui::AskQuestion(m_script->m_name,
                                L("Скрипт не сохранен! Сохранить?", "Script is not saved! Do you want to save it?"),
                                platform::ui::QuestionButtons::YesNo) != platform::ui::BoxAnswer::Yes)
    return true;
  OnSave();
  return !m_script->m_dirty;
}

// Drops the current script without asking, so ReleaseScript has to come first. A null source is
// allowed and leaves an empty, disabled editor.
void CScriptView::ReplaceScript(std::unique_ptr<script::EL_ScriptSource> source) {
  m_script = std::move(source);
  SetHighlightedLine(-1);
  ShowScript();
  m_edit->moveCursor(QTextCursor::Start);
}

// Builds, for a modified read-only indicator, the title followed by " [Read Only]: MyIndicator*
// (Indicator)". Has to be called after any change to the name, the modified flag or the read-only
// flag, since nothing else refreshes these parts.
void CScriptView::UpdateCaption() {
  std::string text = GetTitle();
  if (m_script && m_script->m_readOnly) text += L(" [Только просмотр]", " [Read Only]");
  text += ": ";
  if (m_script) text += m_script->m_name + (m_script->m_dirty ? "*" : "");
  text += " (" + KindText(m_script.get()) + ")";
  SetCaptionText(text);
}

// Changes only the control, its background and the status line. The script's own m_readOnly, which
// OnUpdateCommand goes by, is for the caller to set. As the notice overwrites the status line,
// callers with a message of their own set it afterwards.
void CScriptView::SetReadOnly(bool readOnly) {
  m_edit->setReadOnly(readOnly);
  QPalette palette = m_edit->palette();
  palette.setColor(QPalette::Base, readOnly ? QColor(239, 242, 250) : QApplication::palette().color(QPalette::Base));
  m_edit->setPalette(palette);
  if (readOnly) SetStatus(L("Скрипт защищен от редактирования. Сделайте копию.", "The script is read only. Make a copy."));
}

// The compiled form is dropped because it no longer matches the text. The old modified flag is
// read first, so the caption is redrawn only for the first edit, when the asterisk appears, and
// not at each key.
void CScriptView::OnEditChange() {
  if (m_ignoreChange || !m_script) return;
  const bool wasUnchanged = !m_script->m_dirty;
  m_script->m_dirty = true;
  m_script->SetCompiled(nullptr);
  m_script->m_text = EditorText();
  const QTextCursor cursor = m_edit->textCursor();
  m_history.Record(m_script->m_text, cursor.selectionStart(), cursor.selectionEnd());
  if (wasUnchanged) UpdateCaption();
  SetStatus(L("Редактирование", "Editing"));
}

void CScriptView::OnUndo() {
  if (!m_script) return;
  EditState state;
  if (!m_history.Undo(state)) {
    platform::sound::Beep(450, 50);
    return;
  }
  m_script->m_text = state.text;
  SetEditorText(state.text);
  QTextCursor cursor(m_edit->document());
  // characterCount() includes the final paragraph separator, so the last valid position is one
  // less: "abc" counts 4 and ends at position 3. The recorded positions are held to that limit.
  cursor.setPosition(std::min(state.selStart, static_cast<int>(m_edit->document()->characterCount() - 1)));
  cursor.setPosition(std::min(state.selEnd, static_cast<int>(m_edit->document()->characterCount() - 1)),
                     QTextCursor::KeepAnchor);
  m_edit->setTextCursor(cursor);
  UpdateCaption();
}

// --- scripts

void CScriptView::PushPrevScript() {
  if (!m_script) return;
  m_backList.push_back(m_script->Extension());
  m_backList.push_back(m_script->m_name);
}

void CScriptView::OpenScript(const std::string& extension, const std::string& name, bool push) {
  // A modified script that was to be saved and could not be stays open.
  if (!ReleaseScript()) return;
  if (push) PushPrevScript();
  std::unique_ptr<script::EL_ScriptSource> source;
  try {
    source = script::EL_ScriptSource::Open(extension, name);
  } catch (...) {
    // A damaged file opens nothing; the status line says so.
  }
  // Set before SetReadOnly and GuardScriptName, whose notices matter more and may overwrite this
  // one.
  SetStatus(source ? L("Сохраненный скрипт", "Saved Script") : L("Ошибка открытия файла", "Error while opening the file"));
  const bool opened = source != nullptr;
  // Runs for a failed open too: the old script has been released already, so the editor is emptied
  // and disabled.
  ReplaceScript(std::move(source));
  if (!opened) return;
  SetReadOnly(m_script->m_readOnly);
  GuardScriptName();
}

bool CScriptView::CheckScriptName(const std::string& name, const std::string& extension) {
  const std::optional<std::string> problem = script::EL_ScriptNameProblem(name, extension);
  if (problem) platform::ui::ShowNotice(name, *problem, platform::ui::NoticeKind::Error);
  return !problem;
}

// Turns a script whose name breaks the naming rules into a read-only one, so that it can be looked
// at and copied under another name. The flag is set on the script as well as on the control,
// because the commands check the script. The status comes last, or SetReadOnly's general notice
// would hide the reason.
void CScriptView::GuardScriptName() {
  if (!m_script) return;
  const std::optional<std::string> problem = script::EL_ScriptNameProblem(m_script->m_name, m_script->Extension());
  if (!problem) return;
  m_script->m_readOnly = true;
  SetReadOnly(true);
  UpdateCaption();
  SetStatus(platform::text::FormatC(
      L("Скрипт \"%s\" открыт только для просмотра (%s). Сохраните его под другим именем.",
        "Script \"%s\" is read only (%s). Save it under another name.")
          .c_str(),
      m_script->m_name.c_str(), problem->c_str()));
}

// Passes false for push, since adding the script being left would make the next step back return
// to it.
void CScriptView::OnPrevScript() {
  if (m_backList.size() < 2) return;
  const std::string name = m_backList.back();
  m_backList.pop_back();
  const std::string extension = m_backList.back();
  m_backList.pop_back();
  OpenScript(extension, name, false);
}

void CScriptView::OpenFunctionAtSelection() {
  const QString word = m_edit->textCursor().selectedText().trimmed();
  if (word.isEmpty() || !script::EL_GetFunctionNames().Contains(word.toStdString())) return;
  m_edit->moveCursor(QTextCursor::Start);
  // After the double click has been handled, so the control's own mouse
  // selection has ended before the text changes under it.
  QTimer::singleShot(0, this, [this, name = word.toStdString()] {
    OpenScript(script::EL_FunctionFileExt(), name, true);
  });
}

// The kind must be 0 for a function, 1 for an indicator or 2 for a signal, as in KindText, because
// it indexes the table of texts unchecked.
void CScriptView::CreateNewScript(int kind) {
  struct KindTexts {
    const char *caption, *prompt, *name, *exists;
  };
  static const KindTexts texts[] = {
      {"Новая функция", "Введите имя функции:", "MyFunction", "Такая функция уже существует"},
      {"Новый индикатор", "Введите имя индикатора:", "MyIndicator", "Такой индикатор уже существует"},
      {"Новый сигнал", "Введите имя сигнала:", "MySignal", "Такой сигнал уже существует"},
  };
  const KindTexts& t = texts[kind];
  std::string name = t.name;
  // A refused name is offered again in the next prompt, so it can be corrected instead of retyped.
  // The open script is released only once the name is accepted, so cancelling the prompt leaves it
  // untouched.
  for (;;) {
    CPromptDlg prompt(t.caption, t.prompt, name, this);
    if (script_dialogs::RunDialog(prompt) != QDialog::Accepted) return;
    name = prompt.Value();
    auto source = script::EL_ScriptSource::Make(kind, name);
    if (!CheckScriptName(name, source->Extension())) continue;
    if (source->Exists(name)) {
      platform::ui::ShowNotice(name, t.exists, platform::ui::NoticeKind::Error);
      continue;
    }
    if (!ReleaseScript()) return;
    PushPrevScript();
    ReplaceScript(std::move(source));
    SetStatus(L("Новый скрипт", "New script"));
    SetReadOnly(false);
    return;
  }
}

void CScriptView::OnOpen() {
  script_dialogs::CUserScriptOpenDlg dialog(this);
  if (script_dialogs::RunDialog(dialog) != QDialog::Accepted) return;
  script::EL_RefreshFunctionNames(script::EL_GetFunctionNames());
  OpenScript(dialog.Extension(), dialog.Name(), true);
}

// Returns an empty optional on success and otherwise the message to show; no exception from the
// write gets out. Needs a script to be open, and the callers check that. The order of the tests
// matters: both refusals come before Save(), so neither of them touches the file.
std::optional<std::string> CScriptView::SaveScript() {
  // A character the file's code page cannot hold is found before anything
  // is written: the saved file stays as it was, and the caret goes to the
  // character, its line highlighted as a compile error's.
  if (const auto bad = FirstUnsavable(*m_edit->document())) {
    SetHighlightedLine(bad->line);
    // The length is in UTF-16 units, so a character made of a surrogate pair is selected whole.
    SelectAt(bad->line, bad->column, static_cast<int>(bad->character.size()));
    m_edit->ensureCursorVisible();
    return platform::text::FormatC(
        L("Не удалось сохранить скрипт! Символ \"%s\" в строке %d нельзя записать в кодировке windows-1251.",
          "Failed to save the script! Character \"%s\" on line %d cannot be written in windows-1251.")
            .c_str(),
        bad->character.toStdString().c_str(), bad->line + 1);
  }
  // A name the editor would refuse where it is typed (one from a screen
  // file, of another system or made by hand) is said as such, rather than
  // as a failed write: nothing is saved under it.
  if (const std::optional<std::string> problem = script::EL_ScriptNameProblem(m_script->m_name, m_script->Extension()))
    return L("Не удалось сохранить скрипт! ", "Failed to save the script! ") + *problem;
  try {
    if (m_script->Save()) return std::nullopt;
  } catch (...) {
    // EL_SerializationError or a file that cannot be written: not saved.
  }
  return L("Не удалось сохранить скрипт!", "Failed to saved this script.");
}

void CScriptView::OnSave() {
  if (!m_script || !m_script->m_dirty) return;
  const std::optional<std::string> failure = SaveScript();
  SetStatus(failure ? *failure : L("Скрипт сохранен!", "Script is saved."));
  m_history.Reset(EditorText());
  UpdateCaption();
  m_highlighter->rehighlight();
}

// Ctrl+S saves a modified script; with no script or an unchanged one, it saves the current screen
// instead.
void CScriptView::OnSaveShortcut() {
  if (m_script && m_script->m_dirty) {
    OnSave();
  } else if (CMarloApp* app = CMarloApp::Instance()) {
    app->SaveCurrentScreen();
  }
}

void CScriptView::OnSaveAs() {
  if (!m_script) return;
  CPromptDlg prompt(L("Сохранить как", "Save as"), L("Введите новое имя: ", "Type new name: "), m_script->m_name, this);
  if (script_dialogs::RunDialog(prompt) != QDialog::Accepted) return;
  const std::string name = prompt.Value();
  if (!CheckScriptName(name, m_script->Extension())) return;
  if (m_script->Exists(name)) {
    platform::ui::ShowNotice(name, L("Такое имя уже существует", "Such name already exists"),
                             platform::ui::NoticeKind::Error);
    return;
  }
  // SaveScript takes the name from the script, so the new name has to be in place before the call.
  // The old name and flag are kept to put both back if the save fails.
  const std::string previousName = m_script->m_name;
  const bool wasDirty = m_script->m_dirty;
  m_script->m_name = name;
  m_script->m_dirty = true;
  if (const std::optional<std::string> failure = SaveScript()) {
    // Nothing was written under the new name: the script keeps its own.
    m_script->m_name = previousName;
    m_script->m_dirty = wasDirty;
    SetStatus(*failure);
    return;
  }
  // The copy has a name of its own that passed the checks, so the protection of the script it came
  // from is lifted.
  m_script->m_readOnly = false;
  m_edit->setReadOnly(false);
  SetReadOnly(false);
  SetStatus(L("Новый скрипт", "New script"));
  UpdateCaption();
  // OpenFunctionAtSelection looks words up in this list, so it is refreshed after a script is
  // written under a new name.
  script::EL_RefreshFunctionNames(script::EL_GetFunctionNames());
}

void CScriptView::OnProperties() {
  if (!m_script || !Properties()) return;
  if (Properties()(*m_script, this)) UpdateCaption();
}

void CScriptView::SetPropertiesRunner(PropertiesRunner runner) { Properties() = std::move(runner); }

void CScriptView::OnPrint() {
  if (!m_script) return;  // nothing to print without a script
  // Prints what is in the editor, unsaved edits included, under a header such as
  // "Indicator:MyIndicator".
  ScriptPrintSource source(EditorText(), KindText(m_script.get()) + ":" + m_script->m_name);
  TablePrinter printer;
  printer.Print(source);
}

// Saves a modified script without asking, unlike ReleaseScript. DeleteFrame is reached only when
// there was nothing to save or the save worked.
void CScriptView::OnDeleteFrame() {
  if (m_script && m_script->m_dirty) {
    // A script that cannot be saved keeps its window: closing would lose it.
    if (const std::optional<std::string> failure = SaveScript()) {
      SetStatus(*failure);
      platform::ui::ShowNotice(m_script->m_name, *failure, platform::ui::NoticeKind::Error);
      return;
    }
  }
  DeleteFrame();
}

// --- compiling

void CScriptView::SelectAt(int line, int column, int length) {
  const QTextBlock block = m_edit->document()->findBlockByNumber(line);
  if (!block.isValid()) return;
  const int last = m_edit->document()->characterCount() - 1;
  const int start = std::min(block.position() + std::max(0, column), last);
  QTextCursor cursor(m_edit->document());
  cursor.setPosition(start);
  cursor.setPosition(std::min(start + length, last), QTextCursor::KeepAnchor);
  m_edit->setTextCursor(cursor);
}

// Saves, compiles, then saves again if the compile succeeded. Errors arrive as exceptions, and
// those that carry a position mark and select the offending text. m_compiling keeps the command
// disabled until the end, so a compile cannot be started from within another.
void CScriptView::OnCompile() {
  if (!m_script) return;
  m_compiling = true;
  SetHighlightedLine(-1);
  SetStatus(L("Идет компиляция...", "Compiling ..."));
  // The compile reads the file's settings back from what was saved, so a
  // save that failed ends the command: nothing would be written after it.
  if (const std::optional<std::string> failure = SaveScript()) {
    SetStatus(*failure);
  } else {
    UpdateCaption();
    // Busy stops keys and the mouse, while read-only stops cut and paste, which come through
    // OnCommand and test isReadOnly().
    m_edit->SetBusy(true);
    m_edit->setReadOnly(true);
    try {
      if (!m_script->Compile()) {
        SetStatus(L("Компиляция прервана пользователем", "Compilation interrupted by user"));
      } else {
        const std::optional<std::string> failure = SaveScript();
        SetStatus(failure ? *failure : L("Скрипт успешно скомпилирован!", "Compiled successfully!"));
      }
    } catch (const script::EL_VedeRedovavuScanner::Error& e) {
      SetHighlightedLine(e.line);
      SelectAt(e.line, e.column, 1);
      SetStatus(script::EL_ScannerErrorText(e));
    } catch (const script::EL_VedeRedovavuParser::Error& e) {
      SetHighlightedLine(e.token.line);
      // Measured after conversion to QString, because the selection counts UTF-16 units and not
      // bytes: two Cyrillic letters are four bytes in UTF-8 but two units. An empty token still
      // selects one character.
      const int length = static_cast<int>(Q(e.token.text).size());
      SelectAt(e.token.line, e.token.column, length ? length : 1);
      SetStatus(script::EL_ParserErrorText(e));
    } catch (const script::EL_AnalysisError& e) {
      SetStatus(L("Ошибка: ", "Error: ") + e.message);
    } catch (...) {
      SetStatus(L("Сбой программы!", "Program failure!"));
    }
    // Goes back to the script's own flag and not simply to false.
    m_edit->setReadOnly(m_script->m_readOnly);
    m_edit->SetBusy(false);
  }
  if (m_highlightLine >= 0) m_edit->verticalScrollBar()->setValue(std::max(0, m_highlightLine - 1));
  UpdateCaption();
  m_compiling = false;
}

// --- commands

bool CScriptView::OnCommand(int id) {
  switch (id) {
    case kNewIndicator: CreateNewScript(1); return true;
    case kNewFunction: CreateNewScript(0); return true;
    case kNewSignal: CreateNewScript(2); return true;
    case kPrevScript: OnPrevScript(); return true;
    case kOpen:
    case kOpenKey: OnOpen(); return true;
    case kSave: OnSave(); return true;
    case kSaveShortcut: OnSaveShortcut(); return true;
    case kSaveAs: OnSaveAs(); return true;
    case kPrint: OnPrint(); return true;
    case kExportScripts: ExportScripts(this, this, {}); return true;
    case kExportSystemScripts: ExportScripts(this, this, "SYS"); return true;
    case kImportScripts:
      ImportScripts(this, this);
      return true;
    case kRecompileAll:
      if (!m_recompiling) OnRecompileAll();
      return true;
    case kCopy:
    case kCopyKey:
      if (m_script) m_edit->copy();
      return true;
    case kCut:
    case kCutKey:
      if (m_script && !m_edit->isReadOnly()) m_edit->cut();
      return true;
    case kPaste:
    case kPasteKey:
      if (m_script && !m_edit->isReadOnly()) m_edit->paste();
      return true;
    case kUndo:
    case kUndoKey: OnUndo(); return true;
    // Ctrl+F7 comes straight from keyPressEvent, past the disabled menu entry, so the state is
    // checked again here.
    case kCompile: {
      platform::qt::CommandState state;
      OnUpdateCommand(kCompile, state);
      if (state.enabled) OnCompile();
      return true;
    }
    case kProperties: OnProperties(); return true;
    case view_cmd::kDeleteFrame: OnDeleteFrame(); return true;
    default: return CVelmoraView::OnCommand(id);
  }
}

// The return value says whether the id is known here; whether the command can run is in
// state.enabled. Ids not listed go to the base class.
bool CScriptView::OnUpdateCommand(int id, platform::qt::CommandState& state) {
  const bool open = m_script != nullptr;
  const bool writable = open && !m_script->m_readOnly;
  switch (id) {
    case kNewIndicator:
    case kNewFunction:
    case kNewSignal:
    case kOpen:
    case kOpenKey:
    case kSaveShortcut:
    case kPrint:
    case kExportScripts:
    case kImportScripts:
    case kExportSystemScripts: state.enabled = true; return true;
    // One step back needs two entries, the extension and the name.
    case kPrevScript: state.enabled = m_backList.size() >= 2; return true;
    case kSave: state.enabled = writable && m_script->m_dirty; return true;
    // The accelerators' ids of copy, cut, paste and undo are the editor's
    // as much as the toolbar's: the main window's keys take an id nobody
    // answers for as a greyed command, and swallow the key.
    case kSaveAs:
    case kCopy:
    case kCopyKey: state.enabled = open; return true;
    case kCut:
    case kCutKey:
    case kPaste:
    case kPasteKey: state.enabled = writable; return true;
    case kUndo:
    case kUndoKey: state.enabled = open && m_history.Count() > 0; return true;
    case kCompile: state.enabled = writable && !m_compiling; return true;
    case kProperties: state.enabled = writable && m_script->IsCompiled() && Properties(); return true;
    case kRecompileAll: state.enabled = !m_recompiling; return true;
    default: return CVelmoraView::OnUpdateCommand(id, state);
  }
}

// --- saved content, layout, mouse

void CScriptView::SaveXml(XML_Parser::Writer& writer) {
  writer.WriteIntElement("ErrLn", m_highlightLine);
  writer.WriteTextElement("status", StatusText());
  if (m_script) m_script->WriteXml(writer);
}

// Restores what SaveXml wrote. The line and the status are read before InitEditor, which shows the
// status. The mark is applied at the end, because the line it belongs to exists only once the text
// is in the control.
void CScriptView::LoadXml(const XML_Parser::Tag& view) {
  CVelmoraView::LoadXml(view);
  const std::string line = view.GetChildText("ErrLn", "0");
  m_highlightLine = std::atoi(line.c_str());
  m_savedStatus = view.GetChildText("status", "");
  try {
    m_script = script::EL_ScriptSource::CreateFromXml(view);
  } catch (...) {
    m_script.reset();  // a damaged element leaves the view without a script
  }
  InitEditor();
  GuardScriptName();
  m_highlighter->SetHighlightedLine(m_highlightLine);
}

// QRect::bottom() is the last row inside the rectangle, hence the + 1. If the content starts at
// 20, is 300 high and the status line takes 20, bottom() is 319, the status starts at 300 and the
// editor gets 280. The max keeps the editor's height from going negative in a very small window.
void CScriptView::Layout() {
  const QRect content = GetContentRect();
  const int statusTop = std::max(content.top(), content.bottom() + 1 - kStatusHeight);
  m_edit->setGeometry(content.left(), content.top(), content.width(), statusTop - content.top());
  m_status->setGeometry(content.left(), statusTop, content.width(), kStatusHeight);
}

void CScriptView::resizeEvent(QResizeEvent* event) {
  CVelmoraView::resizeEvent(event);
  Layout();
}

// A double click on the view itself opens the script dialog; on the caption it keeps the base
// class's meaning.
void CScriptView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton && !IsOnCaption(p.x(), p.y())) {
    OnCommand(kOpen);
    return;
  }
  CVelmoraView::mouseDoubleClickEvent(event);
}

// The factory returns a view without a script; SetScript, LoadXml or a command gives it one later.
void RegisterScriptView() {
  RegisterViewClass(CScriptView::kViewType, [] { return new CScriptView; });
  InstallCompileDialog();
}
