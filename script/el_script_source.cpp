/*
 * Turns a script's text into a compiled tree and moves scripts between memory, the scripts folder
 * and saved screens. A compile goes through a replaceable runner, or a waited-for thread when none
 * is set, and comes back as an outcome that the source's own kind analyses before the tree is
 * kept. Loading goes the other way: the system library is asked first, then the folder, and the
 * kind reads its own settings, text and tree. The XML half stores a name and, for unsaved edits,
 * the text, so reading it back relies on loading by name.
 */
#include "script/el_script_source.h"

#include <mutex>

#include "foundation/localized_text.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/files/folder_case.h"
#include "script/el_parser_thread.h"
#include "script/el_script_library.h"

namespace script {

// ---- compiling

namespace {

// Guards g_runner, which may be replaced while another thread starts a compile. An empty g_runner
// means the headless path.
std::mutex g_runnerLock;
EL_CompileRunner g_runner;

}  // namespace

EL_CompileOutcome EL_TakeCompileOutcome(EL_ParserThread& thread) {
  EL_CompileOutcome outcome;
  outcome.finished = thread.Finished();
  outcome.root = thread.TakeResult();
  outcome.scannerError = thread.ScannerError();
  outcome.parseError = thread.ParseError();
  outcome.otherError = thread.OtherError();
  outcome.longEntries = thread.Parser().HasLongEntries();
  outcome.shortEntries = thread.Parser().HasShortEntries();
  outcome.exitLong = thread.Parser().HasExitLong();
  outcome.exitShort = thread.Parser().HasExitShort();
  return outcome;
}

namespace {

// Without an interface: the compile thread, waited for.
EL_CompileOutcome RunHeadless(const std::string& name, const std::string& text, int kind) {
  EL_ParserThread thread(name, text, kind);
  thread.Start({});
  // The outcome may be taken only after the join, since the thread is still producing it until
  // then.
  thread.Join();
  return EL_TakeCompileOutcome(thread);
}

}  // namespace

void EL_SetCompileRunner(EL_CompileRunner runner) {
  std::lock_guard lock(g_runnerLock);
  g_runner = std::move(runner);
}

EL_CompileOutcome EL_RunCompile(const std::string& name, const std::string& text, int kind) {
  EL_CompileRunner runner;
  {
    // The runner is copied under the lock and called outside it: a compile can take long, and a
    // runner that called EL_SetCompileRunner would otherwise block on a mutex its own thread
    // holds.
    std::lock_guard lock(g_runnerLock);
    runner = g_runner;
  }
  return runner ? runner(name, text, kind) : RunHeadless(name, text, kind);
}

bool EL_ScriptSource::Compile() {
  SetCompiled(nullptr);
  EL_CompileOutcome outcome = EL_RunCompile(m_name, m_text, Kind());
  if (!outcome.finished) return false;
  if (outcome.root) {
    // Analysis comes before the tree is stored, so when it throws, the source stays uncompiled and
    // the tree is freed with the outcome.
    Analyse(*outcome.root, outcome);
    SetCompiled(std::move(outcome.root));
    return true;
  }
  if (outcome.scannerError) throw *outcome.scannerError;
  if (outcome.parseError) throw *outcome.parseError;
  if (!outcome.otherError.empty()) throw EL_AnalysisError{outcome.otherError};
  return false;
}

void EL_ScriptSource::SetCompiled(std::unique_ptr<ELang_Script> root) {
  // Passing the tree already held would leave two owners of one object. Releasing the parameter
  // keeps the held tree from being deleted when this function returns; with both null it changes
  // nothing.
  if (root.get() == m_compiled.get()) {
    root.release();
    return;
  }
  m_compiled = std::move(root);
}

bool EL_ScriptSource::Exists(std::string_view name) const { return EL_ScriptExists(std::string(name) + Extension()); }

std::filesystem::path EL_ScriptSource::SavePath() const {
  // A name from outside (a screen file) may hold a separator or a dot
  // entry: a name the editor refuses where it is typed has no file of its
  // own in the folder, and nothing is written for it.
  if (EL_ScriptNameProblem(m_name, Extension())) throw EL_SerializationError();
  std::optional<std::filesystem::path> path = platform::files::PathForWriting(EL_ScriptsFolder(), FileName());
  if (!path) throw EL_SerializationError();
  return *path;
}

bool EL_ScriptSource::Load() {
  try {
    EL_SystemLibrary library("");
    if (library.Contains(FileName())) {
      library.SelectEntry(FileName());
      LoadCompiled(library);
      // Set only after the read succeeded. If the library read throws EL_DeserializationError, the
      // folder attempt below sets the flag from its own file instead.
      m_readOnly = true;
      return true;
    }
  } catch (const EL_DeserializationError&) {
    // No (sound) system library: the scripts folder decides.
  }
  try {
    auto path = platform::files::FindInFolder(EL_ScriptsFolder(), FileName());
    if (!path) return false;
    EL_LibraryReader reader(*path);
    LoadCompiled(reader);
    m_readOnly = reader.HasFlags(EL_FlagFromLibrary) || !reader.HasFlags(EL_FlagSource);
    return true;
  } catch (const EL_DeserializationError&) {
    return false;
  }
}

// ---- kinds

void EL_FunctionSource::OnSaved() { EL_RefreshFunctionNames(EL_GetFunctionNames()); }

void EL_FunctionSource::LoadCompiled(EL_LibraryReader& reader) {
  SetCompiled(reader.ReadFunction(m_info, &m_text, true));
}

void EL_FunctionSource::Analyse(ELang_Script& root, const EL_CompileOutcome&) {
  m_info.series = 1;
  const ELang_Variable* result = root.ReturnVariable();
  if (!result)
    throw EL_AnalysisError{LocalizedText("Функции не присвоено возвращаемое значение",
                                         "A value was never assigned to user function")};
  m_info.resultType = result->ResultType();
}

bool EL_FunctionSource::Save() {
  EL_SaveFunctionFile(SavePath(), m_compiled.get(), m_info, &m_text);
  // Reached only when the write did not throw, so a failed save leaves the source dirty and skips
  // OnSaved.
  m_dirty = false;
  OnSaved();
  return true;
}

// Hides the base's member of the same name, so that the question can be asked without a source
// object.
bool EL_FunctionSource::Exists(std::string_view name) {
  return EL_ScriptExists(std::string(name) + EL_FunctionFileExt());
}

void EL_IndicatorSource::LoadCompiled(EL_LibraryReader& reader) {
  SetCompiled(reader.ReadIndicator(m_settings, &m_text, true));
}

void EL_IndicatorSource::Analyse(ELang_Script& root, const EL_CompileOutcome&) {
  // Only the marks are reset; a plot no longer drawn keeps its name and other settings.
  for (auto& plot : m_settings.plots) plot.used = 0;
  m_plotsAnything = false;
  // PLOT and PLOT1 share slot 0. A call PLOT2 whose second argument is the literal Avg marks
  // plots[1] as used and names it Avg.
  static const struct {
    const char* name;
    int plot;
  } plots[] = {{"PLOT", 0}, {"PLOT1", 0}, {"PLOT2", 1}, {"PLOT3", 2}, {"PLOT4", 3}};
  for (const ELang_FunctionCall* call : root.Calls()) {
    for (const auto& p : plots) {
      if (call->Name().Text() != p.name || call->Args().size() < 2) continue;
      auto& plot = m_settings.plots[p.plot];
      plot.used = 1;
      m_plotsAnything = true;
      const ELang_Expression* label = call->Args()[1].get();
      // A label that is not a literal is shown as its source text. When several calls draw the
      // same plot, the last one in Calls() gives the name.
      plot.name = label->TypeId() == EL_NodeStringLiteral ? static_cast<const ELang_StringLiteral*>(label)->Text()
                                                          : label->ToSource();
    }
  }
}

bool EL_IndicatorSource::Save() {
  EL_SaveIndicatorFile(SavePath(), m_compiled.get(), m_settings, &m_text);
  m_dirty = false;
  OnSaved();
  return true;
}

bool EL_IndicatorSource::Exists(std::string_view name) {
  return EL_ScriptExists(std::string(name) + EL_IndicatorFileExt());
}

void EL_SignalSource::LoadCompiled(EL_LibraryReader& reader) {
  SetCompiled(reader.ReadSignal(m_info, &m_text, true));
}

void EL_SignalSource::Analyse(ELang_Script&, const EL_CompileOutcome& outcome) {
  // One bit each: long entry 1, long exit 2, short entry 4, short exit 8. A script that only
  // enters and exits long gets 1 + 2 = 3.
  m_info.flags = (outcome.longEntries ? 1 : 0) + (outcome.shortEntries ? 4 : 0) + (outcome.exitLong ? 2 : 0) +
                 (outcome.exitShort ? 8 : 0);
}

bool EL_SignalSource::Save() {
  EL_SaveSignalFile(SavePath(), m_compiled.get(), m_info, &m_text);
  m_dirty = false;
  OnSaved();
  return true;
}

bool EL_SignalSource::Exists(std::string_view name) { return EL_ScriptExists(std::string(name) + EL_SignalFileExt()); }

// ---- opening and XML

std::unique_ptr<EL_ScriptSource> EL_ScriptSource::Make(int kind, std::string name) {
  // The numbers must match each class's Kind(), because WriteXml stores that value and
  // CreateFromXml passes it back here.
  switch (kind) {
    case 0: return std::make_unique<EL_FunctionSource>(std::move(name));
    case 1: return std::make_unique<EL_IndicatorSource>(std::move(name));
    case 2: return std::make_unique<EL_SignalSource>(std::move(name));
    default: return nullptr;
  }
}

std::unique_ptr<EL_ScriptSource> EL_ScriptSource::Open(std::string_view extension, std::string_view name) {
  std::unique_ptr<EL_ScriptSource> source;
  if (extension == EL_IndicatorFileExt()) source = Make(1, std::string(name));
  else if (extension == EL_FunctionFileExt()) source = Make(0, std::string(name));
  else if (extension == EL_SignalFileExt()) source = Make(2, std::string(name));
  if (!source || !source->Load()) return nullptr;
  // A new source starts dirty and Load does not change that, so it is cleared here once the text
  // matches what is stored.
  source->m_dirty = false;
  return source;
}

void EL_ScriptSource::WriteXml(XML_Parser::Writer& writer) const {
  writer.BeginElement("ScriptSrc");
  writer.WriteLastIntAttribute("type", Kind());
  writer.WriteTextElement("name", m_name);
  writer.WriteBoolElement("isDirty", m_dirty);
  // Without unsaved edits the text is left out, and ReadXml gets it from the stored script.
  if (m_dirty) writer.WriteTextElement("text", m_text);
  writer.CloseElement("ScriptSrc");
}

void EL_ScriptSource::ReadXml(const XML_Parser::Tag& element) {
  m_name = element.GetChildText("name", "");
  m_dirty = element.GetChildBool("isDirty", false);
  // The name must be set first, as Load builds the file name from it, and the edited text must
  // come after, as Load overwrites m_text. The result is ignored, so unsaved text survives even
  // when its script can't be found.
  Load();
  if (m_dirty) m_text = element.GetChildText("text", "");
}

std::unique_ptr<EL_ScriptSource> EL_ScriptSource::CreateFromXml(const XML_Parser::Tag& parent) {
  const XML_Parser::Tag* element = parent.FindChild("ScriptSrc");
  if (!element) return nullptr;
  const char* type = element->GetAttribute("type");
  // An element without a type counts as a function. The empty name is filled in by ReadXml.
  auto source = Make(type ? element->GetIntAttribute("type") : 0, "");
  if (source) source->ReadXml(*element);
  return source;
}

}  // namespace script
