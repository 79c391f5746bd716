#pragma once
// The root of a compiled script: its name, inputs, variables, arrays, body
// and the calls it must bind. This is the declaration side the parser and the
// file reader use; running the script (binding calls, bars, the script as a
// callable user function) is the evaluator's.
//
// Every name is upper-cased before it is declared or looked up.
#include <memory>
#include <string>
#include <vector>

#include "script/el_node.h"
#include "script/el_nodes.h"
#include "script/el_variables.h"

namespace XML_Parser {
class Tag;
class Writer;
}  // namespace XML_Parser

namespace script {

class ELang_Script : public ELang_Node, public EL_Word {
  static std::string Upper(std::string_view name);

 public:
  explicit ELang_Script(std::string_view name);
  ~ELang_Script() override;

  int TypeId() const override { return EL_NodeScript; }
  bool IsEqual(const ELang_Node* other) const override;
  // A complete copy: inputs, variables, dimension counts and body, with
  // every name reference and call belonging to the copy.
  EL_NodePtr Clone(ELang_Script* target) const override;
  std::unique_ptr<ELang_Script> CloneScript() const;
  // The input and variable declarations, then the body.
  std::string ToSource() const override;
  // The body, one level deeper than given.
  void Dump(EL_TreeDump& tree, int level) const override;
  int ResultType() const override;

  // ---- names
  // True for a variable, array or input. Otherwise, with `create`, a name
  // starting with CONDITION becomes a true/false variable and one starting
  // with VALUE a numeric variable.
  bool EnsureVariable(std::string_view name, bool create);
  bool IsDeclared(std::string_view name, bool create) { return EnsureVariable(name, create); }
  bool IsVariable(std::string_view name) const;
  bool IsInput(std::string_view name) const;
  int ArrayDimCount(std::string_view name) const;
  int ArrayDimensions(std::string_view name) const { return ArrayDimCount(name); }
  // Variables and arrays; inputs only when declared as array references.
  bool IsAssignable(std::string_view name) const;
  // The variable, else the input's argument; "Var Undefined" otherwise.
  ELang_Variable* FindVariable(std::string_view name) const;
  // The variable named like the script (a user function's result), or null.
  ELang_Variable* ReturnVariable() const;

  // ---- declarations (the script takes the expressions given)
  void DeclareInput(std::string_view name, EL_ExprPtr value);
  // An array input and one NumericSimple input per dimension name.
  void DeclareArrayInput(std::string_view name, const std::vector<std::string>& dimensionNames,
                         EL_ExprPtr value);
  // resultType 1 numeric, 2 true/false, 3 text; a text series throws
  // EL_Exception_NotImplemented.
  void DeclareVariable(std::string_view name, EL_ExprPtr initial, int resultType, bool series);
  // An array of these sizes; only numeric arrays may be series. Sizes past
  // the limits of el_array_storage.h throw EL_Exception_ExecutionError
  // before anything is allocated.
  void DeclareArray(std::string_view name, const std::vector<int>& sizes, EL_ExprPtr initial,
                    int resultType, bool series);
  // Makes a declared variable a series of the same type; nothing when the
  // name is no variable or already a series. Text variables and arrays throw
  // EL_Exception_NotImplemented.
  void PromoteToSeries(std::string_view name);
  void MakeSeries(std::string_view name) { PromoteToSeries(name); }

  // ---- calls
  // Lists the call for binding (or for one-off binding as a watch) and makes
  // the script its owner; a call leaving the tree unregisters itself.
  void RegisterCall(ELang_FunctionCall* call, bool forWatch = false);
  void UnregisterCall(ELang_FunctionCall* call);
  const std::vector<ELang_FunctionCall*>& Calls() const { return m_calls; }
  std::vector<ELang_FunctionCall*>& WatchCalls() { return m_watchCalls; }
  void SetCallsNeedBinding() { m_callsNeedBinding = true; }
  bool CallsNeedBinding() const { return m_callsNeedBinding; }

  // ---- the compiled-file reader rebuilds a script with these
  // Takes a variable or an input as read; false when the name is taken.
  bool AdoptVariable(EL_VariablePtr variable);
  bool AdoptInput(std::unique_ptr<ELang_Argument> input);
  void SetArrayDimCount(std::string_view name, int count) { m_arrayDims[Upper(name)] = count; }
  const std::map<std::string, int>& ArrayDimCounts() const { return m_arrayDims; }
  // Puts the registered calls in this order (those not named keep their
  // place after them).
  void OrderCalls(const std::vector<ELang_FunctionCall*>& order);

