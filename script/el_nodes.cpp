/*
 * Compares, hashes, copies and prints the nodes of a script's syntax tree, works out their result
 * types, and reads and stores variables through name references. Equality, hashing and copying
 * recurse through the child nodes. A copy is built for a target script: its name references look
 * variables up there, its calls register there, and kept variables, bound words and compiled forms
 * start empty. A name reference finds its variable on first use and keeps it, with a typed
 * shortcut for plain numbers and numeric series, under the owner's declaration generation. Each
 * shortcut here holds while that generation stands; after a change the next use looks the variable
 * up again.
 */
#include "script/el_nodes.h"

#include <bit>
#include <cstdint>
#include <functional>

#include "platform/text/text.h"
#include "script/el_fast_eval.h"
#include "script/el_numeric.h"
#include "script/el_script.h"
#include "script/el_variables.h"

namespace script {

namespace {
// The cast relies on a type id belonging to one class, so a new node class needs an id of its own.
// Null and nodes of another type both give null, which the IsEqual methods report as unequal.
template <typename T>
const T* Same(const ELang_Node* self, const ELang_Node* other) {
  return other && other->TypeId() == self->TypeId() ? static_cast<const T*>(other) : nullptr;
}
}  // namespace

// ---- literals

bool ELang_NumericLiteral::IsEqual(const ELang_Node* other) const {
  const auto* o = Same<ELang_NumericLiteral>(this, other);
  // Compares as doubles do: 0 equals -0, and a NaN equals nothing, not even itself.
  return o && o->m_value == m_value;
}
std::size_t ELang_NumericLiteral::Hash() const {
  // 0 and -0 are equal, so they hash alike.
  const double value = m_value == 0 ? 0.0 : m_value;
  // The type id goes in first, so the number 1 and True start from different seeds. The other Hash
  // methods here do the same.
  return EL_HashMix(EL_NodeNumericLiteral, std::bit_cast<std::uint64_t>(value));
}
// The target script goes unused: a literal refers to no variable and registers nowhere.
EL_NodePtr ELang_NumericLiteral::Clone(ELang_Script*) const { return std::make_unique<ELang_NumericLiteral>(m_value); }

bool ELang_BoolLiteral::IsEqual(const ELang_Node* other) const {
  const auto* o = Same<ELang_BoolLiteral>(this, other);
  return o && o->m_value == m_value;
}
std::size_t ELang_BoolLiteral::Hash() const { return EL_HashMix(EL_NodeBoolLiteral, m_value); }
EL_NodePtr ELang_BoolLiteral::Clone(ELang_Script*) const { return std::make_unique<ELang_BoolLiteral>(m_value); }

bool ELang_StringLiteral::IsEqual(const ELang_Node* other) const {
  const auto* o = Same<ELang_StringLiteral>(this, other);
  return o && o->m_text == m_text;
}
std::size_t ELang_StringLiteral::Hash() const {
  return EL_HashMix(EL_NodeStringLiteral, std::hash<std::string>()(m_text));
}
EL_NodePtr ELang_StringLiteral::Clone(ELang_Script*) const { return std::make_unique<ELang_StringLiteral>(m_text); }

// ---- operators

bool ELang_BinaryOp::IsEqual(const ELang_Node* other) const {
  const auto* o = Same<ELang_BinaryOp>(this, other);
  return o && o->m_op == m_op && EL_NodesEqual(m_left.get(), o->m_left.get()) &&
         EL_NodesEqual(m_right.get(), o->m_right.get());
}
std::size_t ELang_BinaryOp::Hash() const {
  return EL_HashMix(EL_HashMix(EL_HashMix(EL_NodeBinaryOp, static_cast<std::size_t>(m_op)), EL_NodeHash(m_left.get())),
                    EL_NodeHash(m_right.get()));
}

EL_NodePtr ELang_BinaryOp::Clone(ELang_Script* target) const {
  return std::make_unique<ELang_BinaryOp>(m_op, EL_CloneAs(m_left.get(), target), EL_CloneAs(m_right.get(), target));
}

// An operand that is itself a binary operation gets parentheses, whatever the precedence, so the
// tree's grouping survives in the text: a plus node over A and (B times C) prints as "A + (B *
// C)". The outermost operation gets none.
std::string ELang_BinaryOp::ToSource() const {
  // Indexed by operator code, so the order must follow EL_BinaryOpCode: code 4, EL_OpLess, picks "
  // < ".
  static const char* const texts[] = {" + ", " - ", " * ", " / ", " < ", " <= ",
                                      " = ", " <> ", " >= ", " > ", " OR ", " AND "};
  auto operand = [](const ELang_Expression* e) {
    const std::string text = EL_SourceOf(e);
    return e && e->TypeId() == EL_NodeBinaryOp ? "(" + text + ")" : text;
  };
  // An unknown code still prints as something, while ResultType throws for it.
  if (m_op < 0 || m_op > EL_OpAnd) return "?";
  return operand(m_left.get()) + texts[m_op] + operand(m_right.get());
}

int ELang_BinaryOp::ResultType() const {
  if (m_op < 0 || m_op > EL_OpAnd) throw EL_Exception_ExecutionError("Unknown Op");
  // Relies on the order of the codes: 4 to 11 are the comparisons and logic, 1 to 3 the arithmetic
  // other than "+". A new operator has to be placed with its group.
  if (m_op >= EL_OpLess) return EL_TypeBool;
  if (m_op != EL_OpAdd) return EL_TypeNumber;
  // For "+" a 0 means the type is not known yet and gives way to the other side: 0 with text is
  // text, two unknowns stay 0, and a number with text throws.
  const int left = m_left->ResultType(), right = m_right->ResultType();
  if (left != 0 && right != 0 && left != right) throw EL_Exception_ExecutionError("Types Mismatch");
  return left != 0 ? left : right;
}

void ELang_BinaryOp::NeedHistory() {
  // One side failing alone is fine (a literal next to a series); both
  // failing passes on the right side's failure.
  bool leftFailed = false;
  try {
    m_left->NeedHistory();
  } catch (const EL_Exception&) {
    leftFailed = true;
  }
  // The right side is asked even when the left has failed, so a name there still becomes a series.
  // An exception that is no EL_Exception leaves at once from either side.
  try {
    m_right->NeedHistory();
  } catch (const EL_Exception&) {
    if (leftFailed) throw;
  }
}

bool ELang_Points::IsEqual(const ELang_Node* other) const {
  const auto* o = Same<ELang_Points>(this, other);
  return o && o->m_kind == m_kind && EL_NodesEqual(m_operand.get(), o->m_operand.get());
}
std::size_t ELang_Points::Hash() const {
  return EL_HashMix(EL_HashMix(EL_NodePoints, static_cast<std::size_t>(m_kind)), EL_NodeHash(m_operand.get()));
}

EL_NodePtr ELang_Points::Clone(ELang_Script* target) const {
  return std::make_unique<ELang_Points>(m_kind, EL_CloneAs(m_operand.get(), target));
}

std::string ELang_Points::ToSource() const {
  if (m_kind == 0) return "-" + EL_SourceOf(m_operand.get());
  if (m_kind == 1) return EL_SourceOf(m_operand.get()) + " POINTS";
  return "?";
}

int ELang_Points::ResultType() const {
  // The operand decides when its type is known. An unknown operand makes a minus a number, but
  // leaves POINTS unknown.
  const int type = m_operand->ResultType();
  if (type != 0) return type;
  return m_kind == 0 ? EL_TypeNumber : EL_TypeUnknown;
}

ELang_ShiftedExpression::ELang_ShiftedExpression(EL_ExprPtr shift, EL_ExprPtr operand, bool needHistory)
    : m_shift(std::move(shift)), m_operand(std::move(operand)) {
  // Asks the member, since the parameter of nearly the same name is empty after the move. A
  // failure here leaves no object behind.
  if (needHistory) m_operand->NeedHistory();
}

bool ELang_ShiftedExpression::IsEqual(const ELang_Node* other) const {
  const auto* o = Same<ELang_ShiftedExpression>(this, other);
  return o && EL_NodesEqual(m_shift.get(), o->m_shift.get()) && EL_NodesEqual(m_operand.get(), o->m_operand.get());
}
std::size_t ELang_ShiftedExpression::Hash() const {
  return EL_HashMix(EL_HashMix(EL_NodeShiftedExpression, EL_NodeHash(m_shift.get())), EL_NodeHash(m_operand.get()));
}

EL_NodePtr ELang_ShiftedExpression::Clone(ELang_Script* target) const {
  // With false the copy does not ask for history again, so copying a tree does not promote
  // variables in the target script.
  return std::make_unique<ELang_ShiftedExpression>(EL_CloneAs(m_shift.get(), target),
                                                   EL_CloneAs(m_operand.get(), target), false);
}

int ELang_ShiftedExpression::Shift(EL_RunState& state, int barsAgo) {
  // The shift expression itself is read at the bar the caller asks for. With a shift that gives 3
  // there, a read 2 bars ago evaluates the shift at 2 and then the operand at 3, not 5.
  return EL_ToInt(m_shift->GetNumber(state, barsAgo, nullptr));
}

// The caller's indices are dropped here and in the text and boolean reads; the operand gets none.
double ELang_ShiftedExpression::GetNumber(EL_RunState& state, int barsAgo, EL_IndexList*) {
  return m_operand->GetNumber(state, Shift(state, barsAgo), nullptr);
}
std::string ELang_ShiftedExpression::GetString(EL_RunState& state, int barsAgo, EL_IndexList*) {
  return m_operand->GetString(state, Shift(state, barsAgo), nullptr);
}
bool ELang_ShiftedExpression::GetBool(EL_RunState& state, int barsAgo, EL_IndexList*) {
  return m_operand->GetBool(state, Shift(state, barsAgo), nullptr);
}

bool ELang_ParamType::IsEqual(const ELang_Node* other) const {
  const auto* o = Same<ELang_ParamType>(this, other);
  return o && o->m_code == m_code;
}
std::size_t ELang_ParamType::Hash() const { return EL_HashMix(EL_NodeParamType, static_cast<std::size_t>(m_code)); }
EL_NodePtr ELang_ParamType::Clone(ELang_Script*) const { return std::make_unique<ELang_ParamType>(m_code); }

std::string ELang_ParamType::ToSource() const {
  static const char* const names[] = {
      "Numeric",   "NumericSeries",   "NumericSimple",   "String",       "StringSimple",
      "StringSeries", "TrueFalse",    "TrueFalseSimple", "TrueFalseSeries", "NumericArray",
      "TrueFalseArray", "StringArray", "NumericArrayRef", "TrueFalseArrayRef", "StringArrayRef"};
  // Codes start at 1 and the table at 0, so code 4 prints names[3], "String".
  if (m_code < 1 || m_code > 15) return "?ELang_ParamType?";
  return names[m_code - 1];
}

// Three codes per type up to 9. The array kinds 10 to 15 answer unknown, even those whose elements
// are numbers.
int ELang_ParamType::ResultType() const {
  if (m_code >= 1 && m_code <= 3) return EL_TypeNumber;
  if (m_code >= 4 && m_code <= 6) return EL_TypeText;
  if (m_code >= 7 && m_code <= 9) return EL_TypeBool;
  return EL_TypeUnknown;
}

void ELang_ParamType::NeedHistory() { throw EL_Exception_ExecutionError("ParamType can't be series"); }

// ---- name references

bool EL_ConstantShift(const ELang_Expression* displacement, int& shift) {
  // The class itself: a node standing for another answers the other's type id.
  const bool constant = displacement && typeid(*displacement) == typeid(ELang_NumericLiteral);
  // The null test comes before typeid, which throws on a null pointer. The 0 for other
  // displacements lets readers without a displacement add the shift without a further test.
  shift = constant ? EL_ToInt(static_cast<const ELang_NumericLiteral*>(displacement)->Value()) : 0;
  return constant;
}

bool ELang_NameRef::IsEqual(const ELang_Node* other) const {
  // The owner is not compared, so references to the same name in two scripts are equal. That makes
  // a copy equal to its source.
  const auto* o = Same<ELang_NameRef>(this, other);
  if (!o || !(o->m_name == m_name) || !EL_NodesEqual(m_displacement.get(), o->m_displacement.get()))
    return false;
  // When either list is missing the two match if both are missing; past this line both exist.
  if (!m_indices || !o->m_indices) return !m_indices && !o->m_indices;
  return m_indices->Equals(o->m_indices.get());
}
std::size_t ELang_NameRef::Hash() const {
  const std::size_t h = EL_HashMix(EL_HashMix(EL_NodeNameRef, std::hash<std::string>()(m_name.Text())),
                                   EL_NodeHash(m_displacement.get()));
  return EL_HashMix(h, m_indices ? m_indices->Hash() : 0);
}

EL_NodePtr ELang_NameRef::Clone(ELang_Script* target) const {
  // The copy belongs to the target and starts without a kept variable, so its first read searches
  // the target's declarations. Without a target it can be compared and printed, but a read throws
  // "Var Undefined".
  auto copy = std::make_unique<ELang_NameRef>(target, m_name.Text());
  // Goes through the setter so that the constant shift is worked out for the copy too.
  copy->SetDisplacement(EL_CloneAs(m_displacement.get(), target));
  if (m_indices) copy->m_indices = m_indices->Clone(target);
  return copy;
}

std::string ELang_NameRef::ToSource() const {
  std::string text = m_name;
  if (m_indices) text += m_indices->Text();
  if (m_displacement) text += "[" + m_displacement->ToSource() + "]";
  return text;
}

// The owner is held by plain pointer and asked for its generation on every use, so it has to
// outlive the reference.
ELang_Variable* ELang_NameRef::Variable() const {
  // A declaration may replace the variable object (promotion to a series),
  // so the kept answer holds only while the script's declarations stand.
  if (m_owner && (!m_variable || m_generation != m_owner->Generation())) {
    // A null result is not kept: the test above fails on it and the next call searches again.
    m_variable = m_owner->FindVariable(m_name.Text());
    // Exactly a plain number (no derived kind with its own reads).
    m_number = m_variable && typeid(*m_variable) == typeid(ELang_NumericVar) ? static_cast<ELang_NumericVar*>(m_variable)
                                                                            : nullptr;
    m_series = m_variable && typeid(*m_variable) == typeid(ELang_NumericSeries)
                   ? static_cast<ELang_NumericSeries*>(m_variable)
                   : nullptr;
    // Stamped last. Should the search throw, the old stamp stays and the old pointers still count
    // as outdated.
    m_generation = m_owner->Generation();
  }
  return m_variable;
}

int ELang_NameRef::ResultType() const {
  // The kept number is set in Variable() under an owner, so m_owner needs no test here.
  if (m_number && m_generation == m_owner->Generation()) return EL_TypeNumber;
  ELang_Variable* v = Variable();
  return v ? v->ResultType() : EL_TypeUnknown;
}

const std::vector<int>* ELang_NameRef::ArrayDims() const {
  if (!m_owner) return nullptr;
  ELang_Variable* v = Variable();
  return v ? v->Dimensions() : nullptr;
}

void ELang_NameRef::NeedHistory() {
  // The kept pointers are left alone: when the promotion moves the generation, the next use finds
  // the new variable.
  if (m_owner) m_owner->PromoteToSeries(m_name.Text());
}

// A list given by the caller wins over the reference's own, but the own indices are evaluated
// either way, so their effects still happen. The result is borrowed, and null when there is
// neither list.
EL_IndexList* ELang_NameRef::IndicesFor(EL_RunState& state, EL_IndexList* given) {
  if (m_indices) m_indices->Evaluate(state);
  return given ? given : m_indices.get();
}

int ELang_NameRef::Offset(EL_RunState& state, int barsAgo) {
  if (!m_displacement) return barsAgo;
  // The displacement is read at the current bar, not at barsAgo, and then added: a displacement of
  // 3 read 2 bars ago gives 5. ELang_ShiftedExpression replaces the offset instead.
  return barsAgo + EL_ToInt(m_displacement->GetNumber(state, 0, nullptr));
}

namespace {
[[noreturn]] void VarUndefined() { throw EL_Exception_ExecutionError("Var Undefined"); }
ELang_Variable& Required(ELang_Variable* v) {
  if (!v) VarUndefined();
  return *v;
}
}  // namespace

// The kept variable while the owner's declarations stand, without a call.
inline ELang_Variable& ELang_NameRef::Bound() const {
  // The stamp must match before the pointer is used, because a promotion may have replaced the
  // object it points to.
  if (m_variable && m_owner && m_generation == m_owner->Generation()) return *m_variable;
  return Required(Variable());
}

double ELang_NameRef::GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) {
  // A plain number has one value whatever bar or indices are asked (a kept
  // number implies an owner).
  if (m_number && !m_indices && !m_displacement && m_generation == m_owner->Generation()) return m_number->Value();
  // A numeric series at a bar, as its own read gives it (no displacement
  // means no shift).
  if (m_series && !m_indices && (!m_displacement || m_constantShift) && m_generation == m_owner->Generation())
    return m_series->Ring().Get(EL_BarOffset(state, barsAgo + m_shift));
  // The first read comes here, since nothing is kept yet; binding there fills the shortcuts, and
  // later reads can leave above. For a series X[2] read 1 bar ago, the path above asks for offset
  // 1 + 2 = 3.
  return ReadNumber(state, barsAgo, indices);
}

