/*
 * Evaluates, stores and copies the values of script variables. For the kinds with storage, Assign
 * and Init evaluate an expression at the current bar and put the result in a member, in array
 * elements or in the current bar's ring slot. An argument has no storage and passes reads and
 * writes on to its bound expression. Clone takes over the name, any sizes and the initial
 * expression but no current values, so a clone holds its initial value only after Init.
 */
#include "script/el_variables.h"

#include "platform/text/text.h"
#include "script/el_nodes.h"

namespace script {

namespace {
[[noreturn]] void CannotSetArg() { throw EL_Exception_ExecutionError("Can not set arg"); }
}  // namespace

// The defaults for kinds that do not offer a type: a kind overrides just the getters it can
// answer. A string variable overrides only GetString, so reading it as a number ends here, while a
// bool variable also answers GetNumber with 1 or 0.
double ELang_Variable::GetNumber(EL_RunState&, int, EL_IndexList*) { EL_ThrowWrongType(); }
std::string ELang_Variable::GetString(EL_RunState&, int, EL_IndexList*) { EL_ThrowWrongType(); }
bool ELang_Variable::GetBool(EL_RunState&, int, EL_IndexList*) { EL_ThrowWrongType(); }

// An expression of any other type, such as an unbound argument with EL_TypeUnknown, gives an empty
// text and is not evaluated.
std::string EL_FormatExpressionValue(ELang_Expression& e, EL_RunState& state) {
  switch (e.ResultType()) {
    case EL_TypeNumber: return EL_NumberSourceText(e.GetNumber(state, 0, nullptr));
    case EL_TypeBool: return e.GetBool(state, 0, nullptr) ? "True" : "False";
    case EL_TypeText: return e.GetString(state, 0, nullptr);
    default: return {};
  }
}

// "%g" keeps six significant digits, so 1234567 shows as 1.23457e+06. The text is for display and
// cannot be read back as the exact value.
std::string EL_ValueText(double value) { return platform::text::FormatC("%g", value); }
// Bools are stored as uint8_t, and this overload makes their elements show as words instead of as
// numbers.
std::string EL_ValueText(uint8_t value) { return value ? "true" : "false"; }

// ---- arguments

void ELang_Argument::Assign(EL_RunState& state, ELang_Expression& value, EL_IndexList* indices) {
  // The target is checked before the value is evaluated, so a refused assignment has run no script
  // code. The value goes on unevaluated, and the referenced variable decides which type to ask
  // for.
  ELang_NameRef* target = m_initial ? m_initial->AssignableRef() : nullptr;
  if (!target) CannotSetArg();
  target->Assign(state, value, indices);
}

void ELang_Argument::Reset(EL_RunState&) { CannotSetArg(); }

std::unique_ptr<ELang_Variable> ELang_Argument::Clone(ELang_Script* target) const {
  return std::make_unique<ELang_Argument>(m_name.Text(), CloneInitialValue(target));
}

// The bar offset is ignored: the bound expression is evaluated at the current bar.
std::string ELang_Argument::FormatValue(EL_RunState& state, int) {
  return m_initial ? EL_FormatExpressionValue(*m_initial, state) : std::string();
}

double ELang_Argument::GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) {
  if (!m_initial) EL_ThrowWrongType();
  // The offset and indices pass through unchanged, so an argument bound to a series can be read
  // bars back and one bound to an array by element.
  return m_initial->GetNumber(state, barsAgo, indices);
}
std::string ELang_Argument::GetString(EL_RunState& state, int barsAgo, EL_IndexList* indices) {
  if (!m_initial) EL_ThrowWrongType();
  return m_initial->GetString(state, barsAgo, indices);
}
bool ELang_Argument::GetBool(EL_RunState& state, int barsAgo, EL_IndexList* indices) {
  if (!m_initial) EL_ThrowWrongType();
  return m_initial->GetBool(state, barsAgo, indices);
}

// An expression that is not a plain value is shown as its source text and not evaluated, so
// displaying it cannot run a calculation.
std::string ELang_Argument::DisplayText(EL_RunState& state) {
  if (m_initial && m_initial->IsPlainValue()) return FormatValue(state, 0);
  return ValueText();
}

// ---- simple variables

