#include "tools/corvant-probe/script_host_words.h"

#include <cstdio>
#include <fstream>

#include "resources/embedded_files.h"
#include "script/builtins_text.h"
#include "script/el_script_library.h"
#include "script/el_system_scope.h"
#include "script/el_word_trie.h"

namespace probe_script {

namespace {

class ProbeOutput : public script::EL_PrintOutput {
 public:
  void SetFile(const std::string& path) {
    m_file.open(path, std::ios::binary | std::ios::app);
    if (!m_file) std::fprintf(stderr, "corvant-probe script: cannot write %s\n", path.c_str());
  }
  void AppendOutput(const std::string& line) override {
    if (m_file.is_open()) {
      m_file << line << '\n';
      m_file.flush();
    } else {
      std::fprintf(stderr, "print: %s\n", line.c_str());
    }
  }

 private:
  std::ofstream m_file;
};

ProbeOutput& Output() {
  static ProbeOutput output;
  return output;
}

}  // namespace

void PrepareBuiltins(const probe::Args& args) {
  const std::string dir = probe::Option(args, "--function-dir");
  if (!dir.empty()) script::EL_SetScriptsFolder(dir);
  // As the terminal does at start: the scripts folder gets the program's
  // system library when it has none (one a test put there stays, and is
  // named when it cannot be read: its functions are then unknown).
  const script::EL_SystemLibraryInstall installed =
      script::EL_InstallSystemLibrary(resources::SystemLibrary().front().bytes, false);
  if (!installed)
    std::fprintf(stderr, "corvant-probe script: cannot install the system library in %s: %s\n",
                 script::EL_ScriptsFolder().string().c_str(), installed.report.c_str());
  else if (const auto problem = script::EL_SystemLibraryProblem())
    std::fprintf(stderr, "corvant-probe script: %s: its functions are unknown\n", problem->c_str());
  script::EL_RefreshFunctionNames(script::EL_GetFunctionNames());
  const std::string files = probe::Option(args, "--files-dir");
  if (!files.empty()) script::EL_ScriptFiles::SetFolder(files);
}

void AttachPrint(const probe::Args& args, Gpp_ChartScope& chart) {
  const std::string path = probe::Option(args, "--output");
  if (!path.empty()) Output().SetFile(path);
  chart.SetPrintOutput(&Output());
}

}  // namespace probe_script