double ELang_NameRef::ReadNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) {
  // A literal displacement is added without evaluating an expression: m_shift was fixed by
  // SetDisplacement.
  if (m_constantShift && !m_indices) return Bound().GetNumber(state, barsAgo + m_shift, indices);
  if (!m_indices && !m_displacement) {
    // Bound() has to run before m_number is looked at, because it is what refreshes m_number after
    // a change of the declarations.
    ELang_Variable& v = Bound();
    return m_number ? m_number->Value() : v.GetNumber(state, barsAgo, indices);
  }
  // The indices are evaluated before the variable is fetched, so a declaration changed by their
  // evaluation is seen by the lookup below.
  EL_IndexList* list = IndicesFor(state, indices);
  return Required(Variable()).GetNumber(state, Offset(state, barsAgo), list);
}
// Text and boolean reads have no shortcut: each one evaluates the indices, checks the variable and
// works out the offset.
std::string ELang_NameRef::GetString(EL_RunState& state, int barsAgo, EL_IndexList* indices) {
  EL_IndexList* list = IndicesFor(state, indices);
  return Required(Variable()).GetString(state, Offset(state, barsAgo), list);
}
bool ELang_NameRef::GetBool(EL_RunState& state, int barsAgo, EL_IndexList* indices) {
  EL_IndexList* list = IndicesFor(state, indices);
  return Required(Variable()).GetBool(state, Offset(state, barsAgo), list);
}

