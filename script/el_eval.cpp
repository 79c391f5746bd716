// Evaluation of the expression and statement nodes.
#include "script/el_context.h"
#include "script/el_fast_eval.h"
#include "script/el_nodes.h"
#include "script/el_numeric.h"
#include "script/el_script.h"
#include "script/el_variables.h"
#include "script/el_word.h"

namespace script {

namespace {

[[noreturn]] void WrongBinOp() { throw EL_Exception_ExecutionError("Wrong Bin Op"); }

// Type 0 stands for no known type and gives way to the other side: 0 with t gives t, 0 with 0
// stays 0, and two different nonzero types throw.
int CommonType(int l, int r) {
  if (l != 0 && r != 0 && l != r) throw EL_Exception_ExecutionError("Types Mismatch");
  return l != 0 ? l : r;
}
int CommonType(const ELang_Expression& left, int r) { return CommonType(EL_FastResultType(left), r); }
int CommonType(int l, const ELang_Expression& right) { return CommonType(l, EL_FastResultType(right)); }
int CommonType(const ELang_Expression& left, const ELang_Expression& right) {
  // Both types are read into locals because C++ leaves the order of call arguments open; this way
  // the left operand is asked first.
  const int l = EL_FastResultType(left), r = EL_FastResultType(right);
  return CommonType(l, r);
}

// A stop asked for by the host ends a run inside loops too, not only
// between bars.
void CheckStop(EL_RunState& state) {
  // A state without a context has no stop flag to look at, so its loops run on unchecked.
  if (state.m_context) state.m_context->CheckStop();
}

}  // namespace

// ---- operators

inline double ELang_BinaryOp::LeftNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) {
  return EL_FastNumber(*m_left, state, barsAgo, indices);
}
inline double ELang_BinaryOp::RightNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) {
  return EL_FastNumber(*m_right, state, barsAgo, indices);
}

double ELang_BinaryOp::GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) {
  // The range test relies on the four arithmetic operators being neighbours in the enum, with add
  // first and divide last. It runs before the operands, so a wrong operator throws without
  // evaluating them, and it leaves divide as the one case for default below.
  if (m_op < EL_OpAdd || m_op > EL_OpDivide) WrongBinOp();
  const double left = LeftNumber(state, barsAgo, indices);
  const double right = RightNumber(state, barsAgo, indices);
  switch (m_op) {
    case EL_OpAdd: return EL_Add(left, right);
    case EL_OpSubtract: return left - right;
    case EL_OpMultiply: return EL_Multiply(left, right);
    // There is no test for a zero divisor: with IEEE doubles 1 / 0 gives infinity and 0 / 0 gives
    // NaN.
    default: return left / right;
  }
}

// Add is the one operator texts have. A result of exactly EL_MaxTextLength, 1,048,576 characters,
// still passes: a single character doubled in a loop gets there in 20 passes, and the 21st throws.
std::string ELang_BinaryOp::GetString(EL_RunState& state, int barsAgo, EL_IndexList* indices) {
  if (m_op != EL_OpAdd) WrongBinOp();
  std::string text = m_left->GetString(state, barsAgo, indices);
  const std::string right = m_right->GetString(state, barsAgo, indices);
  // A text doubled in a loop would take all memory within a few dozen
  // passes: past the bound it is the script's error, not the program's.
  if (text.size() + right.size() > EL_MaxTextLength) throw EL_Exception_ExecutionError("Text Too Long");
  return text + right;
}

bool ELang_BinaryOp::GetBool(EL_RunState& state, int barsAgo, EL_IndexList* indices) {
  switch (m_op) {
    case EL_OpLess:
    case EL_OpLessEqual:
    case EL_OpGreaterEqual:
    case EL_OpGreater: {
      const double left = LeftNumber(state, barsAgo, indices);
      const double right = RightNumber(state, barsAgo, indices);
      if (m_op == EL_OpLess) return left < right;
      if (m_op == EL_OpLessEqual) return left <= right;
      if (m_op == EL_OpGreaterEqual) return left >= right;
      return left > right;
    }
    // The right operand is evaluated only when the left one does not settle the result. For OR and
    // AND alike, a word on the right that plots or throws may therefore not run on a given bar.
    case EL_OpOr: return m_left->GetBool(state, barsAgo, indices) || m_right->GetBool(state, barsAgo, indices);
    case EL_OpAnd: return m_left->GetBool(state, barsAgo, indices) && m_right->GetBool(state, barsAgo, indices);
    // What is left is equality or a wrong operator; Equality tells them apart and throws for the
    // arithmetic ones.
    default: return Equality(state, barsAgo, indices);
  }
}

