#pragma once
// The outermost name scope: the built-in functions (59 names, registered
// once) and the user functions, compiled function scripts found on disk the
// first time their name is asked for and then kept in a cache. One scope
// serves every thread that evaluates scripts; a recursive lock guards the
// cache and word creation.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "script/el_run_state.h"

namespace script {

// Makes a built-in's word object; it keeps the name it was registered under.
class EL_BuiltinFactory {
 public:
  using Maker = std::function<std::unique_ptr<EL_Word>(const std::string& name)>;
  EL_BuiltinFactory(std::string name, Maker maker) : m_name(std::move(name)), m_maker(std::move(maker)) {}
  std::unique_ptr<EL_Word> Create() const { return m_maker(m_name); }
  const std::string& Name() const { return m_name; }

 private:
  std::string m_name;
  Maker m_maker;
};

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

class EL_SystemScope : public EL_Scope {
 public:
  EL_SystemScope();
  ~EL_SystemScope() override;

  bool Contains(const std::string& name) const override;
  // A new word object for a built-in or a copy of a cached user function;
  // null for an unknown name. The caller owns it.
  EL_Word* CreateWord(const std::string& name) override;
  std::string Name() const override { return "System Scope"; }

  bool IsUserFunction(const std::string& name) const;
  bool IsCached(const std::string& name) const;
  bool CacheUserFunction(const std::string& name) const;
  // The compiled function: the system library's entry NAME.ftl, else the
  // scripts folder's file; null when neither can be read.
  std::unique_ptr<ELang_Script> LoadUserFunction(const std::string& name) const;
  // Copies handed out stay valid; the next lookup reads from disk again.
  void ClearFunctionCache();

  // The registered names in registration order.
  std::vector<std::string> BuiltinNames() const;
  bool IsBuiltin(const std::string& name) const { return m_words.count(name) != 0; }

 private:
  void Register(const std::string& name, EL_BuiltinFactory::Maker maker);

  std::vector<std::unique_ptr<EL_BuiltinFactory>> m_factories;  // registration order
  std::map<std::string, const EL_BuiltinFactory*> m_words;
  mutable std::map<std::string, std::unique_ptr<ELang_Script>> m_cache;
  mutable std::recursive_mutex m_lock;
};

// The process's one system scope (made on first use and registered as the
// run states' system scope).
EL_SystemScope& EL_TheSystemScope();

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
