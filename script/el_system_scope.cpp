#include "script/el_system_scope.h"

#include "platform/files/folder_case.h"
#include "script/builtins_numeric.h"
#include "script/builtins_series.h"
#include "script/builtins_text.h"
#include "script/el_library_file.h"
#include "script/el_script.h"
#include "script/el_script_library.h"

namespace script {

namespace {

thread_local int t_userCallDepth = 0;

// The 59 names in registration order.
constexpr const char* kBuiltins[] = {
    "IFF", "ABSVALUE", "FACTORIAL", "ABSOLUTEBREADTH", "ADVANCEDECLINEDIFF", "SQUAREROOT", "SQUARE", "LOG",
    "SINE", "COSINE", "ARCTANGENT", "ROUND", "INTPORTION", "FRACPORTION", "FLOOR", "CEILING", "MOD",
    "TIMETOMINUTES", "MINUTESTOTIME", "POWER", "POW", "EXPVALUE", "FILE", "YEAR", "MONTH", "DAYOFMONTH",
    "DAYOFWEEK", "DATETOJULIAN", "JULIANTODATE", "ELDATE", "LASTDAYOFMONTH", "SESS1STARTTIME", "MINLIST",
    "MAXLIST", "AVERAGE", "AVERAGEFC", "XAVERAGE", "WAVERAGE", "SUMMATION", "SUMMATIONFC", "SUMMATIONIF",
    "SUMMATION_A", "LOWEST", "LOWESTFC", "LOWEST_A", "HIGHEST", "HIGHESTFC", "HIGHEST_A", "STDDEV",
    "LINEARREGVALUEFC", "MESSAGELOG", "HALT", "NUMTOSTR", "MIDSTR", "RIGHTSTR", "LEFTSTR", "UPPERSTR",
    "%FORMAT%", "PLAYSOUND",
};

std::unique_ptr<EL_Word> MakeBuiltin(const std::string& name) {
  if (auto w = EL_MakeNumericBuiltin(name)) return w;
  if (auto w = EL_MakeSeriesBuiltin(name)) return w;
  return EL_MakeTextBuiltin(name);
}

}  // namespace

EL_UserCallDepth::EL_UserCallDepth(const std::string& name) {
  if (t_userCallDepth >= EL_MaxUserCallDepth)
    throw EL_Exception_ExecutionError("Слишком глубокая вложенность вызовов: " + name);
  ++t_userCallDepth;
}

EL_UserCallDepth::~EL_UserCallDepth() { --t_userCallDepth; }

int EL_UserCallDepth::Current() { return t_userCallDepth; }

EL_SystemScope::EL_SystemScope() {
  for (const char* name : kBuiltins) Register(name, MakeBuiltin);
}

EL_SystemScope::~EL_SystemScope() = default;

void EL_SystemScope::Register(const std::string& name, EL_BuiltinFactory::Maker maker) {
  m_factories.push_back(std::make_unique<EL_BuiltinFactory>(name, std::move(maker)));
  m_words[name] = m_factories.back().get();
}

std::vector<std::string> EL_SystemScope::BuiltinNames() const {
  std::vector<std::string> names;
  for (const auto& f : m_factories) names.push_back(f->Name());
  return names;
}

bool EL_SystemScope::Contains(const std::string& name) const {
  if (m_words.count(name)) return true;
  return IsUserFunction(name);
}

EL_Word* EL_SystemScope::CreateWord(const std::string& name) {
  std::lock_guard guard(m_lock);
  if (const auto it = m_words.find(name); it != m_words.end()) return it->second->Create().release();
  if (!IsUserFunction(name)) return nullptr;
  return new EL_UserFunctionWord(m_cache.at(name)->CloneScript());
}

bool EL_SystemScope::IsUserFunction(const std::string& name) const {
  std::lock_guard guard(m_lock);
  return IsCached(name) || CacheUserFunction(name);
}

bool EL_SystemScope::IsCached(const std::string& name) const {
  std::lock_guard guard(m_lock);
  return m_cache.count(name) != 0;
}

bool EL_SystemScope::CacheUserFunction(const std::string& name) const {
  std::lock_guard guard(m_lock);
  auto function = LoadUserFunction(name);
  if (!function) return false;
  m_cache[name] = std::move(function);
  return true;
}

std::unique_ptr<ELang_Script> EL_SystemScope::LoadUserFunction(const std::string& name) const {
  const std::string fileName = name + ".ftl";
  std::unique_ptr<EL_LibraryReader> reader;
  try {
    reader = std::make_unique<EL_SystemLibrary>(fileName);
  } catch (const EL_DeserializationError&) {
    try {
      const auto path = platform::files::FindInFolder(EL_ScriptsFolder(), fileName);
      if (!path) return nullptr;
      reader = std::make_unique<EL_LibraryReader>(*path);
    } catch (const EL_DeserializationError&) {
      return nullptr;
    }
  }
  EL_FunctionInfo info;
  std::unique_ptr<ELang_Script> function = reader->ReadFunction(info, nullptr, true);
  if (function) function->DeclareVariable(function->Name().Text(), nullptr, info.resultType, info.series != 0);
  return function;
}

void EL_SystemScope::ClearFunctionCache() {
  std::lock_guard guard(m_lock);
  m_cache.clear();
}

EL_SystemScope& EL_TheSystemScope() {
  static EL_SystemScope* scope = [] {
    auto* s = new EL_SystemScope();  // lives to the end of the process
    EL_SetSystemScope(s);
    return s;
  }();
  return *scope;
}

// ---- user-function words

EL_UserFunctionWord::EL_UserFunctionWord(std::unique_ptr<ELang_Script> function) : m_function(std::move(function)) {
  m_name = m_function->Name().Text();
}

EL_UserFunctionWord::~EL_UserFunctionWord() = default;

double EL_UserFunctionWord::GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) {
  EL_UserCallDepth depth(m_name);
  return m_function->GetNumber(state, barsAgo, indices);
}

std::string EL_UserFunctionWord::GetString(EL_RunState& state, int barsAgo, EL_IndexList* indices) {
  EL_UserCallDepth depth(m_name);
  return m_function->GetString(state, barsAgo, indices);
}

bool EL_UserFunctionWord::GetBool(EL_RunState& state, int barsAgo, EL_IndexList* indices) {
  EL_UserCallDepth depth(m_name);
  return m_function->GetBool(state, barsAgo, indices);
}

void EL_UserFunctionWord::SetArgs(const std::vector<ELang_Expression*>& args) { m_function->SetArgs(args); }
void EL_UserFunctionWord::EnableHistory() { m_function->EnableHistory(); }
void EL_UserFunctionWord::BeginRun(EL_RunState& state) { m_function->BeginRun(state); }
int EL_UserFunctionWord::ResultType() const { return m_function->ResultType(); }

}  // namespace script
