// The script editor's file-level operations: library export and import and
// the recompilation of every script file.
#include <QDialog>
#include <cstdio>
#include <filesystem>

#include "foundation/localized_text.h"
#include "platform/files/folder_case.h"
#include "platform/sound/play_sound.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "script/el_exceptions.h"
#include "script/el_library_file.h"
#include "script/el_script_library.h"
#include "script/el_script_source.h"
#include "strategy/ui/script_view.h"
#include "strategy/ui/user_script_dialogs.h"

namespace {

std::string L(const char* russian, const char* english) { return LocalizedText(russian, english); }

platform::ui::FileDialogRequest LibraryFileRequest(bool save) {
  platform::ui::FileDialogRequest request;
  request.save = save;
  // Only the label is translated; the pattern is appended to both. The English result is "Script
  // libraries (*.tll)|*.tll||", a label and a pattern separated by bars.
  request.filter = L("Библиотеки скриптов (*", "Script libraries (*");
  request.filter.append(".tll)|*.tll||");
  request.defaultExt = "tll";
  // The overwrite question is asked only when saving; an import merely reads the file.
  request.flags = platform::ui::OFN_HIDEREADONLY | platform::ui::OFN_PATHMUSTEXIST |
                  (save ? platform::ui::OFN_OVERWRITEPROMPT : 0u);
  return request;
}

// Compares without regard to case, so "sys", "Sys" and "SYS" match while "sys2" fails on its
// length.
bool IsSystemLibraryName(const std::string& stem) {
  if (stem.size() != 3) return false;
  for (std::size_t i = 0; i < 3; ++i)
    if (std::tolower(static_cast<unsigned char>(stem[i])) != "sys"[i]) return false;
  return true;
}

void ErrorBox(const std::string& caption, const std::string& text) {
  platform::sound::Beep(450, 20);
  platform::ui::ShowNotice(caption, text, platform::ui::NoticeKind::Error);
}

}  // namespace

// Asks for the scripts first and for the file second; a cancel at either point ends the export
// before anything is written.
void CScriptView::ExportScripts(QWidget* owner, CScriptView* statusView, const std::string& subFolder) {
  script_dialogs::CUserIndCreateLibDlg dialog(subFolder, owner);
  if (script_dialogs::RunDialog(dialog) != QDialog::Accepted) return;
  const auto chosen = platform::ui::AskFileName(LibraryFileRequest(true));
  if (!chosen) return;
  const std::filesystem::path path(*chosen);
  // The stem drops the folder and the last extension, so "SYS.tll" is tested as "SYS".
  const std::string stem = path.stem().string();
  // The scripts folder matches names in any case, so "Sys.tll" would be the
  // system library too.
  if (IsSystemLibraryName(stem)) {
    platform::ui::ShowNotice(stem, L("Нельзя использовать имя системной библиотеки!",
                                     "You can't use the name of the system library!"),
                             platform::ui::NoticeKind::Error);
    return;
  }
  const std::string file = path.filename().string();
  try {
    // The entries are written first and committed last. An exception from any of the three steps
    // skips the success message and goes to the handler below.
    script::EL_ScriptLibraryWriter writer(path);
    writer.WriteEntries(dialog.Chosen(), dialog.WithSources(), subFolder);
    writer.Commit();
    if (statusView)
      statusView->SetStatus(L("Библиотека ", "Library ") + file + L(" успешно создана!", " successfully created!"));
  } catch (...) {
    // A failure goes to the status line if there is an editor view, else to a box, so it is
    // reported either way.
    const std::string text = L("Ошибка создания библиотеки ", "Error while creating library ") + file;
    if (statusView)
      statusView->SetStatus(text);
    else
      platform::ui::ShowNotice(file, text, platform::ui::NoticeKind::Error);
  }
}

// Asks for the library first, as the dialog that picks the scripts is built from that file.
void CScriptView::ImportScripts(QWidget* owner, CScriptView* statusView) {
  const auto chosen = platform::ui::AskFileName(LibraryFileRequest(false));
  if (!chosen) return;
  const std::string file = std::filesystem::path(*chosen).filename().string();
  script_dialogs::CUserIndImportDlg dialog(file, *chosen, owner);
  if (script_dialogs::RunDialog(dialog) != QDialog::Accepted) return;
  try {
    script::EL_ScriptLibrary library(std::filesystem::path(*chosen), "");
    // Counts what ImportEntries returned, so the message gives its result and not the number of
    // scripts picked in the dialog.
    const std::size_t written = library.ImportEntries(dialog.Chosen(), dialog.Overwrite()).size();
    // The editor's status line tells what this import did (not what the
    // command before it did).
    if (statusView)
      statusView->SetStatus(platform::text::FormatC(
          L("Из библиотеки %s импортировано скриптов: %zu", "Scripts imported from library %s: %zu").c_str(),
          file.c_str(), written));
  } catch (...) {
    const std::string text = L("Ошибка чтения библиотеки ", "Error while reading the library ") + file;
    if (statusView) statusView->SetStatus(text);
    // Unlike a failed export, a failed import shows a box even when the status line has the text
    // too.
    platform::ui::ShowNotice(file, text, platform::ui::NoticeKind::Error);
  }
  // Runs after a failed import as well as after a successful one; only the two cancels above skip
  // it.
  script::EL_RefreshFunctionNames(script::EL_GetFunctionNames());
}