void ELang_NameRef::Assign(EL_RunState& state, ELang_Expression& value, EL_IndexList* indices) {
  if (m_number && !m_indices && !m_displacement && m_generation == m_owner->Generation()) {
    // Taken before the value is evaluated, so the store goes to the variable that the test above
    // accepted.
    ELang_NumericVar* number = m_number;
    number->Value() = EL_FastNumber(value, state, 0, nullptr);
    return;
  }
  // A numeric series stores the value at the current bar, as its own
  // assignment does.
  if (m_series && !m_indices && !m_displacement && m_generation == m_owner->Generation()) {
    // The value is complete before the ring is written. For a series S, "S = S[1] + A" reads S one
    // bar back and then stores at the current bar.
    m_series->Ring().Set(state.CurrentBar(), value.GetNumber(state, 0, nullptr));
    return;
  }
  AssignSlow(state, value, indices);
}

// The program must be compiled from this same value: the two quick stores run it, while the
// general path evaluates the tree, as happens on a first execution, before the variable is kept.
// Both forms have to give the same result.
void ELang_NameRef::Assign(EL_RunState& state, ELang_Expression& value, const EL_Program& program) {
  // Assign's checks and stores, the value from its compiled form.
  if (m_number && !m_indices && !m_displacement && m_generation == m_owner->Generation()) {
    ELang_NumericVar* number = m_number;
    number->Value() = program.Number(state, 0);
    return;
  }
  if (m_series && !m_indices && !m_displacement && m_generation == m_owner->Generation()) {
    m_series->Ring().Set(state.CurrentBar(), program.Number(state, 0));
    return;
  }
  AssignSlow(state, value, nullptr);
}

