#pragma once
// What every node, variable and built-in is evaluated with: the run state
// (current bar, scopes, current function, debugger hook), the debugger hook
// interface, and the bases of name scopes and word objects.
#include <string>
#include <vector>

#include "foundation/ole_date_time.h"
#include "script/el_exceptions.h"

namespace script {

class ELang_Node;
class ELang_Script;
class ELang_Expression;
class EL_IndexList;
class EL_RunState;
class EL_SystemScope;

// A name upper-cased as platform::text::UpperCase does it.
std::string EL_UpperName(std::string_view name);

// A text kept in upper case, whatever it is given.
class EL_Identifier {
 public:
  EL_Identifier() = default;
  EL_Identifier(std::string_view text);  // NOLINT: names convert freely
  EL_Identifier& operator=(std::string_view text);
  const std::string& Text() const { return m_text; }
  operator const std::string&() const { return m_text; }
  bool operator==(const EL_Identifier& other) const { return m_text == other.m_text; }

 private:
  std::string m_text;
};

// The chart scope (bar words and bar data, el_word.h) and the bar loop that
// owns a run (el_context.h): the run state only points at them.
class EL_ChartScope;
class EL_ExecutionContext;

// Gives the run state of another data stream (DATA2..DATA50); the chart view
// implements it.
class EL_DataStreamSwitch {
 public:
  virtual ~EL_DataStreamSwitch() = default;
  virtual EL_RunState& ForStream(int stream, EL_RunState& from) = 0;
};

// What a name resolves to at run time: built-in functions, user function
// objects, and a compiled script called as a function. The getters answer
// only the kinds the word delivers; the others throw "Wrong Exp Type".
class EL_Word {
 public:
  virtual ~EL_Word() = default;
  virtual double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices);
  virtual std::string GetString(EL_RunState& state, int barsAgo, EL_IndexList* indices);
  virtual bool GetBool(EL_RunState& state, int barsAgo, EL_IndexList* indices);
  // Numbers of `count` bars from `barsAgo` back, as ELang_Expression::GetNumbers
  // gives them; by default one GetNumber call each.
  virtual void GetNumbers(EL_RunState& state, int barsAgo, int count, double* out);
  // The word's numbers are values of the chart's bars and reading them has
  // no other effect (a price).
  virtual bool ReadsOnlyBars() const { return false; }
  // Binds a call's arguments (not owned). Words without arguments ignore it.
  virtual void SetArgs(const std::vector<ELang_Expression*>& args) {}
  // Earlier values of the word will be read.
  virtual void EnableHistory() {}
  // A full run starts.
  virtual void BeginRun(EL_RunState& state) {}
  // 1 numeric, 2 true/false, 3 text, 0 unknown.
  virtual int ResultType() const { return 0; }

  const EL_Identifier& Name() const { return m_name; }
  // The bar price the word reads (EL_ChartScope::RecordPrice's field), so
  // that a call can read it from the chart's records; -1 for other words.
  int BarPrice() const { return m_barPrice; }
  // The IFF built-in, whose calls a compiled expression evaluates inline
  // (el_program.h).
  bool IsIff() const { return m_iff; }
  // The series built-ins whose bar a compiled expression computes inline
  // (builtins_base.h): 1 EL_ExponentialAverage, 2 EL_RunningSum of
  // AVERAGEFC; 0 for the other words.
  int InlineSeries() const { return m_inlineSeries; }
  // An EL_SeriesFunction (builtins_base.h), whose GetNumber a compiled
  // expression calls without the table.
  bool IsSeriesFunction() const { return m_seriesFunction; }

 protected:
  EL_Identifier m_name;  // set by the derived class
  int m_barPrice = -1;
  bool m_iff = false;
  int m_inlineSeries = 0;
  bool m_seriesFunction = false;
};

// Base of the name scopes (system, chart, context).
class EL_Scope {
 public:
  virtual ~EL_Scope() = default;
  virtual bool Contains(const std::string& name) const { return true; }
  // A new word object for the name; the caller owns it.
  virtual EL_Word* CreateWord(const std::string& name) = 0;
  virtual std::string Name() const { return "Sentinel Scope"; }
};

// Implemented by the script debugger. Names as the run state calls them;
// the debugger's own names are the inline forms below.
class EL_DebugHook {
 public:
  virtual ~EL_DebugHook() = default;
  // A statement starts, or a loop finished a pass.
  virtual bool OnNode(EL_RunState& state, const ELang_Node* node) = 0;
  // The current function changed; the name is empty when there is none.
  virtual void OnCall(EL_RunState& state, const std::string& function, bool entering) = 0;
  // A user function call returned (normally or by an exception).
  virtual void OnReturn(EL_RunState& state, EL_Word* function) = 0;
  // Asked before a user function call: true detaches the hook for the call.
  virtual bool StepsOver() = 0;
  // The execution context counted a per-bar error.
  virtual void OnError() = 0;
  // A full run starts a new bar.
  virtual void OnNewBar() = 0;