int ELang_BinaryOp::ComparedType() const {
  // Against a number literal the comparison is numeric, unless the other
  // side's type clashes.
  return m_rightConstant || m_leftConstant
             ? (m_rightConstant ? CommonType(*m_left, EL_TypeNumber) : CommonType(EL_TypeNumber, *m_right))
             : CommonType(*m_left, *m_right);
}

bool ELang_BinaryOp::Equality(EL_RunState& state, int barsAgo, EL_IndexList* indices) {
  if (m_op != EL_OpEqual && m_op != EL_OpNotEqual) WrongBinOp();
  bool equal;
  switch (ComparedType()) {
    case EL_TypeBool: {
      // The left value is stored first, so that it is evaluated before the right one; inside a
      // single == the order would be open.
      const bool left = m_left->GetBool(state, barsAgo, indices);
      equal = left == m_right->GetBool(state, barsAgo, indices);
      break;
    }
    case EL_TypeText: {
      // Texts are compared right operand first.
      const std::string right = m_right->GetString(state, barsAgo, indices);
      equal = m_left->GetString(state, barsAgo, indices) == right;
      break;
    }
    // Numbers land here, and so do operands whose type is still 0. The comparison has no
    // tolerance, and a NaN on either side counts as not equal.
    default: {
      const double left = LeftNumber(state, barsAgo, indices);
      equal = left == RightNumber(state, barsAgo, indices);
    }
  }
  return m_op == EL_OpEqual ? equal : !equal;
}

// Kind 0 negates the operand. Kind 1 turns a count of pips into a price distance: 5 with a pip
// size of 0.0001 gives 0.0005, and without a chart the result is 0. Other kinds throw, which is
// why no return follows.
double ELang_Points::GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) {
  if (m_kind == 0) return -EL_FastNumber(*m_operand, state, barsAgo, indices);
  if (m_kind == 1) {
    const double value = m_operand->GetNumber(state, barsAgo, indices);
    return value * (state.m_chart ? state.m_chart->PipSize() : 0.0);
  }
  WrongBinOp();
}

// ---- calls

int ELang_FunctionCall::Offset(EL_RunState& state, int barsAgo) {
  // The indices are worked out first because the word reads them from m_indices during the call
  // that follows.
  if (m_indices) m_indices->Evaluate(state);
  if (!m_word) throw EL_Exception_ExecutionError("No Dir Call: " + m_name.Text());
  if (!m_displacement) return barsAgo;
  // The displacement is evaluated at the caller's bar and then added to it: barsAgo 2 with a
  // displacement of 3 reads 5 bars ago.
  return barsAgo + EL_ToInt(m_displacement->GetNumber(state, barsAgo, nullptr));
}

namespace {

// Calls the word, with the debugger hook detached for the call when the
// debugger steps over calls, and attached again however the call ends.
template <class Get>
auto CallWord(EL_RunState& state, EL_Word* word, Get get) {
  if (!state.m_hook) return get();
  EL_DebugHook* hook = state.DetachHook();
  try {
    auto value = get();
    state.AttachHook(word, hook);
    return value;
  } catch (...) {
    state.AttachHook(word, hook);
    throw;
  }
}

}  // namespace

// The caller's index list is ignored, since a call hands the word its own. The short path adds
// m_shift for a plain call too, so m_shift must be 0 when there is no displacement, or this path
// and Offset would disagree.
double ELang_FunctionCall::GetNumber(EL_RunState& state, int barsAgo, EL_IndexList*) {
  // The common call: bound, plain or a literal bars ago, no debugger.
  if (m_word && !m_indices && (!m_displacement || m_constantShift) && !state.m_hook)
    return m_word->GetNumber(state, barsAgo + m_shift, nullptr);
  return CallNumber(state, barsAgo);
}