void ELang_NameRef::AssignSlow(EL_RunState& state, ELang_Expression& value, EL_IndexList* indices) {
  if (!m_indices && !m_displacement) {
    // Binds first, as in ReadNumber: the m_number tested on the next line is current only after
    // this call.
    ELang_Variable& v = Bound();
    if (ELang_NumericVar* number = m_number) number->Value() = value.GetNumber(state, 0, nullptr);
    else v.Assign(state, value, indices);
    return;
  }
  // Own indices, then the displacement, then the variable's assignment: effects of the first two
  // come before the value is handed on.
  EL_IndexList* list = IndicesFor(state, indices);
  // The displacement is evaluated for its effects only: a value is always
  // stored at the current bar.
  if (m_displacement) (void)m_displacement->GetNumber(state, 0, nullptr);
  Required(Variable()).Assign(state, value, list);
}

// Ownership moves only on true. On false, because indices exist already or the list is empty, the
// caller still holds what it passed. Once taken, the indices turn off the quick reads and stores,
// which test for them.
bool ELang_NameRef::TakeIndexList(std::unique_ptr<EL_IndexList>& list) {
  if (m_indices || !list) return false;
  m_indices = std::move(list);
  return true;
}

// ---- calls

ELang_FunctionCall::~ELang_FunctionCall() {
  // The owner lists calls by plain pointer, so the call has to be taken off the list before it is
  // gone.
  if (m_owner) m_owner->UnregisterCall(this);
  if (m_ownsWord) delete m_word;
}