  // ---- running (el_script_run.cpp)
  // One bar: binds the calls when needed, initialises or steps the
  // variables, runs the body.
  void Execute(EL_RunState& state) override;
  // A full run starts: history cleared, variables to be initialised, the
  // bound words told.
  void BeginRun(EL_RunState& state) override;
  // Binds the calls and then initialises or steps the variables.
  void BeginBar(EL_RunState& state);
  // Binds every call afresh; equal calls share one word.
  void BindCalls(EL_RunState& state);
  // Binds the debugger's watch calls, each owning its word, and forgets them.
  void BindWatchCalls(EL_RunState& state);
  // The script as a user function: missed bars caught up, the current bar
  // evaluated when bars ago is 0 or less, then the result read.
  double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  std::string GetString(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  bool GetBool(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  // Binds a call's arguments to the inputs by position (array arguments also
  // fill the dimension inputs). The arguments stay the caller's.
  void SetArgs(const std::vector<ELang_Expression*>& args) override;
  // Earlier results will be read: the result variable becomes a series.
  void EnableHistory() override { PromoteToSeries(Name().Text()); }
  int LastEvaluatedBar() const { return m_lastBar; }
  // The words bound by the binding records (tests, debugger).
  std::size_t BindingCount() const { return m_bindings.size(); }

  // The inputs as a "Parameters" element, and back: entries that do not
  // parse, name no input or no longer fit it (InputAccepts) are skipped.
  void WriteParameters(XML_Parser::Writer& writer) const;
  void ReadParameters(const XML_Parser::Tag& element);
  // Whether `value` can be the value of the input `name`: not when its
  // result type and that of the input's present value are both known and
  // differ (a text where the script was rebuilt to take a number). An
  // expression whose type shows only once it runs is taken.
  bool InputAccepts(std::string_view name, const ELang_Expression& value) const;
  // Parses `text` and makes it the value of the input `name` when that is an
  // input and the value fits it; false (the input as it was) otherwise.
  bool SetInputText(std::string_view name, std::string_view text);
  // This script replaces `previous` (the same script compiled again): each
  // input `previous` also has takes the value set there, when that still
  // fits; new inputs keep their defaults, and what `previous` alone has goes.
  void TakeInputValues(const ELang_Script& previous);

  // ---- contents
  void SetBody(EL_NodePtr body) { m_body = std::move(body); }
  ELang_Node* Body() const { return m_body.get(); }
  const std::vector<std::string>& InputNames() const { return m_inputNames; }
  ELang_Argument* Input(std::string_view name) const;
  const EL_VariableMap<ELang_Variable>& Variables() const { return m_variables; }
  const EL_VariableMap<ELang_Argument>& Inputs() const { return m_inputs; }
  // Changes whenever a declaration adds or replaces a variable or input, so
  // name references know when a variable they kept may be gone.
  unsigned Generation() const { return m_generation; }

 private:
  EL_NodePtr m_body;
  std::vector<std::string> m_inputNames;
  std::map<std::string, int> m_arrayDims;
  EL_VariableMap<ELang_Argument> m_inputs;
  EL_VariableMap<ELang_Variable> m_variables;
  std::vector<ELang_FunctionCall*> m_calls;       // not owned: they live in the tree
  std::vector<ELang_FunctionCall*> m_watchCalls;  // not owned
  bool m_callsNeedBinding = true;
  bool m_variablesNeedInit = true;
  std::vector<ELang_Variable*> m_series;  // the series of m_variables, in name order
  unsigned m_seriesGeneration = 0;
  int m_lastBar = -1;
  struct BindingRecord {
    std::unique_ptr<EL_Word> word;
    ELang_FunctionCall* call;
  };
  std::vector<BindingRecord> m_bindings;
  // Declared kinds of a function's inputs, kept when a call binds them.
  std::map<std::string, int> m_declaredKinds;
  void EvaluateAt(EL_RunState& state);
  void ResolveCall(EL_RunState& state, ELang_FunctionCall* call, bool recording);
  unsigned m_generation = 1;
};

}  // namespace script
