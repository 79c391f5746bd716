#pragma once
// The outermost name scope: the built-in functions (59 names, registered
// once) and the user functions, compiled function scripts found on disk the
// first time their name is asked for and then kept in a cache. One scope
// serves every thread that evaluates scripts; a recursive lock guards the
// cache and word creation.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "script/el_word.h"

namespace script {

// User functions that call each other (or themselves with arguments) make
// a fresh copy for every nested call; deeper than this ends the run.
inline constexpr int EL_MaxUserCallDepth = 64;

// Counts nested user-function evaluations on this thread; the 65th throws
// "Слишком глубокая вложенность вызовов: " + name.
class EL_UserCallDepth {
 public:
  explicit EL_UserCallDepth(const std::string& name);
  ~EL_UserCallDepth();
  EL_UserCallDepth(const EL_UserCallDepth&) = delete;
  EL_UserCallDepth& operator=(const EL_UserCallDepth&) = delete;
  static int Current();
};

// The process's system scope: the 59 built-ins, then the user functions.
class EL_BuiltinSystemScope : public EL_SystemScope {
 public:
  EL_BuiltinSystemScope();
  ~EL_BuiltinSystemScope() override;

  bool Contains(const std::string& name) const override;
  // A new word object for a built-in or a copy of a cached user function;
  // null for an unknown name. The caller owns it.
  EL_Word* CreateWord(const std::string& name) override;

  bool IsUserFunction(const std::string& name) const;
  bool IsCached(const std::string& name) const;
  bool CacheUserFunction(const std::string& name) const;
  // The compiled function: the system library's entry NAME.ftl, else the
  // scripts folder's file; null when neither can be read.
  std::unique_ptr<ELang_Script> LoadUserFunction(const std::string& name) const;
  // Copies handed out stay valid; the next lookup reads from disk again.
  void ClearFunctionCache();

  // The built-in names in registration order.
  const std::vector<std::string>& BuiltinNames() const { return WordNames(); }
  bool IsBuiltin(const std::string& name) const { return EL_WordScope::Contains(name); }

 private:
  mutable std::map<std::string, std::unique_ptr<ELang_Script>> m_cache;
  mutable std::recursive_mutex m_lock;
};

// The process's one system scope, made on first use; EL_GetSystemScope
// gives it unless a tool installed another.
EL_BuiltinSystemScope& EL_TheSystemScope();

// The word object a user-function lookup gives: it owns the function's copy
// and counts the nesting of evaluations.
class EL_UserFunctionWord : public EL_Word {
 public:
  explicit EL_UserFunctionWord(std::unique_ptr<ELang_Script> function);
  ~EL_UserFunctionWord() override;
  double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  std::string GetString(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  bool GetBool(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  void SetArgs(const std::vector<ELang_Expression*>& args) override;
  void EnableHistory() override;
  void BeginRun(EL_RunState& state) override;
  int ResultType() const override;
  ELang_Script* Script() const { return m_function.get(); }

 private:
  std::unique_ptr<ELang_Script> m_function;
};

}  // namespace script