void ELang_FunctionCall::BindWord(EL_Word* word, bool owned) {
  // Binding the same word again must not delete it, since it stays in use; such a call merely
  // changes who owns it. A different word replaces, and frees, an owned one.
  if (m_ownsWord && m_word != word) delete m_word;
  m_word = word;
  m_ownsWord = owned;
  UpdateBarPrice();
}

void ELang_FunctionCall::UpdateBarPrice() {
  // The kept price code depends on the word, the indices and the displacement, so a change to any
  // of them has to be followed by this call. Without a word, with indices or with a computed
  // displacement it is -1.
  m_barPrice = m_word && !m_indices && (!m_displacement || m_constantShift) ? m_word->BarPrice() : -1;
}

// Compares what was written, not the state: the bound word, the owner and the wish for history
// play no part. The argument counts are compared first, so the loop can index both lists.
bool ELang_FunctionCall::SameCall(const ELang_FunctionCall& o) const {
  if (!(o.m_name == m_name) || !EL_NodesEqual(m_displacement.get(), o.m_displacement.get()) ||
      o.m_args.size() != m_args.size())
    return false;
  for (std::size_t i = 0; i < m_args.size(); ++i)
    if (!EL_NodesEqual(m_args[i].get(), o.m_args[i].get())) return false;
  if (!m_indices || !o.m_indices) return !m_indices && !o.m_indices;
  return m_indices->Equals(o.m_indices.get());
}