  bool OnStep(EL_RunState& state, const ELang_Node* node) { return OnNode(state, node); }
  void OnScope(EL_RunState& state, const std::string& function, bool entering) {
    OnCall(state, function, entering);
  }
  void OnResume(EL_RunState& state, EL_Word* function) { OnReturn(state, function); }
  bool IsSteppingOver() { return StepsOver(); }
  void OnHistoryShortfall() { OnError(); }
};

// Copyable; never owns what it points to.
class EL_RunState {
 public:
  EL_RunState();
  EL_RunState(const EL_RunState&) = default;
  EL_RunState& operator=(const EL_RunState&) = default;
  virtual ~EL_RunState() = default;

  // The bar the run stands at and the bars it skipped at its start: those
  // the state was fixed to (EL_StateAtBar), else its context's. Every read
  // of a bar asks, so they are inline; templates only so that they can be
  // here, before the context's class (el_context.h) is defined.
  template <class Context = EL_ExecutionContext>
  int CurrentBar() const {
    if (m_fixedBar) return m_bar;
    return m_context ? static_cast<const Context*>(m_context)->m_currentBar : 0;
  }
  template <class Context = EL_ExecutionContext>
  int SkippedBars() const {
    if (m_fixedSkipped) return m_skipped;
    return m_context ? static_cast<const Context*>(m_context)->m_skippedBars : 0;
  }
  template <class Context = EL_ExecutionContext>
  int FirstBar() const {
    return SkippedBars<Context>();
  }
  template <class Context = EL_ExecutionContext>
  int BarNumber() const {
    return CurrentBar<Context>() - SkippedBars<Context>() + 1;
  }
  int BarCount() const;
  bool IsLastBar() const;
  // The chart's date and time of the current bar; an empty date without one.
  OleDateTime GetBarDateTime() const;

  // The word a call of this name binds to (EL_FindWord, el_word.h).
  EL_Word* FindWord(const std::string& name);

  // The run state of data stream n: this state for n <= 1 or without a switch.
  EL_RunState& ForDataStream(int stream);

  // Sets the current function and tells the hook; returns the previous one.
  // Every user-function evaluation calls it twice, so the hook-less case is
  // inline.
  EL_Word* SetCurrentFunction(EL_Word* function, bool entering) {
    if (m_hook) return SetCurrentFunctionHooked(function, entering);
    EL_Word* previous = m_function;
    m_function = function;
    return previous;
  }
  EL_Word* EnterScript(EL_Word* function, bool entering) { return SetCurrentFunction(function, entering); }
  EL_Word* CurrentFunction() const { return m_function; }
  std::string CurrentFunctionName() const;

  // The hook's statement notification; false without a hook.
  bool OnNode(const ELang_Node* node) { return m_hook ? m_hook->OnNode(*this, node) : false; }
  bool NotifyDebugger(const ELang_Node* node) { return OnNode(node); }
  // Before a user function call: returns the attached hook, detaching it when
  // it steps over calls. After the call AttachHook puts it back.
  EL_DebugHook* DetachHook();
  EL_DebugHook* StepOverCall() { return DetachHook(); }
  void AttachHook(EL_Word* function, EL_DebugHook* hook);
  void ReattachHook(EL_Word* function, EL_DebugHook* hook) { AttachHook(function, hook); }
  void NotifyError();
  // Every bar of a full run calls it: inline.
  void NotifyNewBar() {
    if (m_hook) m_hook->OnNewBar();
  }

  EL_DataStreamSwitch* m_streams = nullptr;
  EL_SystemScope* m_systemScope = nullptr;
  EL_ChartScope* m_chart = nullptr;
  EL_ExecutionContext* m_context = nullptr;
  EL_DebugHook* m_hook = nullptr;

 protected:
  // Fixes the current bar (and the skipped bars) of this state.
  void FixBar(int bar) {
    m_fixedBar = true;
    m_bar = bar;
  }
  void FixSkippedBars(int skipped) {
    m_fixedSkipped = true;
    m_skipped = skipped;
  }
  // The context's skipped bars again.
  void UnfixSkippedBars() { m_fixedSkipped = false; }

 private:
  EL_Word* SetCurrentFunctionHooked(EL_Word* function, bool entering);

  EL_Word* m_function = nullptr;
  bool m_fixedBar = false;
  bool m_fixedSkipped = false;
  int m_bar = 0;
  int m_skipped = 0;
};

// The process-wide system scope: the one installed with EL_SetSystemScope,
// else an empty one that registration can fill. A run state takes it when made.
EL_SystemScope* EL_GetSystemScope();
void EL_SetSystemScope(EL_SystemScope* scope);

}  // namespace script
