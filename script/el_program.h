#pragma once
// The compiled form of a numeric or true/false expression that is evaluated
// on every bar: its nodes in evaluation order as one flat list of steps over
// a stack of numbers, so that a bar's arithmetic, comparisons and IFF choices
// run in one loop instead of a call per node. A block of statements compiles
// the same way (assignments and IF ... THEN ... ELSE as steps, the bars of
// XAVERAGE and AVERAGEFC computed between their argument's steps), so that a
// bar's run is one pass.
//
// Made from the tree (which stays as it is, and stays the one stored) and
// holding pointers into it: a program lives no longer than its nodes. Every
// step gives exactly what its node's own evaluation gives, in the same order:
// operands are read as el_fast_eval.h reads them, and a step whose quick
// form does not apply at run time (an IFF bound to another word, an equality
// of texts, a debugger attached) evaluates its node through the tree.
#include <cstdint>
#include <memory>
#include <vector>

#include "script/el_node.h"

namespace script {

class EL_Program {
 public:
  // Null when the expression is a single operand (nothing to gain) or
  // nests too deep for the program's stack.
  static std::unique_ptr<EL_Program> CompileNumber(ELang_Expression& root);
  static std::unique_ptr<EL_Program> CompileBool(ELang_Expression& root);
  // A statement and those it holds, so that a bar's run is one pass: an
  // assignment of a number to a name without indices or displacement, a
  // block and IF ... THEN ... ELSE are compiled; any other statement (and
  // one whose expression is too long) runs through its node. Null when
  // nothing in it compiles. Each statement does what its node's Execute
  // does without a debugger attached, in the same order.
  static std::unique_ptr<EL_Program> CompileStatement(ELang_Node& root);

  // The root's GetNumber / GetBool at `barsAgo`, without indices.
  double Number(EL_RunState& state, int barsAgo) const { return Run(state, barsAgo); }
  bool Bool(EL_RunState& state, int barsAgo) const { return Run(state, barsAgo) != 0; }
  // The compiled statements, for a state without a debugger attached.
  void Execute(EL_RunState& state) const { (void)Run(state, 0); }

  // The deepest stack a program may use, and the most nodes it compiles
  // (a longer expression, whose compiling would recurse as deep as its
  // chain of operators, stays with the tree).
  static constexpr int kDepth = 30;
  static constexpr int kMaxNodes = 256;

  // The steps. The value on top of the stack is kept apart (the
  // accumulator); a leaf pushes the accumulator and becomes it.
  enum Code : std::uint8_t {
    kConst,         // a number (a true/false literal as 1 or 0)
    kName,          // a name reference without indices or displacement
    kCall,          // a call (a price read from the chart's records)
    kSeriesCall,    // a call of a series built-in, its GetNumber called directly
    kNumber,        // any other node's number
    kBool,          // any node's true/false as 1 or 0
    // The operators: top-but-one op top; then with a number literal, then
    // with a name reference as the right operand (the accumulator left).
    kAdd, kSubtract, kMultiply, kDivide, kLess, kLessEqual, kGreaterEqual, kGreater, kEqual, kNotEqual,
    kAddConst, kSubtractConst, kMultiplyConst, kDivideConst, kLessConst, kLessEqualConst, kGreaterEqualConst,
    kGreaterConst, kEqualConst, kNotEqualConst,
    kAddName, kSubtractName, kMultiplyName, kDivideName, kLessName, kLessEqualName, kGreaterEqualName,
    kGreaterName, kEqualName, kNotEqualName,
    kNegate,
    kEquality,      // "=" or "<>" whose operands' types are no numbers: the node's own, then jump
    kIff,           // an IFF call bound otherwise: the call's own, then jump
    kJumpIfFalse,   // pop the condition; jump when false
    kJump,
    kOrElse,        // true: keep it and jump; else pop
    kAndThen,       // false: keep it and jump; else pop
    // A series built-in's bar computed inline around its first argument:
    // the word's own call (then jump) unless the bar is the next one it
    // keeps; else the bar pushed, the argument's steps, then the word's
    // update of its bar with the argument's value.
    kSeriesBegin,
    kSeriesEnd,
    // The same for AVERAGEFC, whose bar reads the first argument twice: at
    // the bars ago of the value leaving the window, then at the bar.
    kRunningBegin,
    kRunningMid,
    kRunningEnd,
    // Statements.
    kExecute,       // a statement run through its node
    kAssign,        // the assignment's target taken for kStore, else the node's own (then jump)
    kStore,         // pop the value into kAssign's target
    kEnd,
    kCodes
  };

 private:
  static constexpr int kOperators = 10;  // kAdd .. kNotEqual
  struct Step {
    Code code;
    int target = 0;  // a jump's step
    union {
      double value;
      ELang_Expression* node;
      ELang_Node* statement;
    };
  };

  double Run(EL_RunState& state, int barsAgo) const;
  void Emit(Code code, ELang_Expression* node = nullptr);
  void EmitValue(Code code, double value);
  int Jump(Code code);  // the step's index, its target set later
  void Here(int jump) { m_steps[static_cast<std::size_t>(jump)].target = static_cast<int>(m_steps.size()); }
  void Number(ELang_Expression& node, int depth);
  void Bool(ELang_Expression& node, int depth);
  void Statement(ELang_Node& node);
  void EmitStatement(Code code, ELang_Node* node);
  // Operator `index` (0 .. kOperators - 1) of `left` and `right`, the right
  // operand folded into the step when it is a literal or a plain name.
  void Operator(int index, ELang_Expression& left, ELang_Expression& right, int depth);
  // The IFF calls compiled inline: no indices or bars-ago shift, three
  // arguments (whether the call is bound to the IFF word with these very
  // arguments is asked when it runs).
  static bool InlineIff(const ELang_Expression& node);
  // A name reference read by kName.
  static bool PlainName(const ELang_Expression& node);
  // The calls whose series built-in may compute its bar inline (whether the
  // call is bound to such a word with this first argument is asked when it
  // runs): no indices or bars-ago shift, a first argument.
  static bool InlineSeries(const ELang_Expression& node);

  std::vector<Step> m_steps;
  int m_nodes = 0;
  bool m_tooDeep = false;
};

}  // namespace script
