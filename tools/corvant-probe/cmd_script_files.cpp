// corvant-probe script compile | dump | lib: compiled script files and
// libraries from the command line (the "script" command dispatches here).
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "script/el_parser_thread.h"
#include "script/el_script_library.h"
#include "script/el_script_source.h"
#include "tools/corvant-probe/cmd_script.h"
#include "tools/corvant-probe/script_host_words.h"

namespace probe_script {

namespace {

using namespace script;

// Compiles script source into a compiled file, prints and rewrites compiled files, and writes,
// lists and imports libraries. Files chooses among these by the first word. A script's kind is a
// number throughout: 0 function, 1 indicator, 2 signal, with -1 for an unknown word. Compile and
// Dump both work on an EL_ScriptSource and share SaveTo to write it. Compile depends on
// process-wide state, the function names and the compile runner, which has to be set up before the
// source is compiled. Script errors arrive as exceptions and end as a message and status 1.
int KindOf(const std::string& kind) {
  if (kind == "function") return 0;
  if (kind == "indicator") return 1;
  if (kind == "signal") return 2;
  return -1;
}

// Cuts at the first dot of the file name, so "dir/my.signal.txt" gives "my". Without a slash, npos
// + 1 wraps to 0 and the search starts from the whole path; without a dot the whole name is kept.
std::string Stem(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  return name.substr(0, name.find('.'));
}

// A null text pointer is how the save functions are told to leave the source out. The casts rely
// on Kind() matching the object's real type, and a kind other than 0 or 1 is saved as a signal.
void SaveTo(const std::string& out, EL_ScriptSource& source, bool withSource) {
  const std::string* text = withSource ? &source.m_text : nullptr;
  switch (source.Kind()) {
    case 0:
      EL_SaveFunctionFile(out, source.Compiled(), static_cast<EL_FunctionSource&>(source).m_info, text);
      break;
    case 1:
      EL_SaveIndicatorFile(out, source.Compiled(), static_cast<EL_IndicatorSource&>(source).m_settings, text);
      break;
    default:
      EL_SaveSignalFile(out, source.Compiled(), static_cast<EL_SignalSource&>(source).m_info, text);
      break;
  }
}

// compile --kind K [--name N] [--no-source] [--progress] [--cancel-after T] [--functions A,B]
//         [--function-dir DIR] SOURCE OUT
int Compile(const probe::Args& args) {
  // The listed options take a value, which must not be counted as a file. The word "compile" is
  // itself files[0], so three entries mean SOURCE and OUT are both present.
  const auto files = probe::Positional(args, {"--kind", "--name", "--cancel-after", "--functions", "--function-dir"});
  const int kind = KindOf(probe::Option(args, "--kind"));
  if (files.size() != 3 || kind < 0) return probe::Usage("script");
  bool ok = false;
  const std::string text = ReadFile(files[1], ok);
  if (!ok) {
    std::fprintf(stderr, "corvant-probe script: cannot read %s\n", files[1].c_str());
    return 1;
  }
  const std::string name = probe::Option(args, "--name", Stem(files[1]));
  // The known functions are the scripts folder's, as in the editor, and
  // those --functions names; a function also knows its own name.
  PrepareBuiltins(args);
  std::vector<std::string> functions = ListOption(args, "--functions");
  // Upper-cased to match the names that ListOption returns.
  if (kind == 0) functions.push_back(platform::text::UpperCase(name));
  for (const std::string& function : functions) EL_GetFunctionNames().Add(function);

  const bool progress = probe::HasFlag(args, "--progress");
  const long long cancelAfter = probe::IntOption(args, "--cancel-after", -1);
  // Parses on a thread but waits for it, so the caller sees an ordinary blocking call. The lambda
  // holds this function's locals by reference and is valid only while Compile is running.
  EL_SetCompileRunner([&](const std::string& n, const std::string& t, int k) {
    EL_ParserThread thread(n, t, k);
    long long tokens = 0;
    // With --cancel-after 3 the third token stops the thread, and the equality test makes that
    // happen once. A value of 0 never matches, since the count is already 1 at the first test; the
    // default of -1 installs no observer.
    if (cancelAfter >= 0)
      thread.SetTokenObserver([&](int) {
        if (++tokens == cancelAfter) thread.Stop();
      });
    EL_ParserThread::Notices notices;
    if (progress) notices.progress = [](int position) { std::printf("progress %d\n", position); };
    notices.end = [](bool finished) { std::printf("end %d\n", finished ? 1 : 0); };
    thread.Start(notices);
    // The thread uses the token counter declared above, so it has to end before that goes out of
    // scope, and before its outcome is taken.
    thread.Join();
    return EL_TakeCompileOutcome(thread);
  });
  auto source = EL_ScriptSource::Make(kind, name);
  source->m_text = text;
  try {
    // OUT is written only after Compile returns true; a false result or an exception leaves before
    // SaveTo.
    if (!source->Compile()) return 1;
    SaveTo(files[2], *source, !probe::HasFlag(args, "--no-source"));
  } catch (const EL_VedeRedovavuParser::Error& e) {
    return ReportParseFailure(e);
  } catch (const EL_VedeRedovavuScanner::Error& e) {
    return ReportScannerFailure(e);
  } catch (const EL_AnalysisError& e) {
    std::printf("%s\n", e.message.c_str());
    return 1;
  } catch (const EL_SerializationError&) {
    std::printf("cannot write %s\n", files[2].c_str());
    return 1;
  }
  return 0;
}

// dump FILE [--write OUT]
int Dump(const probe::Args& args) {
  const auto files = probe::Positional(args, {"--write"});
  if (files.size() != 2) return probe::Usage("script");
  try {
    EL_LibraryReader reader{std::filesystem::path(files[1])};
    const uint32_t flags = reader.Flags();
    std::unique_ptr<EL_ScriptSource> source;
    // Libraries are turned away before loading, because LoadCompiled is used here for a single
    // script.
    if (reader.HasFlags(EL_FlagLibrary)) {
      std::printf("flags %u (a library: use script lib list)\n", flags);
      return 1;
    }
    // Signals and functions have a flag each; a file with neither is taken as an indicator. The
    // script's name comes from the file name.
    if (reader.HasFlags(EL_FlagSignal)) source = EL_ScriptSource::Make(2, Stem(files[1]));
    else if (reader.HasFlags(EL_FlagFunction)) source = EL_ScriptSource::Make(0, Stem(files[1]));
    else source = EL_ScriptSource::Make(1, Stem(files[1]));
    source->LoadCompiled(reader);
    std::printf("flags %u\n", flags);
    if (flags & EL_FlagSource) std::printf("source %zu\n", source->m_text.size());
    // The flag promises a tree but loading produced none, so the dump ends here, before --write
    // could save a file without it.
    if ((flags & EL_FlagTree) && !source->Compiled()) {
      std::printf("tree unreadable\n");
      return 1;
    }
    if (source->Compiled()) std::printf("tree\n%s\n", source->Compiled()->ToSource().c_str());
    const std::string out = probe::Option(args, "--write");
    // The copy includes the source text just when the file read had it.
    if (!out.empty()) SaveTo(out, *source, (flags & EL_FlagSource) != 0);
    return 0;
  } catch (const EL_DeserializationError&) {
    std::printf("not a readable compiled script: %s\n", files[1].c_str());
    return 1;
  } catch (const EL_SerializationError&) {
    std::printf("cannot write\n");
    return 1;
  }
}

// lib export OUT FILE... | lib list FILE | lib import FILE --scripts DIR [--yes] [NAME...]
int Library(const probe::Args& args) {
  // words[0] is "lib", words[1] the action and words[2] the library, so files or entry names start
  // at index 3.
  const auto words = probe::Positional(args, {"--scripts"});
  if (words.size() < 3) return probe::Usage("script");
  const std::string& action = words[1];
  try {
    if (action == "export") {
      EL_ScriptLibraryWriter writer{std::filesystem::path(words[2])};
      std::vector<std::filesystem::path> files(words.begin() + 3, words.end());
      writer.WriteFiles(files, !probe::HasFlag(args, "--no-source"));
      // Comes last, so an exception from WriteFiles skips it.
      writer.Commit();
      return 0;
    }
    if (action == "list") {
      EL_ScriptLibrary library(std::filesystem::path(words[2]), "");
      std::printf("entries %zu\n", library.EntryFileNames().size());
      while (library.NextEntry()) std::printf("%s flags %u\n", library.EntryFileName().c_str(), library.Flags());
      return 0;
    }
    if (action == "import") {
      const std::string scripts = probe::Option(args, "--scripts");
      if (scripts.empty()) return probe::Usage("script");
      EL_SetScriptsFolder(scripts);
      // "Replace?" is answered Yes with --yes, else No.
      auto dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
      // Has to be in place before ImportEntries, whose questions it answers and records for the
      // lines printed below.
      platform::ui::SetDialogHandler(dialogs);
      EL_ScriptLibrary library(std::filesystem::path(words[2]), "");
      std::vector<std::string> names(words.begin() + 3, words.end());
      // Without names on the command line the whole library is imported.
      if (names.empty()) names = library.EntryFileNames();
      // One Yes is queued for each name, which is enough as long as a name asks no more than one
      // question.
      if (probe::HasFlag(args, "--yes"))
        for (std::size_t i = 0; i < names.size(); ++i) dialogs->QueueQuestionAnswers({platform::ui::BoxAnswer::Yes});
      const auto written = library.ImportEntries(names, false);
      for (const auto& n : written) std::printf("imported %s\n", n.c_str());
      for (const auto& record : dialogs->Records())
        std::printf("%s %s: %s\n", record.question ? "asked" : "refused", record.caption.c_str(), record.text.c_str());
      platform::ui::SetDialogHandler(nullptr);
      return 0;
    }
  } catch (const EL_DeserializationError&) {
    std::printf("not a readable library or script\n");
    return 1;
  } catch (const EL_SerializationError&) {
    std::printf("cannot write\n");
    return 1;
  }
  return probe::Usage("script");
}

}  // namespace

// The subcommand word stays in args, which is why the handlers count one more positional word than
// they have operands.
int Files(const probe::Args& args) {
  if (args[0] == "compile") return Compile(args);
  if (args[0] == "dump") return Dump(args);
  if (args[0] == "lib") return Library(args);
  return probe::Usage("script");
}

}  // namespace probe_script