void ELang_NumericVar::Assign(EL_RunState& state, ELang_Expression& value, EL_IndexList*) {
  // The right side is finished before the member changes: x = x + 1 reads the old x, and an
  // exception leaves it untouched.
  m_value = value.GetNumber(state, 0, nullptr);
}
void ELang_NumericVar::Init(EL_RunState& state) {
  m_value = m_initial ? m_initial->GetNumber(state, 0, nullptr) : 0.0;
}
std::unique_ptr<ELang_Variable> ELang_NumericVar::Clone(ELang_Script* target) const {
  return std::make_unique<ELang_NumericVar>(m_name.Text(), CloneInitialValue(target));
}
std::string ELang_NumericVar::FormatValue(EL_RunState&, int) { return EL_ValueText(m_value); }

void ELang_StringVar::Assign(EL_RunState& state, ELang_Expression& value, EL_IndexList*) {
  m_value = value.GetString(state, 0, nullptr);
}
void ELang_StringVar::Init(EL_RunState& state) {
  // Unlike the numeric and bool kinds, which fall back to 0, a text keeps its value here; Reset is
  // what empties it.
  if (m_initial) m_value = m_initial->GetString(state, 0, nullptr);
}
std::unique_ptr<ELang_Variable> ELang_StringVar::Clone(ELang_Script* target) const {
  return std::make_unique<ELang_StringVar>(m_name.Text(), CloneInitialValue(target));
}

void ELang_BoolVar::Assign(EL_RunState& state, ELang_Expression& value, EL_IndexList*) {
  m_value = value.GetBool(state, 0, nullptr) ? 1 : 0;
}
void ELang_BoolVar::Init(EL_RunState& state) {
  m_value = m_initial && m_initial->GetBool(state, 0, nullptr) ? 1 : 0;
}
std::unique_ptr<ELang_Variable> ELang_BoolVar::Clone(ELang_Script* target) const {
  return std::make_unique<ELang_BoolVar>(m_name.Text(), CloneInitialValue(target));
}

// ---- arrays

namespace {
// The empty list is shared by every such access on the thread, so callers must not add indices to
// it.
EL_IndexList& RequireIndices(EL_IndexList* indices) {
  // An array read without brackets has no index list: that is a wrong
  // number of indices, not a crash.
  static thread_local EL_IndexList none;
  return indices ? *indices : none;
}
}  // namespace

void ELang_NumericArray::Assign(EL_RunState& state, ELang_Expression& value, EL_IndexList* indices) {
  // The value is computed before the element is looked up, so no reference into the storage is
  // held while the expression runs.
  const double v = value.GetNumber(state, 0, nullptr);
  m_storage.At(RequireIndices(indices)) = v;
}
void ELang_NumericArray::Init(EL_RunState& state) {
  // The initial expression is evaluated once, and all elements get that one result.
  m_storage.Fill(m_initial ? m_initial->GetNumber(state, 0, nullptr) : 0.0);
}
std::unique_ptr<ELang_Variable> ELang_NumericArray::Clone(ELang_Script* target) const {
  return std::make_unique<ELang_NumericArray>(m_name.Text(), m_storage.Dimensions(), CloneInitialValue(target));
}
double ELang_NumericArray::GetNumber(EL_RunState&, int, EL_IndexList* indices) {
  return m_storage.At(RequireIndices(indices));
}

void ELang_StringArray::Assign(EL_RunState& state, ELang_Expression& value, EL_IndexList* indices) {
  std::string v = value.GetString(state, 0, nullptr);
  m_storage.At(RequireIndices(indices)) = std::move(v);
}
void ELang_StringArray::Init(EL_RunState& state) {
  m_storage.Fill(m_initial ? m_initial->GetString(state, 0, nullptr) : std::string());
}
std::unique_ptr<ELang_Variable> ELang_StringArray::Clone(ELang_Script* target) const {
  return std::make_unique<ELang_StringArray>(m_name.Text(), m_storage.Dimensions(), CloneInitialValue(target));
}
std::string ELang_StringArray::GetString(EL_RunState&, int, EL_IndexList* indices) {
  return m_storage.At(RequireIndices(indices));
}