bool ELang_FunctionCall::IsEqual(const ELang_Node* other) const {
  const auto* o = Same<ELang_FunctionCall>(this, other);
  return o && SameCall(*o);
}
std::size_t ELang_FunctionCall::ArgumentsHash() const {
  // AddArg is what drops the kept hash, so an argument must not be altered in place once this has
  // run.
  if (!m_argumentsHashed) {
    std::size_t h = EL_HashMix(std::hash<std::string>()(m_name.Text()), m_args.size());
    for (const auto& arg : m_args) h = EL_HashMix(h, EL_NodeHash(arg.get()));
    m_argumentsHash = h;
    m_argumentsHashed = true;
  }
  return m_argumentsHash;
}

std::size_t ELang_FunctionCall::Hash() const {
  // TypeId() is virtual, so a data stream call starts from its own id. F[1](A) and F[2](A) share
  // an ArgumentsHash; the displacement is mixed in only here.
  const std::size_t h = EL_HashMix(EL_HashMix(static_cast<std::size_t>(TypeId()), ArgumentsHash()),
                                   EL_NodeHash(m_displacement.get()));
  return EL_HashMix(h, m_indices ? m_indices->Hash() : 0);
}

// Expects a newly made copy: arguments are appended to what it has, and its hash flag is not
// reset. The word is not carried over, so the copy waits for a binding of its own.
void ELang_FunctionCall::CloneInto(ELang_FunctionCall& copy, ELang_Script* target) const {
  copy.SetDisplacement(EL_CloneAs(m_displacement.get(), target));
  // The request for history may have come before any word was bound, so it travels with the copy
  // and is there when its word arrives.
  copy.m_needsHistory = m_needsHistory;
  for (const auto& a : m_args) copy.m_args.push_back(EL_CloneAs(a.get(), target));
  if (m_indices) copy.m_indices = m_indices->Clone(target);
  copy.UpdateBarPrice();
  // Registered last, when the call is complete. The target keeps the address, so the copy must
  // stay where it is. Without a target it has no owner, and its destructor unregisters nothing.
  if (target) target->RegisterCall(&copy);
}