// Recompiles functions, then indicators, then signals, and refreshes the function names once all
// three are done. The flag is set for the whole run, the refresh included.
void CScriptView::OnRecompileAll() {
  m_recompiling = true;
  for (int kind : {0, 1, 2}) RecompileKind(kind);
  script::EL_RefreshFunctionNames(script::EL_GetFunctionNames());
  m_recompiling = false;
}

namespace {

// One script file read without its tree, compiled again and written back.
class RecompiledFile {
 public:
  // Only stores the kind and path; Read must succeed before the text and properties can be used or
  // written back.
  RecompiledFile(int kind, std::filesystem::path path) : m_kind(kind), m_path(std::move(path)) {}

  // False when the file cannot be read (its box was shown).
  bool Read() {
    try {
      script::EL_LibraryReader reader(m_path);
      switch (m_kind) {
        // The kind picks the reader and the member it fills; Write switches on the same kind, so
        // the properties go back to the type of file they came from.
        case 0: reader.ReadFunction(m_function, &m_text, false); break;
        case 1: reader.ReadIndicator(m_indicator, &m_text, false); break;
        default: reader.ReadSignal(m_signal, &m_text, false); break;
      }
      m_hasSource = reader.HasFlags(script::EL_FlagSource);
      return true;
    } catch (const script::EL_DeserializationError&) {
      ErrorBox(m_path.string(), "Deserialization Error");
      return false;
    }
  }
  // Needs both the file's source flag and a text that is not empty; otherwise there is nothing to
  // compile.
  bool HasSource() const { return m_hasSource && !m_text.empty(); }
  const std::string& Text() const { return m_text; }

  // Writes the text and properties back as they were read, so only the tree is new. A null `root`
  // writes the file without a tree.
  void Write(const script::ELang_Script* root) {
    try {
      switch (m_kind) {
        case 0: script::EL_SaveFunctionFile(m_path, root, m_function, &m_text); break;
        case 1: script::EL_SaveIndicatorFile(m_path, root, m_indicator, &m_text); break;
        default: script::EL_SaveSignalFile(m_path, root, m_signal, &m_text); break;
      }
    } catch (...) {
      // The failure ends here in a box, so the run goes on with the next file.
      ErrorBox(m_path.filename().string(), "Serialization Error");
    }
  }

 private:
  int m_kind;
  std::filesystem::path m_path;
  std::string m_text;
  bool m_hasSource = false;
  // Only the one that matches m_kind is filled; the other two keep their initial state.
  script::EL_FunctionInfo m_function;
  script::EL_IndicatorSettings m_indicator;
  script::EL_SignalInfo m_signal;
};

}  // namespace

// Takes the files of one kind through read, compile and write, one at a time. A file that fails is
// passed over and the loop goes on. `kind` indexes both tables, so it must be 0, 1 or 2.
void CScriptView::RecompileKind(int kind) {
  static const char* words[] = {"function", "indicator", "signal"};
  static const char* extensions[] = {".ftl", ".itl", ".stl"};
  int number = 0;
  for (const auto& path : platform::files::FilesWithExtension(script::EL_ScriptsFolder(), extensions[kind])) {
    const std::string file = path.filename().string();
    char line[512];
    // The number counts the files visited, including those skipped afterwards, as in "3:
    // name.ftl". A name too long for the buffer is cut off, not written past its end.
    std::snprintf(line, sizeof line, "%d: %s", ++number, file.c_str());
    SetStatus(line);
    RecompiledFile script(kind, path);
    // The order matters: HasSource means something only after a successful Read. An unreadable
    // file has had its box by now, while one without source is skipped silently.
    if (!script.Read() || !script.HasSource()) continue;
    script::EL_CompileOutcome outcome;
    try {
      // The outcome is assigned inside the try but declared outside it, since its tree is still
      // needed for the write below.
      outcome = script::EL_RunCompile(path.stem().string(), script.Text(), kind);
    } catch (...) {
      ErrorBox(path.stem().string(), "Compilation Error");
      continue;
    }
    // A cancelled compile leaves the file as it was; one that ended with a
    // syntax error drops the tree.
    if (!outcome.finished) continue;
    script.Write(outcome.root.get());
  }
  // The plural is made from the word, as in "Done recompiling functions!". It is shown even when
  // some files were skipped or failed.
  SetStatus(std::string("Done recompiling ") + words[kind] + "s!");
}
