#pragma once
// The user script dialogs: choosing an indicator to place on a chart, a
// compiled function's properties, the scripts of a new library, the entries
// of a library to import, the chart's current indicators, and the script to
// open in the editor. Their lists read the system library ("sys.tll") and the
// scripts folder; unreadable libraries and files are left out. The choices
// stay readable after the dialog ended. Tests and the harness answer the
// dialogs through the dialog runner.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "script/el_library_file.h"

class QBoxLayout;
class QButtonGroup;
class QDialogButtonBox;
class QCheckBox;
class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QTreeWidget;

namespace script_dialogs {

// Runs a dialog modally (exec) unless a runner is installed; the result code.
using DialogRunner = std::function<int(QDialog& dialog)>;
void SetDialogRunner(DialogRunner runner);
int RunDialog(QDialog& dialog);
// OK (with its own text when given) and "Отмена" at the end of the layout,
// with the standard ids 1 and 2, closing the dialog.
QDialogButtonBox* AddOkCancel(QDialog& dialog, QBoxLayout& layout, const QString& okText = {});
// An Inputs page's layout: the inputs list (1137: "Параметр" 200,
// "Выражение" 400, one row at a time) over "Редактировать..." (1052); the
// button and a double click on a row call `edit`.
QTreeWidget* AddInputsList(QWidget& page, std::function<void()> edit);

// The scripts of the scripts folder (or its sub-folder) that open as
// compiled-script files, extension by extension (".itl", ".ftl", ".stl",
// ".qvs"): "NAME.ext" file names.
std::vector<std::string> ScriptFileNames(const std::string& subFolder = {});

// 280: the compiled indicators (the system library's, then the folder's),
// and whether to empty the user-function cache first (1140).
class CUserIndicatorsDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CUserIndicatorsDlg(QWidget* parent = nullptr);
  // False when no name was chosen.
  bool GetSelectedName(std::string& name) const;
  bool ClearFunctionCache() const { return m_clearCache; }
  void accept() override;

 private:
  QListWidget* m_list;
  QCheckBox* m_clear;
  std::string m_name;
  bool m_clearCache = false;
};

// 281: a compiled function's notes (1128), result type (1058 numeric, 1059
// true-false, 1060 text) and whether it keeps its history (1062 no, 1063
// yes). OK writes them into the settings.
class CUserFuncPropsDlg : public QDialog {
  Q_OBJECT
 public:
  CUserFuncPropsDlg(script::EL_FunctionInfo& info, QWidget* parent = nullptr);
  void accept() override;

 private:
  script::EL_FunctionInfo& m_info;
  QPlainTextEdit* m_notes;
  QButtonGroup* m_type;
  QButtonGroup* m_history;
};

// Two sorted lists with buttons, double-clicks and arrow keys that move
// their items across: what the export and import dialogs share.
class ScriptMoveDialog : public QDialog {
  Q_OBJECT
 public:
  // The selected item of `from` goes to `to`; the item now at its place (or
  // the one before, when it was the last) is selected. Nothing without a
  // selection.
  static void MoveSelected(QListWidget& from, QListWidget& to);
  // Every item of `from` goes to `to`, in order.
  static void MoveAll(QListWidget& from, QListWidget& to);
  const std::vector<std::string>& Chosen() const { return m_chosen; }

 protected:
  explicit ScriptMoveDialog(QWidget* parent) : QDialog(parent) {}
  // The arrow key that moves the selection of `list` across to `other`.
  void MoveOnKey(QListWidget* list, QListWidget* other, int key);
  bool eventFilter(QObject* watched, class QEvent* event) override;
  // OK: every text of `target` is chosen; an empty one is refused with a
  // box captioned `caption`.
  bool TakeChosen(QListWidget& target, const std::string& caption);

  std::vector<std::string> m_chosen;

 private:
  struct KeyMove {
    QListWidget* list;
    QListWidget* other;
    int key;
  };
  std::vector<KeyMove> m_keys;
};

// 287: the user scripts (1138) and those of the new library (1139), with or
// without their sources (1144).
class CUserIndCreateLibDlg : public ScriptMoveDialog {
  Q_OBJECT
 public:
  // `subFolder`: empty, or the scripts folder's sub-folder to export from.
  CUserIndCreateLibDlg(std::string subFolder, QWidget* parent = nullptr);
  bool WithSources() const { return m_withSources; }
  void accept() override;

 private:
  QListWidget* m_scripts;
  QListWidget* m_library;
  QCheckBox* m_sources;
  bool m_withSources = true;
};

// 10761: a library's entries (1139) and those to import (1138), replacing
// existing scripts without asking (1145).
class CUserIndImportDlg : public ScriptMoveDialog {
  Q_OBJECT
 public:
  // The entries of the library at `path`, shown as `displayName`; an
  // unreadable library lists none.
  CUserIndImportDlg(const std::string& displayName, const std::string& path, QWidget* parent = nullptr);
  bool Overwrite() const { return m_overwrite; }
  void accept() override;

 private:
  QListWidget* m_library;
  QListWidget* m_import;
  QCheckBox* m_overwriteBox;
  bool m_overwrite = false;
};

// 289: the chart's indicators in the chart's order (1148) and what to do
// with the chosen one.
class CUserIndListDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kProperties = 290, kReload = 291, kRecalculate = 292, kDelete = 293;
  CUserIndListDlg(const std::vector<std::string>& names, QWidget* parent = nullptr);
  int Index() const { return m_index; }
  int Action() const { return m_action; }

 private:
  void Choose(int action);
  QListWidget* m_list;
  int m_index = -1;
  int m_action = -1;
};

// 288: the scripts of one kind (1142: indicators, functions, signals) with
// their status (1141: "SYS" for the system library's, else C compiled, S
// with source, R copied from a library); "X" (1143) deletes a user script.
// The kind stays for the next opening.
class CUserScriptOpenDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CUserScriptOpenDlg(QWidget* parent = nullptr);
  // After OK: ".itl", ".ftl" or ".stl", and the script's name.
  const std::string& Extension() const { return m_extension; }
  const std::string& Name() const { return m_name; }
  void accept() override;
  void OnDelete();

 private:
  void Fill();
  QComboBox* m_kind;
  QTreeWidget* m_list;
  std::string m_extension, m_name;
};

}  // namespace script_dialogs
