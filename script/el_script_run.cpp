// Running a script root: binding its calls, the per-bar bookkeeping of its
// variables, the root as a user function, and its inputs as XML.
#include <algorithm>
#include <bit>

#include "foundation/localized_text.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "script/el_parser.h"
#include "script/el_script.h"
#include "script/el_word.h"

namespace script {

namespace {

// An input bound to a caller's argument: the argument stays the caller's
// node (its names are the caller's variables), this only stands for it.
class ArgumentRef : public ELang_Expression {
 public:
  explicit ArgumentRef(ELang_Expression* target) : m_target(target) {}
  int TypeId() const override { return m_target->TypeId(); }
  bool IsEqual(const ELang_Node* other) const override { return m_target->IsEqual(other); }
  std::size_t Hash() const override { return m_target->Hash(); }
  EL_NodePtr Clone(ELang_Script* target) const override { return m_target->Clone(target); }
  std::string ToSource() const override { return m_target->ToSource(); }
  int ResultType() const override { return m_target->ResultType(); }
  double GetNumber(EL_RunState& s, int barsAgo, EL_IndexList* i) override { return m_target->GetNumber(s, barsAgo, i); }
  std::string GetString(EL_RunState& s, int barsAgo, EL_IndexList* i) override {
    return m_target->GetString(s, barsAgo, i);
  }
  bool GetBool(EL_RunState& s, int barsAgo, EL_IndexList* i) override { return m_target->GetBool(s, barsAgo, i); }
  void NeedHistory() override { m_target->NeedHistory(); }
  const std::vector<int>* ArrayDims() const override { return m_target->ArrayDims(); }
  bool IsPlainValue() const override { return m_target->IsPlainValue(); }
  ELang_NameRef* AssignableRef() override { return m_target->AssignableRef(); }

 private:
  ELang_Expression* m_target;
};

// A user function's reference to its own result (MYFUNC or MYFUNC[1] in
// MYFUNC's body): reads the result variable, never calls the function.
class UserFunctionCall : public EL_BuiltinFunction {
 public:
  UserFunctionCall(ELang_Script* root, std::string_view name) : m_ref(root, name) {}
  int ResultType() const override { return m_ref.ResultType(); }
  double GetNumber(EL_RunState& s, int barsAgo, EL_IndexList* i) override { return m_ref.GetNumber(s, barsAgo, i); }
  std::string GetString(EL_RunState& s, int barsAgo, EL_IndexList* i) override {
    return m_ref.GetString(s, barsAgo, i);
  }
  bool GetBool(EL_RunState& s, int barsAgo, EL_IndexList* i) override { return m_ref.GetBool(s, barsAgo, i); }

 private:
  ELang_NameRef m_ref;
};

// A run state fixed to one bar, for catching up a user function.
// Its skipped bars are the context's, whatever the state it copies.
class RunStateAtBar : public EL_RunState {
 public:
  RunStateAtBar(const EL_RunState& state, int bar) : EL_RunState(state) {
    UnfixSkippedBars();
    FixBar(bar);
  }
};

bool SameArguments(const ELang_FunctionCall& a, const ELang_FunctionCall& b) {
  if (!(a.Name() == b.Name()) || a.Args().size() != b.Args().size()) return false;
  for (std::size_t i = 0; i < a.Args().size(); ++i)
    if (!EL_NodesEqual(a.Args()[i].get(), b.Args()[i].get())) return false;
  return true;
}

std::vector<ELang_Expression*> ArgumentsOf(const ELang_FunctionCall& call) {
  std::vector<ELang_Expression*> args;
  args.reserve(call.Args().size());
  for (const auto& a : call.Args()) args.push_back(a.get());
  return args;
}

std::string TextWrongArrayArgument() {
  return LocalizedText("Неправильный фактический параметр для массива: ", "Wrong actual array parameter: ");
}

}  // namespace

// ---- a bar

namespace {

// Puts the previous current function back when the script's bar ends, also
// while an exception passes. Only for states without a debugger hook: the
// switch back is then a plain store that cannot throw (a hook is attached
// only around a call that detached it, so none appears meanwhile).
class CurrentFunctionScope {
 public:
  CurrentFunctionScope(EL_RunState& state, EL_Word* function)
      : m_state(state), m_previous(state.SetCurrentFunction(function, true)) {}
  ~CurrentFunctionScope() { m_state.SetCurrentFunction(m_previous, false); }
  CurrentFunctionScope(const CurrentFunctionScope&) = delete;
  CurrentFunctionScope& operator=(const CurrentFunctionScope&) = delete;

