/*
 * Turns a name in a script into a new word object, trying the registered built-ins before the user
 * functions. A user function is loaded from disk when first asked for, kept in the cache as a
 * master that lookups only clone, and handed out in a word that owns its clone. Failed loads are
 * not remembered, so an unknown name goes to disk again on the next lookup. The cache methods
 * share one recursive lock because they call one another; evaluating a word takes no lock here and
 * is bounded by a depth counter.
 */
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

// One counter per thread, so scripts running in parallel do not use up each other's depth.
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

// A null result passes the name on to the next maker; the text maker comes last, so its answer
// stands even when it is null.
std::unique_ptr<EL_Word> MakeBuiltin(const std::string& name) {
  if (auto w = EL_MakeNumericBuiltin(name)) return w;
  if (auto w = EL_MakeSeriesBuiltin(name)) return w;
  return EL_MakeTextBuiltin(name);
}

}  // namespace

EL_UserCallDepth::EL_UserCallDepth(const std::string& name) {
  // The test comes before the increment because a constructor that throws gets no destructor call:
  // a count raised first would never be lowered again. With 64 calls open the counter is 64, and
  // the next call throws.
  if (t_userCallDepth >= EL_MaxUserCallDepth)
    throw EL_Exception_ExecutionError("Слишком глубокая вложенность вызовов: " + name);
  ++t_userCallDepth;
}

EL_UserCallDepth::~EL_UserCallDepth() { --t_userCallDepth; }

int EL_UserCallDepth::Current() { return t_userCallDepth; }

EL_BuiltinSystemScope::EL_BuiltinSystemScope() {
  for (const char* name : kBuiltins) RegisterWord(name, [n = std::string(name)] { return MakeBuiltin(n); });
}

EL_BuiltinSystemScope::~EL_BuiltinSystemScope() = default;

bool EL_BuiltinSystemScope::Contains(const std::string& name) const {
  // The built-ins are asked first, which spares them the disk lookup that IsUserFunction can
  // start.
  return EL_WordScope::Contains(name) || IsUserFunction(name);
}

EL_Word* EL_BuiltinSystemScope::CreateWord(const std::string& name) {
  // Held from the lookup through the clone, so that ClearFunctionCache on another thread cannot
  // remove the entry before at() reads it.
  std::lock_guard guard(m_lock);
  if (EL_WordScope::Contains(name)) return EL_WordScope::CreateWord(name);
  if (!IsUserFunction(name)) return nullptr;
  return new EL_UserFunctionWord(m_cache.at(name)->CloneScript());
}

bool EL_BuiltinSystemScope::IsUserFunction(const std::string& name) const {
  std::lock_guard guard(m_lock);
  return IsCached(name) || CacheUserFunction(name);
}

bool EL_BuiltinSystemScope::IsCached(const std::string& name) const {
  std::lock_guard guard(m_lock);
  return m_cache.count(name) != 0;
}

bool EL_BuiltinSystemScope::CacheUserFunction(const std::string& name) const {
  std::lock_guard guard(m_lock);
  auto function = LoadUserFunction(name);
  if (!function) return false;
  m_cache[name] = std::move(function);
  return true;
}

std::unique_ptr<ELang_Script> EL_BuiltinSystemScope::LoadUserFunction(const std::string& name) const {
  const std::string fileName = name + ".ftl";
  std::unique_ptr<EL_LibraryReader> reader;
  try {
    reader = std::make_unique<EL_SystemLibrary>(fileName);
  } catch (const EL_DeserializationError&) {
    // Only a failure to open the library entry leads to the scripts folder. An entry that opens
    // but fails in ReadFunction below gives null without a second try.
    try {
      const auto path = platform::files::FindInFolder(EL_ScriptsFolder(), fileName);
      if (!path) return nullptr;
      reader = std::make_unique<EL_LibraryReader>(*path);
    } catch (const EL_DeserializationError&) {
      return nullptr;
    }
  }
  EL_FunctionInfo info;
  std::unique_ptr<ELang_Script> function;
  try {
    function = reader->ReadFunction(info, nullptr, true);
  } catch (const EL_DeserializationError&) {
    return nullptr;  // a damaged file (cut settings, neither source nor tree) is no function
  }
  // The function's own name becomes a variable inside it, with the result type and series flag
  // read from the file. This happens before the function enters the cache.
  if (function) function->DeclareVariable(function->Name().Text(), nullptr, info.resultType, info.series != 0);
  return function;
}

void EL_BuiltinSystemScope::ClearFunctionCache() {
  std::lock_guard guard(m_lock);
  m_cache.clear();
}

EL_BuiltinSystemScope& EL_TheSystemScope() {
  // Lives to the end of the process: run states on any thread point at it.
  static EL_BuiltinSystemScope* scope = new EL_BuiltinSystemScope();
  return *scope;
}

// ---- user-function words

EL_UserFunctionWord::EL_UserFunctionWord(std::unique_ptr<ELang_Script> function) : m_function(std::move(function)) {
  m_name = m_function->Name().Text();
}

EL_UserFunctionWord::~EL_UserFunctionWord() = default;

double EL_UserFunctionWord::GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) {
  // The guard lives until the evaluation returns or throws, so the count falls back on either
  // path.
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

// These calls evaluate no result through the word, so they are forwarded without counting depth.
void EL_UserFunctionWord::SetArgs(const std::vector<ELang_Expression*>& args) { m_function->SetArgs(args); }
void EL_UserFunctionWord::EnableHistory() { m_function->EnableHistory(); }
void EL_UserFunctionWord::BeginRun(EL_RunState& state) { m_function->BeginRun(state); }
int EL_UserFunctionWord::ResultType() const { return m_function->ResultType(); }

}  // namespace script