double ELang_FunctionCall::CallNumber(EL_RunState& state, int barsAgo) {
  // Offset has to come before the call: it throws when no word is bound, so m_word can be used
  // without a test afterwards.
  const int offset = Offset(state, barsAgo);
  return CallWord(state, m_word, [&] { return m_word->GetNumber(state, offset, m_indices.get()); });
}

// The condition must stay the same as in GetNumber, so that reading a range and reading its bars
// one by one take the same route to the word.
void ELang_FunctionCall::GetNumbers(EL_RunState& state, int barsAgo, int count, double* out) {
  if (m_word && !m_indices && (!m_displacement || m_constantShift) && !state.m_hook)
    return m_word->GetNumbers(state, barsAgo + m_shift, count, out);
  ELang_Expression::GetNumbers(state, barsAgo, count, out);
}

std::string ELang_FunctionCall::GetString(EL_RunState& state, int barsAgo, EL_IndexList*) {
  const int offset = Offset(state, barsAgo);
  return CallWord(state, m_word, [&] { return m_word->GetString(state, offset, m_indices.get()); });
}

// The word's own GetBool is asked instead of testing its number against 0. CHECKALERT depends on
// this, since as a number it gives 0.
bool ELang_FunctionCall::GetBool(EL_RunState& state, int barsAgo, EL_IndexList*) {
  if (m_word && !m_indices && (!m_displacement || m_constantShift) && !state.m_hook)
    return m_word->GetBool(state, barsAgo + m_shift, nullptr);
  return CallBool(state, barsAgo);
}

bool ELang_FunctionCall::CallBool(EL_RunState& state, int barsAgo) {
  const int offset = Offset(state, barsAgo);
  return CallWord(state, m_word, [&] { return m_word->GetBool(state, offset, m_indices.get()); });
}

// A call used as a statement is run for its effects, such as plotting, and its value is dropped.
// The result type picks the evaluation, so that a text word is not asked for a number.
void ELang_FunctionCall::Execute(EL_RunState& state) {
  state.OnNode(this);
  switch (ResultType()) {
    case EL_TypeBool: (void)GetBool(state, 0, nullptr); break;
    case EL_TypeText: (void)GetString(state, 0, nullptr); break;
    default: (void)GetNumber(state, 0, nullptr);
  }
}

namespace {

// Switches a state to another data stream for one evaluation and puts back
// what the switch changed, however the evaluation ends.
template <class Get>
auto OnStream(EL_RunState& state, int stream, Get get) {
  EL_ExecutionContext* context = state.m_context;
  EL_ChartScope* chart = state.m_chart;
  // The position and the skip count belong to the context, which the outer stream shares, so they
  // are saved here along with the chart pointer.
  const int currentBar = context ? context->m_currentBar : 0;
  const int skipped = context ? context->m_skippedBars : 0;
  auto restore = [&] {
    state.m_chart = chart;
    if (context) {
      context->m_currentBar = currentBar;
      context->m_skippedBars = skipped;
    }
  };
  try {
    auto value = get(state.ForDataStream(stream));
    restore();
    return value;
  } catch (const EL_Exception_OutOfChart&) {
    // The restore must come before the count. With 3 skipped bars on entry it puts back 3 and
    // CountSkippedBar makes it 4; the other way round the new count would be lost. The rethrow
    // then ends the rest of the program for this bar.
    restore();
    if (context) context->CountSkippedBar(state, stream);
    throw;
  } catch (const EL_Exception_OutOfFunction&) {
    restore();
    if (context) context->CountSkippedBar(state, stream);
    throw;
  } catch (...) {
    restore();
    throw;
  }
}

}  // namespace

// The base class is named in the call on purpose: a plain virtual GetNumber would come back to
// this override and switch streams without end. The text and bool forms follow the same rule.
double ELang_DataStreamCall::GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) {
  return OnStream(state, m_stream,
                  [&](EL_RunState& s) { return ELang_FunctionCall::GetNumber(s, barsAgo, indices); });
}