EL_NodePtr ELang_FunctionCall::Clone(ELang_Script* target) const {
  auto copy = std::make_unique<ELang_FunctionCall>(m_name.Text());
  CloneInto(*copy, target);
  return copy;
}

std::string ELang_FunctionCall::ToSource() const {
  std::string text = m_name;
  if (m_displacement) text += "[" + m_displacement->ToSource() + "]";
  // The first argument brings the opening parenthesis, later ones a comma. F with displacement N
  // and arguments A and B prints as "F[N](A, B)"; without arguments there are no parentheses.
  for (std::size_t i = 0; i < m_args.size(); ++i) text += (i ? ", " : "(") + m_args[i]->ToSource();
  if (!m_args.empty()) text += ")";
  if (m_indices) text += m_indices->Text();
  return text;
}

bool ELang_DataStreamCall::IsEqual(const ELang_Node* other) const {
  const auto* o = Same<ELang_DataStreamCall>(this, other);
  return o && o->m_stream == m_stream && SameCall(*o);
}
std::size_t ELang_DataStreamCall::Hash() const {
  return EL_HashMix(ELang_FunctionCall::Hash(), static_cast<std::size_t>(m_stream));
}

EL_NodePtr ELang_DataStreamCall::Clone(ELang_Script* target) const {
  // Needs its own Clone: the base's would make a plain call and lose the stream number.
  auto copy = std::make_unique<ELang_DataStreamCall>(Name().Text(), m_stream);
  CloneInto(*copy, target);
  return copy;
}

// ---- statements

bool ELang_Assignment::IsEqual(const ELang_Node* other) const {
  const auto* o = Same<ELang_Assignment>(this, other);
  return o && EL_NodesEqual(m_target.get(), o->m_target.get()) && EL_NodesEqual(m_value.get(), o->m_value.get());
}

EL_NodePtr ELang_Assignment::Clone(ELang_Script* target) const {
  // The compiled form is not copied here, nor for blocks and conditions; each copy makes its own
  // when it first executes.
  return std::make_unique<ELang_Assignment>(EL_CloneAs(m_target.get(), target), EL_CloneAs(m_value.get(), target));
}

std::string ELang_Assignment::ToSource() const {
  return EL_SourceOf(m_target.get()) + " = " + EL_SourceOf(m_value.get());
}

bool ELang_Block::IsEqual(const ELang_Node* other) const {
  const auto* o = Same<ELang_Block>(this, other);
  if (!o || o->m_statements.size() != m_statements.size()) return false;
  // Order counts: the same statements in another order make a different block.
  for (std::size_t i = 0; i < m_statements.size(); ++i)
    if (!EL_NodesEqual(m_statements[i].get(), o->m_statements[i].get())) return false;
  return true;
}

EL_NodePtr ELang_Block::Clone(ELang_Script* target) const {
  auto copy = std::make_unique<ELang_Block>();
  // Statements must not be null, as copying, printing and dumping call them directly. An IF, WHILE
  // or FOR, by contrast, may lack a part.
  for (const auto& s : m_statements) copy->Add(s->Clone(target));
  return copy;
}

std::string ELang_Block::ToSource() const {
  std::string text = "BEGIN";
  for (const auto& s : m_statements) text += "\n\t" + s->ToSource() + ";";
  return text + "\nEND";
}

void ELang_Block::Dump(EL_TreeDump& tree, int level) const {
  // BEGIN and END belong to no node, hence the null; the statements between them sit one level
  // deeper.
  tree.AddLine(nullptr, "BEGIN", level);
  for (const auto& s : m_statements) s->Dump(tree, level + 1);
  tree.AddLine(nullptr, "END", level);
}

