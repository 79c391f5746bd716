/*
 * Keeps the declarations of one script beside its body: inputs, variables, the dimension counts of
 * arrays, and the function calls registered with it. Look-ups by a caller's name go through Upper
 * first, so keys must be stored in that form. Inputs live both in a table and in a list that keeps
 * declaration order, and the two must change together. Declaring, promoting or adopting a name
 * raises m_generation. The call lists hold plain pointers, so calls must be unregistered before
 * they disappear.
 */
#include "script/el_script.h"

#include <algorithm>

#include "platform/text/text.h"

namespace script {

std::string ELang_Script::Upper(std::string_view name) { return EL_UpperName(name); }

namespace {
// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
}  // namespace

ELang_Script::ELang_Script(std::string_view name) { m_name = name; }

ELang_Script::~ELang_Script() {
  // The calls in the body unregister themselves as they go; forget them
  // first so that none reaches back into a half-destroyed script.
  for (ELang_FunctionCall* c : m_calls) c->SetOwner(nullptr);
  for (ELang_FunctionCall* c : m_watchCalls) c->SetOwner(nullptr);
  m_calls.clear();
  m_watchCalls.clear();
}

// Name and body alone decide; inputs and variables are not compared. The type check has to come
// before the cast.
bool ELang_Script::IsEqual(const ELang_Node* other) const {
  if (!other || other->TypeId() != EL_NodeScript) return false;
  const auto* o = static_cast<const ELang_Script*>(other);
  return o->Name() == Name() && EL_NodesEqual(m_body.get(), o->m_body.get());
}

// Every cloned part is given the copy as its script. The call lists are not copied, because their
// pointers refer to the calls of this script.
std::unique_ptr<ELang_Script> ELang_Script::CloneScript() const {
  auto copy = std::make_unique<ELang_Script>(Name().Text());
  copy->m_inputNames = m_inputNames;
  copy->m_arrayDims = m_arrayDims;
  // Clone returns the general node type, so the pointer is released, cast back to an argument and
  // owned again at once. This relies on an argument cloning to an argument.
  for (const auto& [name, input] : m_inputs)
    copy->m_inputs.Set(name, std::unique_ptr<ELang_Argument>(
                                 static_cast<ELang_Argument*>(input->Clone(copy.get()).release())));
  for (const auto& [name, variable] : m_variables) copy->m_variables.Set(name, variable->Clone(copy.get()));
  if (m_body) copy->m_body = m_body->Clone(copy.get());
  return copy;
}

EL_NodePtr ELang_Script::Clone(ELang_Script*) const { return CloneScript(); }

std::string ELang_Script::ToSource() const {
  std::string text;
  // Items A with 1 and B with 2 give "Inputs: A(1), B(2);" and a line end. An empty list writes
  // nothing, not even the keyword.
  auto section = [&](const char* keyword, const std::vector<std::pair<std::string, std::string>>& items) {
    if (items.empty()) return;
    text += keyword;
    for (std::size_t i = 0; i < items.size(); ++i)
      text += (i ? ", " : " ") + items[i].first + "(" + items[i].second + ")";
    text += ";\n";
  };
  std::vector<std::pair<std::string, std::string>> inputs, variables;
  // Goes through the name list rather than the table, so inputs are written in the order they were
  // declared.
  for (const auto& name : m_inputNames)
    if (const ELang_Argument* a = m_inputs.Find(name)) inputs.emplace_back(name, a->ValueText());
  for (const auto& [name, v] : m_variables) variables.emplace_back(name, v->SourceText());
  section("Inputs:", inputs);
  section("Variables:", variables);
  return text + EL_SourceOf(m_body.get());
}

void ELang_Script::Dump(EL_TreeDump& tree, int level) const {
  if (m_body) m_body->Dump(tree, level + 1);
}

int ELang_Script::ResultType() const {
  const ELang_Variable* result = ReturnVariable();
  return result ? result->ResultType() : EL_TypeUnknown;
}

// Tells whether the name is known and, when create is set, declares names by prefix: CONDITION1
// becomes a bool and VALUE1 a number, both without an initial value. Any other unknown name gives
// false. Declared names are checked first, so an explicit VALUE1 keeps its own type.
bool ELang_Script::EnsureVariable(std::string_view name, bool create) {
  const std::string n = Upper(name);
  if (m_variables.Contains(n) || m_inputs.Contains(n)) return true;
  if (!create) return false;
  if (StartsWith(n, "CONDITION")) {
    DeclareVariable(n, nullptr, EL_TypeBool, false);
    return true;
  }
  if (StartsWith(n, "VALUE")) {
    DeclareVariable(n, nullptr, EL_TypeNumber, false);
    return true;
  }
  return false;
}

bool ELang_Script::IsVariable(std::string_view name) const { return m_variables.Contains(Upper(name)); }
bool ELang_Script::IsInput(std::string_view name) const { return m_inputs.Contains(Upper(name)); }

// Returns 0 for a plain variable and for an unknown name alike, so it cannot tell whether a name
// exists.
int ELang_Script::ArrayDimCount(std::string_view name) const {
  const auto it = m_arrayDims.find(Upper(name));
  return it == m_arrayDims.end() ? 0 : it->second;
}

// A variable can always be assigned. An input can be only if its expression is a parameter type
// that is an array reference; the expression may be null and is tested before the cast.
bool ELang_Script::IsAssignable(std::string_view name) const {
  const std::string n = Upper(name);
  if (m_variables.Contains(n)) return true;
  const ELang_Argument* input = m_inputs.Find(n);
  if (!input || !input->Expression() || input->Expression()->TypeId() != EL_NodeParamType) return false;
  return static_cast<const ELang_ParamType*>(input->Expression())->IsArrayRef();
}

// A variable hides an input of the same name. Unlike Input, which returns null, an unknown name
// throws here, so the result needs no null check.
ELang_Variable* ELang_Script::FindVariable(std::string_view name) const {
  const std::string n = Upper(name);
  if (ELang_Variable* v = m_variables.Find(n)) return v;
  if (ELang_Argument* a = m_inputs.Find(n)) return a;
  throw EL_Exception_ExecutionError("Var Undefined");
}

// The result is held in the variable named like the script itself. The name is used as stored,
// without Upper, and null means there is no such variable, which ResultType reports as
// EL_TypeUnknown.
ELang_Variable* ELang_Script::ReturnVariable() const { return m_variables.Find(Name().Text()); }

ELang_Argument* ELang_Script::Input(std::string_view name) const { return m_inputs.Find(Upper(name)); }

void ELang_Script::DeclareInput(std::string_view name, EL_ExprPtr value) {
  const std::string n = Upper(name);
  m_inputNames.push_back(n);
  m_inputs.Set(n, std::make_unique<ELang_Argument>(n, std::move(value)));
  ++m_generation;
}

// The dimension names become inputs of their own, right after the array. Array A with dimensions M
// and N adds three inputs in that order and records 2 for A. Too many dimensions throw before
// anything is stored.
void ELang_Script::DeclareArrayInput(std::string_view name, const std::vector<std::string>& dimensionNames,
                                     EL_ExprPtr value) {
  if (dimensionNames.size() > static_cast<std::size_t>(EL_MaxIndices))
    throw EL_Exception_ExecutionError(EL_TextWrongDimensions());
  m_arrayDims[Upper(name)] = static_cast<int>(dimensionNames.size());
  DeclareInput(name, std::move(value));
  for (const auto& d : dimensionNames) DeclareInput(d, std::make_unique<ELang_ParamType>(3));
}

void ELang_Script::DeclareVariable(std::string_view name, EL_ExprPtr initial, int resultType, bool series) {
  const std::string n = Upper(name);
  EL_VariablePtr v;
  // Types other than bool and text fall to the numeric default. A text series throws before the
  // table is touched, so the script stays as it was.
  switch (resultType) {
    case EL_TypeBool:
      if (series) v = std::make_unique<ELang_BoolSeries>(n, std::move(initial));
      else v = std::make_unique<ELang_BoolVar>(n, std::move(initial));
      break;
    case EL_TypeText:
      if (series) throw EL_Exception_NotImplemented();
      v = std::make_unique<ELang_StringVar>(n, std::move(initial));
      break;
    default:
      if (series) v = std::make_unique<ELang_NumericSeries>(n, std::move(initial));
      else v = std::make_unique<ELang_NumericVar>(n, std::move(initial));
      break;
  }
  m_variables.Set(n, std::move(v));
  ++m_generation;
}

// All checks come before the first change, so a refused array leaves no trace. Sizes of 10 and 5
// record a dimension count of 2. Only numeric arrays can be series, which is why the series branch
// need not look at the type again.
void ELang_Script::DeclareArray(std::string_view name, const std::vector<int>& sizes, EL_ExprPtr initial,
                                int resultType, bool series) {
  const std::string n = Upper(name);
  if (series && resultType != EL_TypeNumber) throw EL_Exception_NotImplemented();
  EL_CheckArraySizes(sizes, series);
  EL_VariablePtr v;
  if (series) v = std::make_unique<ELang_NumericSeriesArray>(n, sizes, std::move(initial));
  else if (resultType == EL_TypeBool) v = std::make_unique<ELang_BoolArray>(n, sizes, std::move(initial));
  else if (resultType == EL_TypeText) v = std::make_unique<ELang_StringArray>(n, sizes, std::move(initial));
  else v = std::make_unique<ELang_NumericArray>(n, sizes, std::move(initial));
  m_arrayDims[n] = static_cast<int>(sizes.size());
  m_variables.Set(n, std::move(v));
  ++m_generation;
}

// Puts a series object in place of the plain variable under the same name. Unknown names and
// existing series are left alone, and types without a series form throw. Pointers to the variable
// fetched earlier must be looked up again afterwards. The initial value is cloned before Set,
// while the old variable is still in place.
void ELang_Script::PromoteToSeries(std::string_view name) {
  const std::string n = Upper(name);
  ELang_Variable* v = m_variables.Find(n);
  if (!v || v->IsSeries()) return;
  EL_VariablePtr series;
  switch (v->TypeId()) {
    case EL_NodeNumericVar:
      series = std::make_unique<ELang_NumericSeries>(n, v->CloneInitialValue(this));
      break;
    case EL_NodeBoolVar:
      series = std::make_unique<ELang_BoolSeries>(n, v->CloneInitialValue(this));
      break;
    case EL_NodeNumericArray:
      // The sizes are checked again because the series flag is now true.
      EL_CheckArraySizes(*v->Dimensions(), true);
      series = std::make_unique<ELang_NumericSeriesArray>(n, *v->Dimensions(), v->CloneInitialValue(this));
      break;
    default:
      throw EL_Exception_NotImplemented();
  }
  m_variables.Set(n, std::move(series));
  ++m_generation;
}

// The name is copied out before the move empties the pointer. If it is taken, the existing
// variable stays and the one passed in is destroyed on return.
bool ELang_Script::AdoptVariable(EL_VariablePtr variable) {
  const std::string name = variable->Name().Text();
  if (m_variables.Contains(name)) return false;
  m_variables.Set(name, std::move(variable));
  ++m_generation;
  return true;
}

// The duplicate test comes before the name list grows, so a refused input leaves both the list and
// the table unchanged.
bool ELang_Script::AdoptInput(std::unique_ptr<ELang_Argument> input) {
  const std::string name = input->Name().Text();
  if (m_inputs.Contains(name)) return false;
  m_inputNames.push_back(name);
  m_inputs.Set(name, std::move(input));
  ++m_generation;
  return true;
}

// Puts the registered calls in the given order without losing any. With calls A, B, C, D and the
// order C, X, A, C the result is C, A, B, D: the unknown X is skipped, the repeated C counts once,
// and the rest follow in their old order. Watch calls are not touched.
void ELang_Script::OrderCalls(const std::vector<ELang_FunctionCall*>& order) {
  std::vector<ELang_FunctionCall*> calls;
  for (ELang_FunctionCall* c : order)
    if (std::find(m_calls.begin(), m_calls.end(), c) != m_calls.end() &&
        std::find(calls.begin(), calls.end(), c) == calls.end())
      calls.push_back(c);
  for (ELang_FunctionCall* c : m_calls)
    if (std::find(calls.begin(), calls.end(), c) == calls.end()) calls.push_back(c);
  m_calls = std::move(calls);
}

// Setting the owner is what lets the call unregister itself later; the script does not own the
// call.
void ELang_Script::RegisterCall(ELang_FunctionCall* call, bool forWatch) {
  if (!call) return;
  (forWatch ? m_watchCalls : m_calls).push_back(call);
  call->SetOwner(this);
}

// The caller need not know which list holds the call, so both are searched; a call in neither
// changes nothing.
void ELang_Script::UnregisterCall(ELang_FunctionCall* call) {
  std::erase(m_calls, call);
  std::erase(m_watchCalls, call);
}

}  // namespace script