std::string ELang_DataStreamCall::GetString(EL_RunState& state, int barsAgo, EL_IndexList* indices) {
  return OnStream(state, m_stream,
                  [&](EL_RunState& s) { return ELang_FunctionCall::GetString(s, barsAgo, indices); });
}

bool ELang_DataStreamCall::GetBool(EL_RunState& state, int barsAgo, EL_IndexList* indices) {
  return OnStream(state, m_stream, [&](EL_RunState& s) { return ELang_FunctionCall::GetBool(s, barsAgo, indices); });
}

// ---- statements

void ELang_Assignment::Execute(EL_RunState& state) {
  state.OnNode(this);
  // m_compiled is kept apart from m_program because compiling may yield no program. Without the
  // flag such an expression would be compiled again on each execution; with it, the target
  // evaluates the node instead.
  if (!m_compiled) [[unlikely]] {
    m_program = EL_Program::CompileNumber(*m_value);
    m_compiled = true;
  }
  if (m_program) m_target->Assign(state, *m_value, *m_program);
  else m_target->Assign(state, *m_value);
}

void ELang_Block::Execute(EL_RunState& state) {
  if (!m_compiled) [[unlikely]] {
    m_program = EL_Program::CompileStatement(*this);
    m_compiled = true;
  }
  // A debugger hears of every statement: the nodes run them.
  if (m_program && !state.m_hook) {
    m_program->Execute(state);
    return;
  }
  // An empty block has to leave here, since end() - 1 below is undefined for an empty list.
  if (m_statements.empty()) return;
  const auto last = m_statements.end() - 1;
  for (auto it = m_statements.begin(); it != last; ++it) (*it)->Execute(state);
  // Called last, so it replaces this frame: a statement that skips the bar
  // (an exception) has one frame less to unwind.
  (*last)->Execute(state);
}

void ELang_IfThenElse::Execute(EL_RunState& state) {
  state.OnNode(this);
  if (!m_compiled) [[unlikely]] {
    m_program = EL_Program::CompileBool(*m_condition);
    m_compiled = true;
  }
  const bool condition = m_program ? m_program->Bool(state, 0) : EL_FastBool(*m_condition, state, 0, nullptr);
  // A missing ELSE is a null branch, so a false condition then does nothing.
  ELang_Node* branch = condition ? m_then.get() : m_else.get();
  if (branch) branch->Execute(state);
}

void ELang_While::Execute(EL_RunState& state) {
  state.OnNode(this);
  for (;;) {
    // Checked ahead of the condition on each pass, so a loop whose condition stays true can be
    // stopped even with no body.
    CheckStop(state);
    if (!m_condition->GetBool(state, 0, nullptr)) return;
    if (m_body) m_body->Execute(state);
    // Reports the loop again before the condition is tested anew, so the debugger sees each pass
    // and not just the entry.
    state.OnNode(this);
  }
}

void ELang_ForLoop::Execute(EL_RunState& state) {
  m_start->Execute(state);
  // The limit is read once, after the start value is assigned: it may use the loop variable's new
  // value, and changes the body makes to its operands have no effect.
  const double limit = m_limit->GetNumber(state, 0, nullptr);
  ELang_Variable* variable = m_start->Target()->Variable();
  auto* simple = dynamic_cast<ELang_NumericVar*>(variable);
  // A loop variable that became a series is stepped through its value
  // interface at the current bar.
  auto value = [&] { return simple ? simple->Value() : variable->GetNumber(state, 0, nullptr); };
  auto step = [&](double delta) {
    if (simple) {
      simple->Value() += delta;
      return;
    }
    ELang_NumericLiteral next(variable->GetNumber(state, 0, nullptr) + delta);
    variable->Assign(state, next, nullptr);
  };
  const bool down = Down();
  // The variable is read afresh on each pass, so the body can shorten or lengthen the loop by
  // assigning to it. Counting from 1 to 3 runs the body for 1, 2 and 3 and leaves 4 behind; a
  // start beyond the limit runs nothing and keeps the start value.
  while (down ? value() >= limit : value() <= limit) {
    CheckStop(state);
    if (m_body) m_body->Execute(state);
    step(down ? -1.0 : 1.0);
    state.OnNode(this);
  }
}

}  // namespace script
