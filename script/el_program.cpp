/*
 * Flattens an expression or statement tree into a list of steps, then runs that list on an
 * accumulator and a small stack. The Compile functions walk the tree through Number, Bool and
 * Statement, which append steps; a forward jump is emitted first and gets its target from Here
 * once the position is known. Run goes from step to step by computed goto. Steps that assume a
 * certain binding or operand type test it as they run and otherwise let the tree node evaluate
 * itself, then jump past the inline steps. Code, Run's label table and the three operator groups
 * must keep one order.
 */
#include "script/el_program.h"

#include <algorithm>
#include <typeinfo>

#include "script/builtins_base.h"
#include "script/el_fast_eval.h"
#include "script/el_numeric.h"
#include "script/el_nodes.h"
#include "script/el_variables.h"
#include "script/el_word.h"

namespace script {

std::unique_ptr<EL_Program> EL_Program::CompileNumber(ELang_Expression& root) {
  // A call other than IFF is a single operand, whose own evaluation is as
  // quick as a program's (the series built-ins' inline bars pay off only
  // inside a longer pass).
  if (root.Shape() == ELang_Expression::EL_ShapeCall && !InlineIff(root)) return nullptr;
  auto program = std::unique_ptr<EL_Program>(new EL_Program);
  program->Number(root, 0);
  // A single step gains nothing over its node, and a tree that is too deep leaves an incomplete
  // list, so both give null. The size is tested before kEnd is added, which would otherwise count
  // as a step.
  if (program->m_tooDeep || program->m_steps.size() < 2) return nullptr;
  program->Emit(kEnd);
  return program;
}

std::unique_ptr<EL_Program> EL_Program::CompileBool(ELang_Expression& root) {
  auto program = std::unique_ptr<EL_Program>(new EL_Program);
  program->Bool(root, 0);
  if (program->m_tooDeep || program->m_steps.size() < 2) return nullptr;
  program->Emit(kEnd);
  return program;
}

std::unique_ptr<EL_Program> EL_Program::CompileStatement(ELang_Node& root) {
  // A lone assignment runs as fast through its node: a program's entry and
  // its target's check cost what the pass saves.
  if (typeid(root) == typeid(ELang_Block)) {
    const auto& statements = static_cast<ELang_Block&>(root).Statements();
    if (statements.size() == 1 && statements[0] && typeid(*statements[0]) == typeid(ELang_Assignment)) return nullptr;
  }
  auto program = std::unique_ptr<EL_Program>(new EL_Program);
  program->Statement(root);
  // Statement clears m_tooDeep itself, so it is not tested here. A list of nothing but kExecute
  // would just walk the nodes; an empty block yields no steps and gives null too.
  const bool compiled = std::any_of(program->m_steps.begin(), program->m_steps.end(),
                                    [](const Step& step) { return step.code != kExecute; });
  if (!compiled) return nullptr;
  program->Emit(kEnd);
  return program;
}

void EL_Program::EmitStatement(Code code, ELang_Node* node) {
  Step step;
  step.code = code;
  step.statement = node;
  m_steps.push_back(step);
}

void EL_Program::Statement(ELang_Node& node) {
  // Each statement's expressions are bounded on their own; one too long
  // runs through its node.
  const std::size_t start = m_steps.size();
  m_nodes = 0;
  m_tooDeep = false;
  auto fallBack = [&] {
    if (!m_tooDeep) return false;
    // Cuts away the whole partial statement. Jumps still waiting for a target lie before start, so
    // their indices stay valid.
    m_steps.resize(start);
    m_tooDeep = false;
    EmitStatement(kExecute, &node);
    return true;
  };
  // The classes themselves: a node of a derived class executes otherwise.
  if (typeid(node) == typeid(ELang_Block)) {
    for (const auto& statement : static_cast<ELang_Block&>(node).Statements())
      if (statement) Statement(*statement);
    return;
  }
  if (typeid(node) == typeid(ELang_Assignment)) {
    auto& assignment = static_cast<ELang_Assignment&>(node);
    if (!assignment.Target()->Indices() && !assignment.Target()->Displacement()) {
      const int guard = static_cast<int>(m_steps.size());
      // The target is taken before the value is computed. Here(guard) points past kStore, because
      // a target that cannot be taken makes the node do the whole assignment.
      EmitStatement(kAssign, &node);
      Number(*assignment.Value(), 0);
      Emit(kStore);
      Here(guard);
      fallBack();
      return;
    }
  } else if (typeid(node) == typeid(ELang_IfThenElse)) {
    auto& branch = static_cast<ELang_IfThenElse&>(node);
    Bool(*branch.Condition(), 0);
    // Must come before the branches: falling back here replaces the entire IF by one kExecute,
    // while a branch statement that is too long later falls back alone.
    if (fallBack()) return;
    // With an ELSE the layout is condition, kJumpIfFalse, THEN steps, kJump, ELSE steps; the false
    // jump lands just after kJump.
    const int toElse = Jump(kJumpIfFalse);
    if (branch.Then()) Statement(*branch.Then());
    if (branch.Else()) {
      const int toEnd = Jump(kJump);
      Here(toElse);
      Statement(*branch.Else());
      Here(toEnd);
    } else {
      Here(toElse);
    }
    return;
  }
  EmitStatement(kExecute, &node);
}

void EL_Program::Emit(Code code, ELang_Expression* node) {
  Step step;
  step.code = code;
  step.node = node;
  m_steps.push_back(step);
}

void EL_Program::EmitValue(Code code, double value) {
  Step step;
  step.code = code;
  step.value = value;
  m_steps.push_back(step);
}

// Returns an index, not a pointer, as later steps can make m_steps reallocate. Until Here sets it,
// the target is 0, which would send the run back to the first step.
int EL_Program::Jump(Code code) {
  Emit(code);
  return static_cast<int>(m_steps.size()) - 1;
}

bool EL_Program::InlineIff(const ELang_Expression& node) {
  if (node.Shape() != ELang_Expression::EL_ShapeCall) return false;
  const auto& call = static_cast<const ELang_FunctionCall&>(node);
  return call.Name().Text() == "IFF" && call.Args().size() == 3 && !call.Indices() && !call.Displacement();
}

bool EL_Program::InlineSeries(const ELang_Expression& node) {
  if (node.Shape() != ELang_Expression::EL_ShapeCall) return false;
  const auto& call = static_cast<const ELang_FunctionCall&>(node);
  return !call.Args().empty() && call.Args()[0] && !call.Indices() && !call.Displacement();
}

bool EL_Program::PlainName(const ELang_Expression& node) {
  if (node.Shape() != ELang_Expression::EL_ShapeNameRef) return false;
  const auto& ref = static_cast<const ELang_NameRef&>(node);
  return !ref.Indices() && !ref.Displacement();
}

// Leaves left in the accumulator and folds a literal or plain name on the right into the operator
// step, which saves a push. A + B * 2 becomes kName A, kName B, kMultiplyConst 2, kAdd: with A = 3
// and B = 4 the accumulator goes 3, 4, 8, 11. Any other right side runs one deeper, since left
// then waits on the stack.
void EL_Program::Operator(int index, ELang_Expression& left, ELang_Expression& right, int depth) {
  Number(left, depth);
  if (right.Shape() == ELang_Expression::EL_ShapeNumber) {
    EmitValue(static_cast<Code>(kAddConst + index), static_cast<ELang_NumericLiteral&>(right).Value());
  } else if (PlainName(right)) {
    Emit(static_cast<Code>(kAddName + index), &right);
  } else {
    Number(right, depth + 1);
    Emit(static_cast<Code>(kAdd + index));
  }
}

void EL_Program::Number(ELang_Expression& node, int depth) {
  // A chain such as A + B + C keeps the same depth on its left side, so the node count is what
  // limits that recursion. Once m_tooDeep is set, callers may go on appending, but those steps are
  // discarded.
  if (depth >= kDepth || ++m_nodes > kMaxNodes) {
    m_tooDeep = true;
    return;
  }
  switch (node.Shape()) {
    case ELang_Expression::EL_ShapeNumber: EmitValue(kConst, static_cast<ELang_NumericLiteral&>(node).Value()); return;
    case ELang_Expression::EL_ShapeNameRef: Emit(PlainName(node) ? kName : kNumber, &node); return;
    case ELang_Expression::EL_ShapeCall: {
      const int inlineSeries = InlineSeries(node) && static_cast<ELang_FunctionCall&>(node).Word()
                                   ? static_cast<ELang_FunctionCall&>(node).Word()->InlineSeries()
                                   : 0;
      if (inlineSeries == 1) {
        // The word's bar around its first argument's steps (the bar pushed
        // below the argument's value).
        const int begin = Jump(kSeriesBegin);
        m_steps[static_cast<std::size_t>(begin)].node = &node;
        Number(*static_cast<ELang_FunctionCall&>(node).Args()[0], depth + 1);
        Emit(kSeriesEnd, &node);
        Here(begin);
        return;
      }
      if (inlineSeries == 2) {
        // The bar, then the argument's two values above it.
        ELang_Expression& first = *static_cast<ELang_FunctionCall&>(node).Args()[0];
        const int begin = Jump(kRunningBegin);
        m_steps[static_cast<std::size_t>(begin)].node = &node;
        // The argument is compiled twice and both passes count in m_nodes, so nesting such calls
        // doubles the steps at each level until kMaxNodes stops it. The second pass starts deeper
        // because the bar and the first value lie below it.
        Number(first, depth + 1);
        Emit(kRunningMid, &node);
        Number(first, depth + 2);
        Emit(kRunningEnd, &node);
        Here(begin);
        return;
      }
      if (!InlineIff(node)) {
        const auto& call = static_cast<ELang_FunctionCall&>(node);
        const bool series = call.Word() && call.Word()->IsSeriesFunction() && !call.Indices() && !call.Displacement();
        Emit(series ? kSeriesCall : kCall, &node);
        return;
      }
      // IFF(condition, a, b): the call's own evaluation when its word is
      // another; else the condition, then one of the two.
      const auto& args = static_cast<ELang_FunctionCall&>(node).Args();
      const int guard = Jump(kIff);
      m_steps[static_cast<std::size_t>(guard)].node = &node;
      // kJumpIfFalse pops the condition before either branch pushes, so the three arguments share
      // one depth and one value is left whichever branch runs.
      Bool(*args[0], depth);
      const int toElse = Jump(kJumpIfFalse);
      Number(*args[1], depth);
      const int toEnd = Jump(kJump);
      Here(toElse);
      Number(*args[2], depth);
      Here(toEnd);
      Here(guard);
      return;
    }
    case ELang_Expression::EL_ShapeBinaryOp: {
      auto& op = static_cast<ELang_BinaryOp&>(node);
      // The subtraction below relies on the four arithmetic operators being numbered in the order
      // of kAdd to kDivide. Others, such as comparisons, become a kNumber step of the node itself.
      if (op.Op() < EL_OpAdd || op.Op() > EL_OpDivide) break;
      Operator(op.Op() - EL_OpAdd, *op.Left(), *op.Right(), depth);
      return;
    }
    default:
      // Unary minus (the class itself: a node standing for another answers
      // the other's type id).
      if (typeid(node) == typeid(ELang_Points) && static_cast<ELang_Points&>(node).Kind() == 0) {
        Number(*static_cast<ELang_Points&>(node).Operand(), depth);
        Emit(kNegate);
        return;
      }
      break;
  }
  Emit(kNumber, &node);
}

void EL_Program::Bool(ELang_Expression& node, int depth) {
  if (depth >= kDepth || ++m_nodes > kMaxNodes) {
    m_tooDeep = true;
    return;
  }
  if (node.Shape() == ELang_Expression::EL_ShapeBinaryOp) {
    auto& op = static_cast<ELang_BinaryOp&>(node);
    switch (op.Op()) {
      // kLess - kAdd is 4, so a literal on the right gives kAddConst + 4, which is kLessConst.
      case EL_OpLess: Operator(kLess - kAdd, *op.Left(), *op.Right(), depth); return;
      case EL_OpLessEqual: Operator(kLessEqual - kAdd, *op.Left(), *op.Right(), depth); return;
      case EL_OpGreaterEqual: Operator(kGreaterEqual - kAdd, *op.Left(), *op.Right(), depth); return;
      case EL_OpGreater: Operator(kGreater - kAdd, *op.Left(), *op.Right(), depth); return;
      case EL_OpEqual:
      case EL_OpNotEqual: {
        // The operands' types choose the comparison when it runs: other
        // than numbers, the node compares them itself.
        const int guard = Jump(kEquality);
        m_steps[static_cast<std::size_t>(guard)].node = &node;
        Operator((op.Op() == EL_OpEqual ? kEqual : kNotEqual) - kAdd, *op.Left(), *op.Right(), depth);
        Here(guard);
        return;
      }
      case EL_OpOr:
      case EL_OpAnd: {
        Bool(*op.Left(), depth);
        // A left value that decides the result is kept as the answer and the right side is
        // skipped; otherwise it is popped first, so both sides use the same depth.
        const int skip = Jump(op.Op() == EL_OpOr ? kOrElse : kAndThen);
        Bool(*op.Right(), depth);
        Here(skip);
        return;
      }
      default: break;
    }
  } else if (typeid(node) == typeid(ELang_BoolLiteral)) {
    EmitValue(kConst, static_cast<ELang_BoolLiteral&>(node).Value() ? 1.0 : 0.0);
    return;
  }
  Emit(kBool, &node);
}

// Labels jump straight to the next step's label, so there is no central loop and kEnd is what
// stops the run. barsAgo is a local copy that kRunningBegin may change for a stretch of steps.
double EL_Program::Run(EL_RunState& state, int barsAgo) const {
  // Indexed by Code.
  static void* const kLabels[kCodes] = {
      &&Const, &&Name, &&Call, &&SeriesCall, &&Number, &&Bool,
      &&Add, &&Subtract, &&Multiply, &&Divide, &&Less, &&LessEqual, &&GreaterEqual, &&Greater, &&Equal, &&NotEqual,
      &&AddConst, &&SubtractConst, &&MultiplyConst, &&DivideConst, &&LessConst, &&LessEqualConst,
      &&GreaterEqualConst, &&GreaterConst, &&EqualConst, &&NotEqualConst,
      &&AddName, &&SubtractName, &&MultiplyName, &&DivideName, &&LessName, &&LessEqualName, &&GreaterEqualName,
      &&GreaterName, &&EqualName, &&NotEqualName,
      &&Negate, &&Equality, &&Iff, &&JumpIfFalse, &&Jump, &&OrElse, &&AndThen,
      &&SeriesBegin, &&SeriesEnd, &&RunningBegin, &&RunningMid, &&RunningEnd, &&Execute, &&Assign, &&Store, &&End};
  // The slots below the accumulator; the first push stores the unused
  // accumulator's start value.
  double stack[kDepth + 2];
  double* below = stack;
  double top = 0;
  // kAssign's target for kStore.
  double* number = nullptr;
  ELang_NumericSeries* series = nullptr;
  const Step* const steps = m_steps.data();
  const Step* step = steps;
  auto name = [&](ELang_Expression* node) {
    auto& ref = static_cast<ELang_NameRef&>(*node);
    double value;
    return ref.ReadUnshiftedNumber(value) ? value : ref.ELang_NameRef::GetNumber(state, barsAgo, nullptr);
  };
#define EL_NEXT goto* kLabels[(++step)->code]
#define EL_JUMP                        \
  do {                                 \
    step = steps + step->target;       \
    goto* kLabels[step->code];         \
  } while (false)
// A leaf must push before it sets top, or the value it covers would be lost.
#define EL_PUSH (*++below = top)
  goto* kLabels[step->code];

Const:
  EL_PUSH;
  top = step->value;
  EL_NEXT;
Name:
  EL_PUSH;
  top = name(step->node);
  EL_NEXT;
Call: {
  EL_PUSH;
  auto& call = static_cast<ELang_FunctionCall&>(*step->node);
  double value;
  top = call.ReadBarPrice(state, barsAgo, value) ? value : call.ELang_FunctionCall::GetNumber(state, barsAgo, nullptr);
  EL_NEXT;
}
SeriesCall: {
  EL_PUSH;
  // ELang_FunctionCall::GetNumber's common call (a series word reads no
  // bar price), without its checks' call and the word's table.
  auto& call = static_cast<ELang_FunctionCall&>(*step->node);
  EL_Word* word = call.Word();
  top = word && word->IsSeriesFunction() && !state.m_hook
            ? static_cast<EL_SeriesFunction*>(word)->EL_SeriesFunction::GetNumber(state, barsAgo, nullptr)
            : call.ELang_FunctionCall::GetNumber(state, barsAgo, nullptr);
  EL_NEXT;
}
Number:
  EL_PUSH;
  top = EL_FastNumber(*step->node, state, barsAgo, nullptr);
  EL_NEXT;
Bool:
  EL_PUSH;
  top = EL_FastBool(*step->node, state, barsAgo, nullptr) ? 1.0 : 0.0;
  EL_NEXT;

// The pop argument yields the left operand. For 10 - 4 in the plain form, 10 lies on the stack and
// 4 in top, so the result is 6 and the slot is freed; the Const and Name forms take left from top
// and leave the stack alone.
#define EL_OPERATORS(suffix, right, pop)           \
  Add##suffix : top = EL_Add(pop, right);         \
  EL_NEXT;                                         \
  Subtract##suffix : top = pop - right;            \
  EL_NEXT;                                         \
  Multiply##suffix : top = EL_Multiply(pop, right); \
  EL_NEXT;                                         \
  Divide##suffix : top = pop / right;              \
  EL_NEXT;                                         \
  Less##suffix : top = pop < right ? 1.0 : 0.0;    \
  EL_NEXT;                                         \
  LessEqual##suffix : top = pop <= right ? 1.0 : 0.0; \
  EL_NEXT;                                         \
  GreaterEqual##suffix : top = pop >= right ? 1.0 : 0.0; \
  EL_NEXT;                                         \
  Greater##suffix : top = pop > right ? 1.0 : 0.0; \
  EL_NEXT;                                         \
  Equal##suffix : top = pop == right ? 1.0 : 0.0;  \
  EL_NEXT;                                         \
  NotEqual##suffix : top = pop == right ? 0.0 : 1.0; \
  EL_NEXT;

  // The left operand is the one below the accumulator, popped.
  EL_OPERATORS(, top, *below--)
  EL_OPERATORS(Const, step->value, top)
  EL_OPERATORS(Name, name(step->node), top)
#undef EL_OPERATORS

Negate:
  top = -top;
  EL_NEXT;
Equality: {
  auto& op = static_cast<ELang_BinaryOp&>(*step->node);
  // Beside a number literal, a plain number known as such compares as a
  // number (ComparedType's answer without the call).
  if (op.Right()->Shape() == ELang_Expression::EL_ShapeNumber &&
      op.Left()->Shape() == ELang_Expression::EL_ShapeNameRef &&
      static_cast<ELang_NameRef*>(op.Left())->KnownNumber())
    EL_NEXT;
  // True/false and text operands are compared by the node, whose answer is pushed before the
  // numeric steps are jumped over; other types go on to those steps.
  const int type = op.ComparedType();
  if (type != EL_TypeBool && type != EL_TypeText) EL_NEXT;
  EL_PUSH;
  top = op.ELang_BinaryOp::GetBool(state, barsAgo, nullptr) ? 1.0 : 0.0;
  EL_JUMP;
}
Iff: {
  auto& call = static_cast<ELang_FunctionCall&>(*step->node);
  EL_Word* word = call.Word();
  // The inline steps stand for the call while it is bound to IFF with its own first argument; with
  // a hook attached the call evaluates itself.
  if (word && word->IsIff() && !state.m_hook &&
      static_cast<EL_BuiltinFunction*>(word)->Arg(0) == call.Args()[0].get())
    EL_NEXT;
  EL_PUSH;
  top = call.ELang_FunctionCall::GetNumber(state, barsAgo, nullptr);
  EL_JUMP;
}
JumpIfFalse: {
  // Read before the pop overwrites top. Popping ahead of the choice leaves both paths with the
  // same stack.
  const bool condition = top != 0;
  top = *below--;
  if (condition) EL_NEXT;
  EL_JUMP;
}
Jump:
  EL_JUMP;
OrElse:
  if (top != 0) EL_JUMP;
  top = *below--;
  EL_NEXT;
AndThen:
  if (top == 0) EL_JUMP;
  top = *below--;
  EL_NEXT;
SeriesBegin: {
  auto& call = static_cast<ELang_FunctionCall&>(*step->node);
  EL_Word* word = call.Word();
  EL_PUSH;
  // The common call as ELang_FunctionCall::GetNumber makes it, the bar the
  // next one the word keeps, its first argument this one.
  if (barsAgo == 0 && word && word->InlineSeries() == 1 && !state.m_hook) {
    auto* function = static_cast<EL_ExponentialAverage*>(word);
    const int bar = state.CurrentBar();
    if (function->Arg(0) == call.Args()[0].get() && function->BeginInline(bar)) {
      // The bar travels on the stack as a double, which holds an int exactly; the argument's first
      // push moves it below and kSeriesEnd takes it back. Nested calls thus keep their own bars.
      top = bar;
      EL_NEXT;
    }
  }
  top = call.ELang_FunctionCall::GetNumber(state, barsAgo, nullptr);
  EL_JUMP;
}
SeriesEnd: {
  const double first = top;
  const int bar = static_cast<int>(*below--);
  auto* function = static_cast<EL_ExponentialAverage*>(static_cast<ELang_FunctionCall&>(*step->node).Word());
  top = function->FinishInline(state, bar, first);
  EL_NEXT;
}
RunningBegin: {
  auto& call = static_cast<ELang_FunctionCall&>(*step->node);
  EL_Word* word = call.Word();
  EL_PUSH;
  // Inlining starts from barsAgo 0 because kRunningMid sets it back to 0, not to a saved value. A
  // nested inline call that meets a shifted barsAgo in the first pass evaluates itself instead.
  if (barsAgo == 0 && word && word->InlineSeries() == 2 && !state.m_hook) {
    auto* function = static_cast<EL_RunningSum*>(word);
    const int bar = state.CurrentBar();
    if (function->Arg(0) == call.Args()[0].get() && function->BeginInline(state, bar, barsAgo)) {
      top = bar;
      EL_NEXT;
    }
  }
  top = call.ELang_FunctionCall::GetNumber(state, barsAgo, nullptr);
  EL_JUMP;
}
RunningMid:
  barsAgo = 0;
  EL_NEXT;
RunningEnd: {
  const double a = top;
  const double d = *below--;
  const int bar = static_cast<int>(*below--);
  auto* function = static_cast<EL_RunningSum*>(static_cast<ELang_FunctionCall&>(*step->node).Word());
  top = function->FinishInline(state, bar, d, a);
  EL_NEXT;
}
Execute:
  step->statement->Execute(state);
  EL_NEXT;
Assign: {
  auto& assignment = static_cast<ELang_Assignment&>(*step->statement);
  if (assignment.Target()->StoreTarget(number, series)) EL_NEXT;
  assignment.Execute(state);
  EL_JUMP;
}
Store:
  // Tested first, so StoreTarget must leave number null when it hands over a series: the pointer
  // survives from one assignment to the next within a run.
  if (number) {
    *number = top;
  } else {
    // Given a copy: the accumulator's address taken would keep it out of
    // a register.
    const double value = top;
    series->Ring().Set(state.CurrentBar(), value);
  }
  // Restores the accumulator to what it was before the statement, so assignments leave nothing on
  // the stack.
  top = *below--;
  EL_NEXT;
End:
  // For an expression this is its value; for statements it is the start value 0, which Execute
  // ignores.
  return top;
#undef EL_NEXT
#undef EL_JUMP
#undef EL_PUSH
}

}  // namespace script