bool ELang_IfThenElse::IsEqual(const ELang_Node* other) const {
  const auto* o = Same<ELang_IfThenElse>(this, other);
  return o && EL_NodesEqual(m_condition.get(), o->m_condition.get()) && EL_NodesEqual(m_then.get(), o->m_then.get()) &&
         EL_NodesEqual(m_else.get(), o->m_else.get());
}

EL_NodePtr ELang_IfThenElse::Clone(ELang_Script* target) const {
  // Missing branches stay missing in the copy. The condition is required, since Label() reads it
  // directly.
  return std::make_unique<ELang_IfThenElse>(EL_CloneAs(m_condition.get(), target),
                                            m_then ? m_then->Clone(target) : nullptr,
                                            m_else ? m_else->Clone(target) : nullptr);
}

std::string ELang_IfThenElse::ToSource() const {
  std::string text = Label() + " THEN\n\t" + EL_SourceOf(m_then.get());
  if (m_else) text += "\nELSE\n\t" + m_else->ToSource();
  return text;
}

void ELang_IfThenElse::Dump(EL_TreeDump& tree, int level) const {
  tree.AddLine(this, Label(), level);
  if (m_then) {
    // The THEN and ELSE lines stand at the level of the IF but refer to the branch's node; the
    // branch itself follows one level deeper.
    tree.AddLine(m_then.get(), "THEN", level);
    m_then->Dump(tree, level + 1);
  }
  if (m_else) {
    tree.AddLine(m_else.get(), "ELSE", level);
    m_else->Dump(tree, level + 1);
  }
}

bool ELang_While::IsEqual(const ELang_Node* other) const {
  const auto* o = Same<ELang_While>(this, other);
  return o && EL_NodesEqual(m_condition.get(), o->m_condition.get()) && EL_NodesEqual(m_body.get(), o->m_body.get());
}

EL_NodePtr ELang_While::Clone(ELang_Script* target) const {
  return std::make_unique<ELang_While>(EL_CloneAs(m_condition.get(), target), m_body ? m_body->Clone(target) : nullptr);
}

std::string ELang_While::ToSource() const { return Label() + "\n" + EL_SourceOf(m_body.get()); }

void ELang_While::Dump(EL_TreeDump& tree, int level) const {
  tree.AddLine(this, Label(), level);
  if (m_body) m_body->Dump(tree, level + 1);
}

bool ELang_ForLoop::IsEqual(const ELang_Node* other) const {
  // Both directions share this test; the type ids differ, so a TO loop does not equal a DOWNTO
  // loop with the same parts.
  const auto* o = Same<ELang_ForLoop>(this, other);
  return o && EL_NodesEqual(m_start.get(), o->m_start.get()) && EL_NodesEqual(m_limit.get(), o->m_limit.get()) &&
         EL_NodesEqual(m_body.get(), o->m_body.get());
}

std::string ELang_ForLoop::Label() const {
  // The start is an assignment and prints its own "=", so a downward loop reads "FOR I = A DOWNTO
  // B".
  return "FOR " + EL_SourceOf(m_start.get()) + (Down() ? " DOWNTO " : " TO ") + EL_SourceOf(m_limit.get());
}

void ELang_ForLoop::Dump(EL_TreeDump& tree, int level) const {
  tree.AddLine(this, Label(), level);
  // The start assignment gets an entry of its own with empty text, because the label above already
  // shows it.
  tree.AddLine(m_start.get(), "", level);
  if (m_body) m_body->Dump(tree, level + 1);
}

// Each direction copies itself, because the direction lies in the class and not in a field. A
// missing body stays missing.
EL_NodePtr ELang_ForTo::Clone(ELang_Script* target) const {
  return std::make_unique<ELang_ForTo>(EL_CloneAs(m_start.get(), target), EL_CloneAs(m_limit.get(), target),
                                       m_body ? m_body->Clone(target) : nullptr);
}

EL_NodePtr ELang_ForDownTo::Clone(ELang_Script* target) const {
  return std::make_unique<ELang_ForDownTo>(EL_CloneAs(m_start.get(), target), EL_CloneAs(m_limit.get(), target),
                                           m_body ? m_body->Clone(target) : nullptr);
}

}  // namespace script
