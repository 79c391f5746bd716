// corvant-syslib: builds the system library "sys.tll" from the script texts
// of resources/sys at build time, with the program's own compiler, kind
// analysis, compiled-file writers and library writer.
//
//   corvant-syslib SOURCE_DIR OUTPUT.tll
//
// SOURCE_DIR holds functions/, indicators/, signals/ and strategies/, one
// ".txt" file per entry named after it. A file opens with settings lines
// "# key: value" (see resources/sys/README.md); the script text follows.
// A source that does not compile stops the build with "FILE:LINE:COLUMN:
// message" on standard error and exit status 1; the output is then left as
// it was. The entries are compiled in memory and the library is written
// once, through a temporary file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "script/el_library_file.h"
#include "script/el_parser.h"
#include "script/el_scanner.h"
#include "script/el_script.h"
#include "script/el_script_library.h"
#include "script/el_script_source.h"
#include "script/el_word_trie.h"
#include "strategy/strategy_definition.h"

namespace fs = std::filesystem;
using namespace script;

namespace {

struct Failure {
  std::string text;
};

// One source file: its settings lines and the script text after them.
struct Source {
  fs::path path;
  std::string name;
  std::map<std::string, std::string> settings;  // lower-case key -> value
  std::vector<std::string> plotSettings[4];     // "# plot N: ..." words
  std::string text;
  int firstLine = 0;  // 0-based line of the text's first line in the file
};

std::string Trim(std::string s) {
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

Source ReadSource(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{path.string() + ": cannot be read"};
  Source source;
  source.path = path;
  source.name = path.stem().string();
  if (!EL_IsValidScriptName(source.name)) throw Failure{path.string() + ": not a valid script name"};
  std::string line;
  bool inText = false;
  int lineNo = 0;
  std::ostringstream text;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!inText && !line.empty() && line.front() == '#') {
      const auto colon = line.find(':');
      if (colon == std::string::npos) throw Failure{path.string() + ":" + std::to_string(lineNo + 1) + ": no ':'"};
      const std::string key = platform::text::LowerCase(Trim(line.substr(1, colon - 1)));
      const std::string value = Trim(line.substr(colon + 1));
      if (key.rfind("plot ", 0) == 0) {
        const int n = std::atoi(key.c_str() + 5);
        if (n < 1 || n > 4) throw Failure{path.string() + ":" + std::to_string(lineNo + 1) + ": plots are 1 to 4"};
        std::istringstream words(value);
        for (std::string w; words >> w;) source.plotSettings[n - 1].push_back(w);
      } else {
        source.settings[key] = value;
      }
      ++lineNo;
      continue;
    }
    if (!inText) source.firstLine = lineNo;
    inText = true;
    text << line << "\r\n";
    ++lineNo;
  }
  source.text = text.str();
  return source;
}

std::string Setting(const Source& source, const std::string& key, const std::string& fallback = {}) {
  const auto it = source.settings.find(key);
  return it == source.settings.end() ? fallback : it->second;
}

bool YesSetting(const Source& source, const std::string& key) {
  const std::string v = platform::text::LowerCase(Setting(source, key, "no"));
  if (v != "yes" && v != "no") throw Failure{source.path.string() + ": '" + key + "' is yes or no"};
  return v == "yes";
}

std::string Where(const Source& source, int line, int column) {
  return source.path.string() + ":" + std::to_string(source.firstLine + line + 1) + ":" + std::to_string(column + 1) +
         ": ";
}

// The script compiled and analysed as the editor does; throws Failure with
// the compiler's message and the place in the file.
std::unique_ptr<EL_ScriptSource> Compile(const Source& source, int kind) {
  auto script = EL_ScriptSource::Make(kind, source.name);
  script->m_text = source.text;
  try {
    EL_VedeRedovavuParser parser(source.name, source.text, kind);
    EL_CompileOutcome outcome;
    outcome.finished = true;
    outcome.root = parser.Parse();
    outcome.longEntries = parser.HasLongEntries();
    outcome.shortEntries = parser.HasShortEntries();
    outcome.exitLong = parser.HasExitLong();
    outcome.exitShort = parser.HasExitShort();
    script->Analyse(*outcome.root, outcome);
    script->SetCompiled(std::move(outcome.root));
  } catch (const EL_VedeRedovavuParser::Error& e) {
    throw Failure{Where(source, e.token.line, e.token.column) + EL_ParserErrorTextEnglish(e)};
  } catch (const EL_VedeRedovavuScanner::Error& e) {
    throw Failure{Where(source, e.line, e.column) + EL_ScannerErrorTextEnglish(e)};
  } catch (const EL_AnalysisError& e) {
    throw Failure{source.path.string() + ": " + e.message};
  }
  return script;
}

// "# plot N: colour 0xBBGGRR width W type T" over what the analysis found.
void ApplyPlot(const Source& source, int n, EL_PlotSettings& plot) {
  const auto& words = source.plotSettings[n];
  for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
    const std::string& key = words[i];
    const long value = std::strtol(words[i + 1].c_str(), nullptr, 0);
    if (key == "colour") plot.colour = static_cast<COLORREF>(value);
    else if (key == "width") plot.width = static_cast<int32_t>(value);
    else if (key == "type") plot.style = static_cast<int32_t>(value);
    else throw Failure{source.path.string() + ": plot " + std::to_string(n + 1) + ": unknown '" + key + "'"};
  }
  if (!words.empty() && !plot.used) throw Failure{source.path.string() + ": plot " + std::to_string(n + 1) + " is never drawn"};
}

