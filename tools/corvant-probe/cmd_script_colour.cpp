// corvant-probe script colour: the editor's syntax colouring of a script
// file, one line per coloured run.
#include <cstdio>

#include "script/el_word_trie.h"
#include "strategy/script_colour.h"
#include "tools/corvant-probe/cmd_script.h"

namespace probe_script {

// colour FILE [--highlight N] [--functions A,B]
int Colour(const probe::Args& args) {
  const probe::Args files = probe::Positional(args, {"--highlight", "--functions"});
  if (files.size() != 2) return probe::Usage("script");
  bool ok = false;
  const std::string text = ReadFile(files[1], ok);
  if (!ok) {
    std::fprintf(stderr, "corvant-probe script colour: cannot read %s\n", files[1].c_str());
    return 1;
  }
  script::EL_GetFunctionNames().Replace(ListOption(args, "--functions"));
  for (const auto& run : script_colour::ColourText(script_colour::Utf16FromUtf8(text)))
    std::printf("%d %d %d %d\n", run.line, run.column, run.length, run.colour);
  const std::string highlight = probe::Option(args, "--highlight");
  std::printf("highlight %s\n", highlight.empty() ? "-1" : highlight.c_str());
  return 0;
}

}  // namespace probe_script
