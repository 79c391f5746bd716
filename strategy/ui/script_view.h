#pragma once
// CScriptView: the script editor, the view of window type 12. It edits one
// user function, indicator or trading signal at a time in a fixed-font text
// control coloured as the script language reads it, with our own undo
// history, a status line, compiling with the offending text marked, script
// libraries and a recompilation of every script file. It never talks to the
// data manager.
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "script/el_script_source.h"
#include "shell/ui/velmora_view.h"
#include "strategy/edit_history.h"

class QLabel;
class CScriptView;
class ScriptStatusLine;

namespace script_cmd {
inline constexpr int kNewFunction = 32869;
inline constexpr int kNewIndicator = 32870;
inline constexpr int kOpen = 32871;
inline constexpr int kSave = 32872;
inline constexpr int kSaveAs = 32873;
inline constexpr int kCompile = 32874;
inline constexpr int kCopy = 32878;
inline constexpr int kPaste = 32879;
inline constexpr int kCut = 32880;
inline constexpr int kUndo = 32883;
inline constexpr int kPrevScript = 32884;
inline constexpr int kProperties = 32885;
inline constexpr int kExportScripts = 32889;
inline constexpr int kImportScripts = 32890;
inline constexpr int kRecompileAll = 32902;
inline constexpr int kNewSignal = 32960;
inline constexpr int kExportSystemScripts = 32973;
inline constexpr int kSaveShortcut = 32982;
inline constexpr int kOpenKey = 57601;
inline constexpr int kPrint = 57607;
inline constexpr int kCopyKey = 57634;
inline constexpr int kCutKey = 57635;
inline constexpr int kPasteKey = 57637;
inline constexpr int kUndoKey = 57643;
}  // namespace script_cmd

// Colours the editor's lines with the script classifier; one line can be
// highlighted (the last compile error's).
class ScriptHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
 public:
  explicit ScriptHighlighter(QTextDocument* document);
  void SetHighlightedLine(int line);
  int HighlightedLine() const { return m_line; }

 protected:
  void highlightBlock(const QString& text) override;

 private:
  int m_line = -1;
};

// The text control: the view's keys come to the view, and while busy
// (compiling) the mouse only shows the wait cursor.
class ScriptRichEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit ScriptRichEdit(CScriptView& view);
  void SetBusy(bool busy);
  bool Busy() const { return m_busy; }

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // The view's command of a key, 0 for none.
  static int CommandOfKey(const QKeyEvent& key);
  CScriptView& m_view;
  bool m_busy = false;
};

class CScriptView : public CVelmoraView {
  Q_OBJECT
 public:
  static constexpr int kViewType = 12;
  static constexpr int kStatusHeight = 20;  // a window caption's height

  CScriptView();
  ~CScriptView() override;

  bool HasDataTask() const override { return false; }
  int GetViewType() const override { return kViewType; }
  std::string GetViewName() const override { return "ScriptEditor"; }
  std::string GetTitle() const override;
  ViewTaskKey GetTaskKey() const override { return {}; }
  void SaveXml(XML_Parser::Writer& writer) override;
  void LoadXml(const XML_Parser::Tag& view) override;
  void OnInitialUpdate() override;
  bool OnCommand(int id) override;
  bool OnUpdateCommand(int id, platform::qt::CommandState& state) override;

  // --- library operations (also the main frame's, without an editor) ---
  // Asks for the scripts and the library file and writes the library; the
  // result goes to the status view's line, or a failure to a box without one.
  static void ExportScripts(QWidget* owner, CScriptView* statusView, const std::string& subFolder);
  // Imports the entries chosen from a library; the result (how many were
  // written, or why none) goes to the status view's line when there is one.
  static void ImportScripts(QWidget* owner, CScriptView* statusView = nullptr);
  void OnRecompileAll();

  // How the script source's properties are edited (the kind's settings
  // dialog; true when it saved). Without one the command stays greyed.
  using PropertiesRunner = std::function<bool(script::EL_ScriptSource& source, QWidget* parent)>;
  static void SetPropertiesRunner(PropertiesRunner runner);

  // --- the editor's operations ---
  void OpenScript(const std::string& extension, const std::string& name, bool push);
  // Replaces the script (asking to save a modified one first); none closes
  // it. False, with nothing replaced, when the modified script was to be
  // saved and could not be (the status line says why).
  bool SetScript(std::unique_ptr<script::EL_ScriptSource> source);
  void OnCompile();
  void OnUndo();
  void OnSave();
  void OnPrevScript();
  // The text was changed by the user.
  void OnEditChange();
  // Shows a text in the status line.
  void SetStatus(const std::string& text);

  script::EL_ScriptSource* Script() const { return m_script.get(); }
  ScriptRichEdit* Editor() const { return m_edit; }
  ScriptHighlighter* Highlighter() const { return m_highlighter; }
  std::string StatusText() const;
  int HighlightedLine() const { return m_highlightLine; }
  bool Compiling() const { return m_compiling; }
  const std::vector<std::string>& BackList() const { return m_backList; }
  // The script's text as the control holds it.
  std::string EditorText() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  friend class ScriptRichEdit;
  void InitEditor();
  void AddContextItems();
  void ShowScript();
  void UpdateCaption();
  void SetReadOnly(bool readOnly);
  void SetEditorText(const std::string& text);
  void SetHighlightedLine(int line);
  void Layout();
  void PushPrevScript();
  void CreateNewScript(int kind);
  // The name check of every road a name takes into the editor: false, after
  // a box saying why (captioned with the name), for a name no script of
  // that extension can be saved under.
  static bool CheckScriptName(const std::string& name, const std::string& extension);
  // A script whose name did not come through that check (a screen file's,
  // a file's of the folder) is only shown: it is never saved under that
  // name, and the status line says so until Save As gives it one.
  void GuardScriptName();
  void OnOpen();
  void OnSaveAs();
  void OnSaveShortcut();
  void OnPrint();
  void OnDeleteFrame();
  void OnProperties();
  // Saves the script; the failure's text (the status line's) when it could
  // not be, nothing then written.
  std::optional<std::string> SaveScript();
  // Asks whether a modified script is to be saved; false when it was to be
  // and could not be.
  bool ReleaseScript();
  void ReplaceScript(std::unique_ptr<script::EL_ScriptSource> source);
  // Selects `length` characters from a line and column of the text.
  void SelectAt(int line, int column, int length);
  void OpenFunctionAtSelection();
  void RecompileKind(int kind);

  std::string m_savedStatus;
  ScriptRichEdit* m_edit = nullptr;
  ScriptStatusLine* m_status = nullptr;
  ScriptHighlighter* m_highlighter = nullptr;
  std::unique_ptr<script::EL_ScriptSource> m_script;
  int m_highlightLine = -1;
  bool m_ignoreChange = false;
  EditHistory m_history;
  std::vector<std::string> m_backList;  // extension, name, extension, name ...
  bool m_recompiling = false;
  bool m_compiling = false;
  bool m_menusAdded = false;
};

// Registers the editor for window type 12 and the compile dialog for
// script sources compiled on the interface thread.
void RegisterScriptView();