void ELang_BoolArray::Assign(EL_RunState& state, ELang_Expression& value, EL_IndexList* indices) {
  const uint8_t v = value.GetBool(state, 0, nullptr) ? 1 : 0;
  m_storage.At(RequireIndices(indices)) = v;
}
void ELang_BoolArray::Init(EL_RunState& state) {
  m_storage.Fill(m_initial && m_initial->GetBool(state, 0, nullptr) ? 1 : 0);
}
std::unique_ptr<ELang_Variable> ELang_BoolArray::Clone(ELang_Script* target) const {
  return std::make_unique<ELang_BoolArray>(m_name.Text(), m_storage.Dimensions(), CloneInitialValue(target));
}
bool ELang_BoolArray::GetBool(EL_RunState&, int, EL_IndexList* indices) {
  return m_storage.At(RequireIndices(indices)) != 0;
}

// ---- series

void ELang_NumericSeries::Assign(EL_RunState& state, ELang_Expression& value, EL_IndexList*) {
  // Set replaces the value if the current bar is already the newest, as after a carry forward, and
  // otherwise advances the ring. The expression is evaluated before Set starts, so it still sees
  // the old contents.
  m_ring.Set(state.CurrentBar(), value.GetNumber(state, 0, nullptr));
}
void ELang_NumericSeries::Init(EL_RunState& state) {
  // On an empty ring at bar 7, Set first pads bars 0 to 6 with the default 0.0 and then stores the
  // initial value at bar 7, so earlier bars do not read as the initial value.
  m_ring.Set(state.CurrentBar(), m_initial ? m_initial->GetNumber(state, 0, nullptr) : 0.0);
}
std::unique_ptr<ELang_Variable> ELang_NumericSeries::Clone(ELang_Script* target) const {
  // The clone starts with an empty ring: reading it before a value is stored throws
  // EL_Exception_NotInHistoryYet.
  return std::make_unique<ELang_NumericSeries>(m_name.Text(), CloneInitialValue(target));
}

void ELang_BoolSeries::Assign(EL_RunState& state, ELang_Expression& value, EL_IndexList*) {
  m_ring.Set(state.CurrentBar(), value.GetBool(state, 0, nullptr) ? 1 : 0);
}
void ELang_BoolSeries::Init(EL_RunState& state) {
  m_ring.Set(state.CurrentBar(), m_initial && m_initial->GetBool(state, 0, nullptr) ? 1 : 0);
}
std::unique_ptr<ELang_Variable> ELang_BoolSeries::Clone(ELang_Script* target) const {
  return std::make_unique<ELang_BoolSeries>(m_name.Text(), CloneInitialValue(target));
}

void ELang_NumericSeriesArray::Assign(EL_RunState& state, ELang_Expression& value, EL_IndexList* indices) {
  const double v = value.GetNumber(state, 0, nullptr);
  // If the current bar is not stored yet, ArrayForWrite makes it from the default array, and only
  // the indexed element gets v. The other elements keep earlier values only if the bar was carried
  // forward first.
  m_ring.ArrayForWrite(state.CurrentBar()).At(RequireIndices(indices)) = v;
}
void ELang_NumericSeriesArray::Init(EL_RunState& state) {
  // A copy, so that filling it leaves the ring's default, which supplies the sizes and the
  // padding, unchanged.
  EL_ArrayStorage<double> initial = m_ring.DefaultValue();
  if (m_initial) initial.Fill(m_initial->GetNumber(state, 0, nullptr));
  m_ring.Set(state.CurrentBar(), initial);
}
std::unique_ptr<ELang_Variable> ELang_NumericSeriesArray::Clone(ELang_Script* target) const {
  return std::make_unique<ELang_NumericSeriesArray>(m_name.Text(), *Dimensions(), CloneInitialValue(target));
}
// Shows one bar's elements, where the other series kinds list up to three bars. An offset reaching
// before bar 0 throws here, while those kinds skip such bars.
std::string ELang_NumericSeriesArray::FormatValue(EL_RunState& state, int barsAgo) {
  return EL_ElementsText(m_ring.Get(EL_BarOffset(state, barsAgo)));
}
double ELang_NumericSeriesArray::GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) {
  // The bar is settled before the element. At bar 10, an offset of 11 throws
  // EL_Exception_OutOfFunction; with newest bar 2000, an offset of 1100 from it is past the 1024
  // bars kept and throws EL_Exception_OutOfHistory.
  return m_ring.Get(EL_BarOffset(state, barsAgo)).At(RequireIndices(indices));
}

}  // namespace script
