#pragma once
// The text, output, file and sound built-ins. Texts are UTF-8 inside and the
// text words count characters, not bytes; numbers are formatted in the "C"
// locale.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "script/builtins_base.h"

namespace script {

std::string EL_NumToStr(double value, int decimals);
std::string EL_FormatNumber(double value, int width, int decimals);  // "%*.*f"
// 1-based start clamped to 1, a negative count counts as 0, cut at the end.
std::string EL_MidStr(std::string_view text, int start, int count);
std::string EL_LeftStr(std::string_view text, int count);
std::string EL_RightStr(std::string_view text, int count);
// Plays the named system sound or the sound file; true when it played.
bool EL_PlaySound(const std::string& sound);

// Files a script may write: FILE opens them in the files folder and hands
// out ids of this table (never descriptors), PRINT appends one line to a
// file by its id and closes it. Each id belongs to the run (execution
// context) that opened it; a run's files are closed when it ends.
class EL_ScriptFiles {
 public:
  static constexpr double InvalidId = 4294967295.0;
  static constexpr int MaxOpen = 256;

  // The folder names are relative to: the program folder's "FILES" unless a
  // tool set another.
  static std::filesystem::path Folder();
  static void SetFolder(std::filesystem::path folder);

  // Opens (creating) a relative name without ".." inside the folder; the id
  // or InvalidId (refused name, failed open, the file already open, or
  // MaxOpen files open).
  static double Open(const void* run, std::string_view name);
  // Appends `line` (UTF-8; written in windows-1251) to the file with that id
  // when it belongs to `run`, and closes it. False when the id is not one.
  static bool AppendAndClose(const void* run, double id, const std::string& line);
  static bool IsOpen(const void* run, double id);
  static void CloseRun(const void* run);
  static int OpenCount();
};

// Where PRINT lines go when they name no file.
class EL_PrintOutput {
 public:
  virtual ~EL_PrintOutput() = default;
  virtual void AppendOutput(const std::string& line) = 0;
};

// The PRINT word of a chart: its host scope registers it with the chart's
// output.
std::unique_ptr<EL_Word> EL_MakePrintWord(EL_PrintOutput* output);

bool EL_IsTextBuiltin(std::string_view name);
std::unique_ptr<EL_Word> EL_MakeTextBuiltin(std::string_view name);

}  // namespace script