 private:
  EL_RunState& m_state;
  EL_Word* m_previous;
};

}  // namespace

void ELang_Script::Execute(EL_RunState& state) {
  if (state.m_hook) {
    // The debugger hears of the switch back, and its notice may throw: that
    // exception then replaces the one passing, as a handler allows.
    EL_Word* previous = state.SetCurrentFunction(this, true);
    try {
      BeginBar(state);
      if (m_body) m_body->Execute(state);
    } catch (...) {
      state.SetCurrentFunction(previous, false);
      throw;
    }
    state.SetCurrentFunction(previous, false);
    return;
  }
  // Every bar skipped for want of earlier bars leaves through here by an
  // exception: a guard instead of a catch and rethrow unwinds it once.
  const CurrentFunctionScope scope(state, this);
  BeginBar(state);
  if (m_body) m_body->Execute(state);
}

void ELang_Script::BeginRun(EL_RunState& state) {
  for (const auto& [name, variable] : m_variables) variable->ClearHistory(state);
  m_variablesNeedInit = true;
  for (auto& record : m_bindings) record.word->BeginRun(state);
  m_lastBar = -1;
}

void ELang_Script::BeginBar(EL_RunState& state) {
  if (m_callsNeedBinding) {
    // Cleared only once every call is bound: a failed binding is tried
    // again by the next run instead of leaving calls without words.
    BindCalls(state);
    m_callsNeedBinding = false;
  }
  if (m_variablesNeedInit) {
    m_variablesNeedInit = false;
    for (const auto& [name, variable] : m_variables) variable->Init(state);
  } else {
    // Only series carry a value from bar to bar; the others' step does
    // nothing, so the list of series is kept while the declarations stand.
    if (m_seriesGeneration != m_generation) {
      m_series.clear();
      for (const auto& [name, variable] : m_variables)
        if (variable->IsSeries()) m_series.push_back(variable.get());
      m_seriesGeneration = m_generation;
    }
    for (ELang_Variable* variable : m_series) variable->CarryForward(state);
  }
}

void ELang_Script::ResolveCall(EL_RunState& state, ELang_FunctionCall* call, bool recording) {
  if (call->Name() == Name() && call->Args().empty() && EnsureVariable(Name().Text(), true)) {
    call->BindWord(new UserFunctionCall(this, Name().Text()), true);
    return;
  }
  EL_Word* word = state.FindWord(call->Name());
  if (!word) throw EL_Exception_ExecutionError("Can't resolve func: " + call->Name().Text());
  if (!recording) {
    call->BindWord(word, true);
    return;
  }
  m_bindings.push_back({std::unique_ptr<EL_Word>(word), call});
  call->BindWord(word, false);
}

void ELang_Script::BindCalls(EL_RunState& state) {
  for (ELang_FunctionCall* call : m_calls) call->BindWord(nullptr, false);
  m_bindings.clear();
  const std::vector<ELang_FunctionCall*> calls = m_calls;
  // The records by the hash of their call's name and arguments (open
  // addressing, at most half full), so that a call is compared only with the
  // records it may equal: binding costs what the script's size does, not its
  // number of calls squared. Equal hashes are no proof: a call shares a
  // record's word only when it equals the record's call.
  struct Slot {
    std::size_t hash = 0;
    std::size_t record = 0;  // its index + 1; 0 for a free slot
  };
  std::vector<Slot> slots(std::bit_ceil(2 * calls.size() + 1));
  const std::size_t mask = slots.size() - 1;
  for (ELang_FunctionCall* call : calls) {
    const std::size_t hash = call->ArgumentsHash();
    std::size_t at = hash & mask;
    EL_Word* shared = nullptr;
    for (; slots[at].record; at = (at + 1) & mask) {
      if (slots[at].hash != hash) continue;
      const BindingRecord& record = m_bindings[slots[at].record - 1];
      if (SameArguments(*record.call, *call)) {
        shared = record.word.get();
        break;
      }
    }
    if (shared) {
      call->BindWord(shared, false);
      continue;
    }
    const std::size_t records = m_bindings.size();
    ResolveCall(state, call, true);
    // A user function's reference to its own result is the call's alone.
    if (m_bindings.size() > records) slots[at] = {hash, records + 1};
  }
  for (auto& record : m_bindings) record.word->SetArgs(ArgumentsOf(*record.call));
  // Past values asked for while parsing, when no word was bound yet.
  for (ELang_FunctionCall* call : calls)
    if (call->NeedsHistory() && call->Word()) call->Word()->EnableHistory();
}

void ELang_Script::BindWatchCalls(EL_RunState& state) {
  const std::vector<ELang_FunctionCall*> calls = std::move(m_watchCalls);
  m_watchCalls.clear();
  for (ELang_FunctionCall* call : calls) {
    ResolveCall(state, call, false);
    call->Word()->SetArgs(ArgumentsOf(*call));
  }
}

// ---- the root as a user function

void ELang_Script::EvaluateAt(EL_RunState& state) {
  m_lastBar = state.CurrentBar();
  try {
    Execute(state);
  } catch (...) {
    if (ELang_Variable* result = ReturnVariable()) result->Reset(state);
    throw;
  }
}

namespace {
template <class Read>
auto EvaluateFunction(ELang_Script& root, EL_RunState& state, int barsAgo, int lastBar, Read read,
                      void (ELang_Script::*evaluateAt)(EL_RunState&)) {
  const int current = state.CurrentBar();
  for (int bar = std::max(state.SkippedBars(), lastBar + 1); bar < current; bar = root.LastEvaluatedBar() + 1) {
    RunStateAtBar at(state, bar);
    (root.*evaluateAt)(at);
  }
  if (barsAgo <= 0) {
    (root.*evaluateAt)(state);
    barsAgo = 0;
  }
  ELang_Variable* result = root.ReturnVariable();
  if (!result) throw EL_Exception_ExecutionError("Var Undefined");
  return read(*result, barsAgo);
}
}  // namespace

double ELang_Script::GetNumber(EL_RunState& state, int barsAgo, EL_IndexList*) {
  return EvaluateFunction(
      *this, state, barsAgo, m_lastBar,
      [&](ELang_Variable& v, int ago) { return v.GetNumber(state, ago, nullptr); }, &ELang_Script::EvaluateAt);
}

std::string ELang_Script::GetString(EL_RunState& state, int barsAgo, EL_IndexList*) {
  return EvaluateFunction(
      *this, state, barsAgo, m_lastBar,
      [&](ELang_Variable& v, int ago) { return v.GetString(state, ago, nullptr); }, &ELang_Script::EvaluateAt);
}

bool ELang_Script::GetBool(EL_RunState& state, int barsAgo, EL_IndexList*) {
  return EvaluateFunction(
      *this, state, barsAgo, m_lastBar,
      [&](ELang_Variable& v, int ago) { return v.GetBool(state, ago, nullptr); }, &ELang_Script::EvaluateAt);
}

void ELang_Script::SetArgs(const std::vector<ELang_Expression*>& args) {
  std::size_t k = 0;
  for (ELang_Expression* arg : args) {
    if (k >= m_inputNames.size()) break;
    const std::string name = m_inputNames[k];
    ELang_Argument* input = m_inputs.Find(name);
    if (input && input->Expression() && input->Expression()->TypeId() == EL_NodeParamType)
      m_declaredKinds[name] = static_cast<ELang_ParamType*>(input->Expression())->Code();
    const auto kind = m_declaredKinds.find(name);
    const ELang_ParamType declared(kind == m_declaredKinds.end() ? 0 : kind->second);
    if (declared.IsSeriesKind()) arg->NeedHistory();
    m_inputs.Set(name, std::make_unique<ELang_Argument>(name, std::make_unique<ArgumentRef>(arg)));
    ++m_generation;
    if (declared.IsArrayKind()) {
      const std::vector<int>* dims = arg->ArrayDims();
      if (!dims) throw EL_Exception_ExecutionError(TextWrongArrayArgument() + name);
      for (const int size : *dims) {
        if (++k >= m_inputNames.size()) break;
        const std::string& dimension = m_inputNames[k];
        m_inputs.Set(dimension, std::make_unique<ELang_Argument>(dimension, std::make_unique<ELang_NumericLiteral>(size - 1)));
      }
    }
    ++k;
  }
}

// ---- inputs as XML

void ELang_Script::WriteParameters(XML_Parser::Writer& writer) const {
  writer.OpenElement("Parameters");
  for (const std::string& name : m_inputNames) {
    const ELang_Argument* input = m_inputs.Find(name);
    writer.BeginElement("param");
    writer.WriteAttribute("name", name);
    writer.WriteAttribute("value", input ? input->SourceText() : std::string());
    writer.EndEmptyElement();
  }
  writer.CloseElement("Parameters");
}

void ELang_Script::ReadParameters(const XML_Parser::Tag& element) {
  const XML_Parser::Tag* parameters = element.FindChild("Parameters");
  if (!parameters) return;
  for (int i = 0; i < parameters->GetChildCount(); ++i) {
    const XML_Parser::Tag* param = parameters->GetChild(i);
    const char* name = param ? param->GetAttribute("name") : nullptr;
    const char* value = param ? param->GetAttribute("value") : nullptr;
    if (name && value) SetInputText(name, value);
  }
}

bool ELang_Script::SetInputText(std::string_view name, std::string_view text) {
  if (!IsInput(name)) return false;
  try {
    auto parsed = EL_ParseExpression(text);
    return parsed && parsed->Expression() && InputAccepts(name, *parsed->Expression()) &&
           parsed->AssignToInput(name, *this);
  } catch (...) {
    return false;  // a value that does not parse leaves the input as it was
  }
}

namespace {
// The type an expression gives, or unknown when that shows only at run
// time (a call not bound yet) or the expression cannot tell (mixed types).
int StaticResultType(const ELang_Expression* expression) {
  if (!expression) return EL_TypeUnknown;
  try {
    return expression->ResultType();
  } catch (const EL_Exception&) {
    return EL_TypeUnknown;
  }
}
}  // namespace

bool ELang_Script::InputAccepts(std::string_view name, const ELang_Expression& value) const {
  const ELang_Argument* input = Input(name);
  if (!input) return false;
  const int wanted = StaticResultType(input->Expression());
  const int given = StaticResultType(&value);
  return wanted == EL_TypeUnknown || given == EL_TypeUnknown || wanted == given;
}

void ELang_Script::TakeInputValues(const ELang_Script& previous) {
  for (const std::string& name : m_inputNames) {
    ELang_Argument* input = m_inputs.Find(name);
    const ELang_Argument* old = previous.Input(name);
    if (!input || !old || !old->Expression() || !InputAccepts(name, *old->Expression())) continue;
    // The copy's names and calls are this script's.
    input->SetExpression(EL_CloneAs(old->Expression(), this));
  }
  SetCallsNeedBinding();
}

}  // namespace script