using Entry = EL_ScriptLibraryWriter::Entry;

// A compiled script file in memory, as the kind's save function writes it:
// the source, the settings and the tree.
template <typename Settings, typename WriteSettings>
Entry CompiledFile(const Source& source, const char* extension, uint32_t kind, const EL_ScriptSource& script,
                   const Settings& settings, WriteSettings writeSettings) {
  EL_LibraryWriter w(source.name + extension, kind | EL_FlagSource | EL_FlagTree);
  w.WriteString(script.m_text);
  writeSettings(w, settings);
  w.WriteObject(script.Compiled());
  return {source.name + extension, w.Finish()};
}

Entry FunctionEntry(const Source& source) {
  auto script = Compile(source, 0);
  auto& info = static_cast<EL_FunctionSource&>(*script).m_info;
  info.text = Setting(source, "description");
  return CompiledFile(source, EL_FunctionFileExt(), EL_FlagFunction, *script, info, EL_WriteFunctionInfo);
}

Entry IndicatorEntry(const Source& source) {
  auto script = Compile(source, 1);
  auto& settings = static_cast<EL_IndicatorSource&>(*script).m_settings;
  settings.comment = Setting(source, "description");
  settings.ownScale = YesSetting(source, "own pane") ? 1 : 0;
  for (int n = 0; n < 4; ++n) ApplyPlot(source, n, settings.plots[n]);
  return CompiledFile(source, EL_IndicatorFileExt(), EL_FlagIndicator, *script, settings, EL_WriteIndicatorSettings);
}

Entry SignalEntry(const Source& source) {
  auto script = Compile(source, 2);
  auto& info = static_cast<EL_SignalSource&>(*script).m_info;
  info.text = Setting(source, "description");
  return CompiledFile(source, EL_SignalFileExt(), EL_FlagSignal, *script, info, EL_WriteSignalInfo);
}

// A strategy: its notes and the names of its signals, one a line, each a
// signal of the library.
Entry StrategyEntry(const Source& source, const std::vector<std::string>& signalNames) {
  StrategyDefinition definition;
  definition.notes = Setting(source, "description");
  std::istringstream lines(source.text);
  int line = 0;
  for (std::string name; std::getline(lines, name); ++line) {
    name = Trim(name);
    if (name.empty()) continue;
    const bool known = std::any_of(signalNames.begin(), signalNames.end(), [&](const std::string& s) {
      return platform::text::UpperCase(s) == platform::text::UpperCase(name);
    });
    if (!known) throw Failure{Where(source, line, 0) + "no signal " + name + " in the library"};
    definition.signals.push_back(name);
  }
  if (definition.signals.empty()) throw Failure{source.path.string() + ": a strategy names at least one signal"};
  const std::string fileName = source.name + kStrategyFileExt;
  return {fileName, definition.Bytes(fileName)};
}

std::vector<Source> ReadFolder(const fs::path& folder) {
  std::vector<fs::path> paths;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".txt") paths.push_back(entry.path());
  if (ec) throw Failure{folder.string() + ": cannot be listed"};
  std::sort(paths.begin(), paths.end());
  std::vector<Source> sources;
  for (const auto& p : paths) sources.push_back(ReadSource(p));
  return sources;
}

void Build(const fs::path& sourceDir, const fs::path& output) {
  const auto functions = ReadFolder(sourceDir / "functions");
  const auto indicators = ReadFolder(sourceDir / "indicators");
  const auto signals = ReadFolder(sourceDir / "signals");
  const auto strategies = ReadFolder(sourceDir / "strategies");

  // Every function of the library is a known name while any entry compiles,
  // as it is in the program once the library is installed.
  std::vector<std::string> names;
  for (const auto& f : functions) names.push_back(platform::text::UpperCase(f.name));
  EL_GetFunctionNames().Replace(names);

  std::vector<Entry> entries;
  for (const auto& s : functions) entries.push_back(FunctionEntry(s));
  for (const auto& s : indicators) entries.push_back(IndicatorEntry(s));
  std::vector<std::string> signalNames;
  for (const auto& s : signals) {
    entries.push_back(SignalEntry(s));
    signalNames.push_back(s.name);
  }
  for (const auto& s : strategies) entries.push_back(StrategyEntry(s, signalNames));

  EL_ScriptLibraryWriter writer(output);
  writer.WriteCompiled(entries, true);
  writer.Commit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: corvant-syslib SOURCE_DIR OUTPUT.tll\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  try {
    Build(argv[1], argv[2]);
  } catch (const Failure& f) {
    std::fprintf(stderr, "%s\n", f.text.c_str());
    return 1;
  } catch (const EL_SerializationError&) {
    std::fprintf(stderr, "corvant-syslib: %s cannot be written\n", argv[2]);
    return 1;
  } catch (const EL_DeserializationError&) {
    std::fprintf(stderr, "corvant-syslib: a compiled entry cannot be read back\n");
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corvant-syslib: %s\n", e.what());
    return 1;
  }
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("corvant-syslib: %s built in %.1f ms\n", argv[2], ms);
  return 0;
}
