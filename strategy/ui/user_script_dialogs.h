#pragma once
// The script dialogs the editor runs: choosing a script to open, choosing
// the scripts of a new library, and choosing what to import from one. Each
// lists its rows in a list box (object name "1000"); the choices stay
// readable after the dialog ended. Tests and the harness answer them through
// the dialog runner.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QListWidget;

namespace script_dialogs {

// Runs a dialog modally (exec) unless a runner is installed; the result code.
using DialogRunner = std::function<int(QDialog& dialog)>;
void SetDialogRunner(DialogRunner runner);
int RunDialog(QDialog& dialog);

// The scripts of the scripts folder (or its sub-folder) with a script
// extension, by name: "NAME.ext" file names.
std::vector<std::string> ScriptFileNames(const std::string& subFolder = {});

// Open: the kind ("function", "indicator", "signal") in a combo box (1001),
// the scripts of that kind in the list. The kind stays for the run.
class CUserScriptOpenDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CUserScriptOpenDlg(QWidget* parent = nullptr);
  // After OK: ".ftl", ".itl" or ".stl", and the script's name.
  const std::string& Extension() const { return m_extension; }
  const std::string& Name() const { return m_name; }
  void accept() override;

 private:
  void Fill();
  QComboBox* m_kind;
  QListWidget* m_list;
  std::string m_extension, m_name;
};

// A new library: choose (select) the scripts to write in list 1000, with or
// without their sources (1002).
class CUserIndCreateLibDlg : public QDialog {
  Q_OBJECT
 public:
  CUserIndCreateLibDlg(std::string subFolder, QWidget* parent = nullptr);
  const std::vector<std::string>& Chosen() const { return m_chosen; }
  bool WithSources() const { return m_withSources; }
  void accept() override;

 private:
  QListWidget* m_list;
  QCheckBox* m_sources;
  std::vector<std::string> m_chosen;
  bool m_withSources = true;
};

// Import: choose (select) the library's entries to import (list 1000), replacing
// existing scripts without asking (1003).
class CUserIndImportDlg : public QDialog {
  Q_OBJECT
 public:
  // The entries of the library at `path`; an unreadable library lists none.
  CUserIndImportDlg(const std::string& path, QWidget* parent = nullptr);
  const std::vector<std::string>& Chosen() const { return m_chosen; }
  bool Overwrite() const { return m_overwrite; }
  void accept() override;

 private:
  QListWidget* m_list;
  QCheckBox* m_overwrite_box;
  std::vector<std::string> m_chosen;
  bool m_overwrite = false;
};

}  // namespace script_dialogs
