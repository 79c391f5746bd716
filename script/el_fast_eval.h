#pragma once
// Inline reads of the commonest operands, for the nodes and built-ins that
// evaluate operands on every bar: a number literal, a plain numeric variable
// and a price of the chart's bars are read here without a call; any other
// operand (and these in any other state: indices, a displacement that is no
// literal, a debugger attached, a bar off the chart) is evaluated by its own
// node. A read here gives exactly what the node's own evaluation gives.
#include "script/el_nodes.h"
#include "script/el_script.h"
#include "script/el_variables.h"
#include "script/el_word.h"

namespace script {

// The condition of ELang_NameRef::GetNumber's first line.
inline bool ELang_NameRef::ReadPlainNumber(double& out) const {
  if (!m_number || m_indices || m_displacement || m_generation != m_owner->Generation()) return false;
  out = m_number->Value();
  return true;
}

// ReadPlainNumber of a reference that has neither indices nor a
// displacement.
inline bool ELang_NameRef::ReadUnshiftedNumber(double& out) const {
  if (!m_number || m_generation != m_owner->Generation()) return false;
  out = m_number->Value();
  return true;
}

// The condition of ELang_NameRef::ResultType's first line.
inline bool ELang_NameRef::KnownNumber() const { return m_number && m_generation == m_owner->Generation(); }

// The conditions of ELang_NameRef::Assign's first two lines, in that order.
inline bool ELang_NameRef::StoreTarget(double*& number, ELang_NumericSeries*& series) const {
  if (m_number && !m_indices && !m_displacement && m_generation == m_owner->Generation()) {
    number = &m_number->Value();
    return true;
  }
  if (m_series && !m_indices && !m_displacement && m_generation == m_owner->Generation()) {
    number = nullptr;
    series = m_series;
    return true;
  }
  return false;
}

// The condition of ELang_FunctionCall::GetNumber's common call, for a word
// that reads a bar price (PriceWord), whose bar the chart's records hold.
inline bool ELang_FunctionCall::ReadBarPrice(const EL_RunState& state, int barsAgo, double& out) const {
  if (m_barPrice < 0 || state.m_hook || !state.m_chart) return false;
  return state.m_chart->RecordPrice(m_barPrice, state.CurrentBar() - (barsAgo + m_shift), out);
}

// expression.GetNumber(state, barsAgo, indices). The node classes the shape
// names (exactly those classes) are called directly, not through the table.
[[gnu::always_inline]] inline double EL_FastNumber(ELang_Expression& expression, EL_RunState& state, int barsAgo,
                                                   EL_IndexList* indices) {
  double value;
  switch (expression.Shape()) {
    case ELang_Expression::EL_ShapeNumber: return static_cast<ELang_NumericLiteral&>(expression).Value();
    case ELang_Expression::EL_ShapeNameRef: {
      auto& ref = static_cast<ELang_NameRef&>(expression);
      if (ref.ReadPlainNumber(value)) return value;
      return ref.ELang_NameRef::GetNumber(state, barsAgo, indices);
    }
    case ELang_Expression::EL_ShapeCall: {
      auto& call = static_cast<ELang_FunctionCall&>(expression);
      if (call.ReadBarPrice(state, barsAgo, value)) return value;
      return call.ELang_FunctionCall::GetNumber(state, barsAgo, indices);
    }
    case ELang_Expression::EL_ShapeBinaryOp:
      return static_cast<ELang_BinaryOp&>(expression).ELang_BinaryOp::GetNumber(state, barsAgo, indices);
    default: return expression.GetNumber(state, barsAgo, indices);
  }
}

// expression.GetBool(state, barsAgo, indices), operators called directly.
[[gnu::always_inline]] inline bool EL_FastBool(ELang_Expression& expression, EL_RunState& state, int barsAgo,
                                               EL_IndexList* indices) {
  if (expression.Shape() == ELang_Expression::EL_ShapeBinaryOp)
    return static_cast<ELang_BinaryOp&>(expression).ELang_BinaryOp::GetBool(state, barsAgo, indices);
  return expression.GetBool(state, barsAgo, indices);
}

// expression.ResultType().
inline int EL_FastResultType(const ELang_Expression& expression) {
  switch (expression.Shape()) {
    case ELang_Expression::EL_ShapeNumber: return EL_TypeNumber;
    case ELang_Expression::EL_ShapeNameRef:
      if (static_cast<const ELang_NameRef&>(expression).KnownNumber()) return EL_TypeNumber;
      break;
    default: break;
  }
  return expression.ResultType();
}

}  // namespace script
