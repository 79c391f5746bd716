#pragma once
// The expression and statement nodes of the syntax tree (type ids 1..15,
// 29 and 40; the order nodes 30..39 are in el_orders.h, the variables 16..26
// in el_variables.h, the root 7 in el_script.h).
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "script/el_array_storage.h"
#include "script/el_node.h"
#include "script/el_program.h"

namespace script {

class ELang_Variable;
class ELang_NumericVar;
class ELang_NumericSeries;

class ELang_NumericLiteral : public ELang_Expression {
 public:
  explicit ELang_NumericLiteral(double value) : m_value(value) { m_shape = EL_ShapeNumber; }
  int TypeId() const override { return EL_NodeNumericLiteral; }
  bool IsEqual(const ELang_Node* other) const override;
  std::size_t Hash() const override;
  EL_NodePtr Clone(ELang_Script*) const override;
  std::string ToSource() const override { return EL_NumberSourceText(m_value); }
  int ResultType() const override { return EL_TypeNumber; }
  double GetNumber(EL_RunState&, int, EL_IndexList*) override { return m_value; }
  bool IsPlainValue() const override { return true; }
  double Value() const { return m_value; }

 private:
  friend class ELang_BinaryOp;
  double m_value;
};

class ELang_BoolLiteral : public ELang_Expression {
 public:
  explicit ELang_BoolLiteral(bool value) : m_value(value) {}
  int TypeId() const override { return EL_NodeBoolLiteral; }
  bool IsEqual(const ELang_Node* other) const override;
  std::size_t Hash() const override;
  EL_NodePtr Clone(ELang_Script*) const override;
  std::string ToSource() const override { return m_value ? "True" : "False"; }
  int ResultType() const override { return EL_TypeBool; }
  bool GetBool(EL_RunState&, int, EL_IndexList*) override { return m_value; }
  double GetNumber(EL_RunState&, int, EL_IndexList*) override { return m_value ? 1.0 : 0.0; }
  bool IsPlainValue() const override { return true; }
  bool Value() const { return m_value; }

 private:
  bool m_value;
};

class ELang_StringLiteral : public ELang_Expression {
 public:
  explicit ELang_StringLiteral(std::string text) : m_text(std::move(text)) {}
  int TypeId() const override { return EL_NodeStringLiteral; }
  bool IsEqual(const ELang_Node* other) const override;
  std::size_t Hash() const override;
  EL_NodePtr Clone(ELang_Script*) const override;
  // Between double quotes, not escaped: the language has no escape.
  std::string ToSource() const override { return "\"" + m_text + "\""; }
  int ResultType() const override { return EL_TypeText; }
  std::string GetString(EL_RunState&, int, EL_IndexList*) override { return m_text; }
  bool IsPlainValue() const override { return true; }
  const std::string& Text() const { return m_text; }

 private:
  std::string m_text;
};

// Operator codes of ELang_BinaryOp.
enum EL_BinaryOpCode : int {
  EL_OpAdd = 0, EL_OpSubtract, EL_OpMultiply, EL_OpDivide, EL_OpLess, EL_OpLessEqual,
  EL_OpEqual, EL_OpNotEqual, EL_OpGreaterEqual, EL_OpGreater, EL_OpOr, EL_OpAnd,
};

class ELang_BinaryOp : public ELang_Expression {
 public:
  ELang_BinaryOp(int op, EL_ExprPtr left, EL_ExprPtr right)
      : m_op(op), m_left(std::move(left)), m_right(std::move(right)) {
    m_shape = EL_ShapeBinaryOp;
    m_leftConstant = ConstantOf(m_left.get());
    m_rightConstant = ConstantOf(m_right.get());
  }
  int TypeId() const override { return EL_NodeBinaryOp; }
  bool IsEqual(const ELang_Node* other) const override;
  std::size_t Hash() const override;
  EL_NodePtr Clone(ELang_Script* target) const override;
  std::string ToSource() const override;
  // The common type of "+"; 1 for the other arithmetic; 2 for comparisons
  // and logic.
  int ResultType() const override;
  double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  std::string GetString(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  bool GetBool(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  void NeedHistory() override;
  int Op() const { return m_op; }
  // The type "=" and "<>" compare their operands as (0 and 1 as numbers);
  // throws "Types Mismatch" as the comparison does.
  int ComparedType() const;
  ELang_Expression* Left() const { return m_left.get(); }
  ELang_Expression* Right() const { return m_right.get(); }

 private:
  // "=" and "<>", whose operands' types choose the comparison.
  [[gnu::noinline]] bool Equality(EL_RunState& state, int barsAgo, EL_IndexList* indices);
  // Numeric literal operands are read without a call (the class itself: a
  // node standing for another answers the other's type id).
  static const double* ConstantOf(const ELang_Expression* e) {
    return e && typeid(*e) == typeid(ELang_NumericLiteral) ? &static_cast<const ELang_NumericLiteral*>(e)->m_value
                                                           : nullptr;
  }
  // The operands' numbers (el_eval.cpp: literals, plain numbers and prices
  // read inline).
  [[gnu::always_inline]] inline double LeftNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices);
  [[gnu::always_inline]] inline double RightNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices);

  int m_op;
  EL_ExprPtr m_left, m_right;
  const double* m_leftConstant = nullptr;
  const double* m_rightConstant = nullptr;
};

// Unary minus (kind 0) and the POINTS postfix (kind 1).
class ELang_Points : public ELang_Expression {
 public:
  ELang_Points(int kind, EL_ExprPtr operand) : m_kind(kind), m_operand(std::move(operand)) {}
  int TypeId() const override { return EL_NodePoints; }
  bool IsEqual(const ELang_Node* other) const override;
  std::size_t Hash() const override;
  EL_NodePtr Clone(ELang_Script* target) const override;
  std::string ToSource() const override;
  int ResultType() const override;
  double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  void NeedHistory() override { m_operand->NeedHistory(); }
  int Kind() const { return m_kind; }
  ELang_Expression* Operand() const { return m_operand.get(); }

 private:
  int m_kind;
  EL_ExprPtr m_operand;
};

// An expression read some bars ago that is no plain name or call: the shift
// replaces the bars-ago value asked for, it does not add to it.
class ELang_ShiftedExpression : public ELang_Expression {
 public:
  // `needHistory` false leaves the operand's variables as they are (a
  // debugger watch must not change the script it looks at).
  ELang_ShiftedExpression(EL_ExprPtr shift, EL_ExprPtr operand, bool needHistory = true);
  int TypeId() const override { return EL_NodeShiftedExpression; }
  bool IsEqual(const ELang_Node* other) const override;
  std::size_t Hash() const override;
  EL_NodePtr Clone(ELang_Script* target) const override;
  std::string ToSource() const override { return "?ELang_ShiftedExpression?"; }
  int ResultType() const override { return m_operand->ResultType(); }
  double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  std::string GetString(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  bool GetBool(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  void NeedHistory() override { m_operand->NeedHistory(); }
  ELang_Expression* ShiftExpression() const { return m_shift.get(); }
  ELang_Expression* Operand() const { return m_operand.get(); }

 private:
  int Shift(EL_RunState& state, int barsAgo);
  EL_ExprPtr m_shift, m_operand;
};

// The declared kind (1..15) of a function input until a call binds it.
class ELang_ParamType : public ELang_Expression {
 public:
  explicit ELang_ParamType(int code) : m_code(code) {}
  int TypeId() const override { return EL_NodeParamType; }
  bool IsEqual(const ELang_Node* other) const override;
  std::size_t Hash() const override;
  EL_NodePtr Clone(ELang_Script*) const override;
  std::string ToSource() const override;
  int ResultType() const override;
  void NeedHistory() override;  // throws: a kind is no value
  int Code() const { return m_code; }
  bool IsSeriesKind() const { return m_code == 2 || m_code == 6 || m_code == 9; }
  bool IsArrayKind() const { return m_code >= 10 && m_code <= 15; }
  bool IsArrayRef() const { return m_code >= 13 && m_code <= 15; }

 private:
  int m_code;
};

// A bars-ago displacement that is a number literal: true, with the whole
// number of bars it stands for in `shift` (0 otherwise).
bool EL_ConstantShift(const ELang_Expression* displacement, int& shift);

// A declared name: a variable, array or input of the owner script, with
// optional indices and bars-ago displacement.
class ELang_NameRef : public ELang_Expression {
 public:
  ELang_NameRef(ELang_Script* owner, std::string_view name) : m_owner(owner), m_name(name) { m_shape = EL_ShapeNameRef; }
  int TypeId() const override { return EL_NodeNameRef; }
  bool IsEqual(const ELang_Node* other) const override;
  std::size_t Hash() const override;
  EL_NodePtr Clone(ELang_Script* target) const override;
  std::string ToSource() const override;
  int ResultType() const override;
  double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  std::string GetString(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  bool GetBool(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  void NeedHistory() override;
  const std::vector<int>* ArrayDims() const override;
  bool IsPlainValue() const override { return true; }
  ELang_NameRef* AssignableRef() override { return this; }

  // The variable, found in the owner script on first use and kept; null
  // without an owner. Throws "Var Undefined" for an unknown name.
  ELang_Variable* Variable() const;
  // Stores a value through the variable at the current bar, at `indices`
  // when given (an assignment through an array input), else at its own.
  void Assign(EL_RunState& state, ELang_Expression& value, EL_IndexList* indices = nullptr);
  // Assign of `value` whose compiled form is `program`.
  void Assign(EL_RunState& state, ELang_Expression& value, const EL_Program& program);
  // Takes the expressions of `list` when this reference has none yet.
  bool TakeIndexList(std::unique_ptr<EL_IndexList>& list);
  void SetDisplacement(EL_ExprPtr barsAgo) {
    m_displacement = std::move(barsAgo);
    m_constantShift = EL_ConstantShift(m_displacement.get(), m_shift);
  }

  const EL_Identifier& Name() const { return m_name; }
  ELang_Script* Owner() const { return m_owner; }
  EL_IndexList* Indices() const { return m_indices.get(); }
  ELang_Expression* Displacement() const { return m_displacement.get(); }

  // GetNumber's plain-number read without the call: false when the read is
  // another (el_fast_eval.h).
  inline bool ReadPlainNumber(double& out) const;
  inline bool ReadUnshiftedNumber(double& out) const;
  // ResultType's answer for a kept plain number without the call: false
  // when it must be asked.
  inline bool KnownNumber() const;
  // Where Assign's quick stores put a value: the plain number's value or
  // the numeric series; false when Assign takes its general path.
  inline bool StoreTarget(double*& number, ELang_NumericSeries*& series) const;

 private:
  // The general forms, apart so that the plain number's path stays short.
  [[gnu::noinline]] double ReadNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices);
  [[gnu::noinline]] void AssignSlow(EL_RunState& state, ELang_Expression& value, EL_IndexList* indices);
  ELang_Variable& Bound() const;
  EL_IndexList* IndicesFor(EL_RunState& state, EL_IndexList* given);
  int Offset(EL_RunState& state, int barsAgo);

  ELang_Script* m_owner;
  EL_Identifier m_name;
  EL_ExprPtr m_displacement;
  std::unique_ptr<EL_IndexList> m_indices;
  mutable ELang_Variable* m_variable = nullptr;
  // The variable again when it is a plain number, read and written without
  // a call.
  mutable ELang_NumericVar* m_number = nullptr;
  // The variable again when it is a plain numeric series, read and written
  // at a bar without the variable's calls.
  mutable ELang_NumericSeries* m_series = nullptr;
  mutable unsigned m_generation = 0;  // of the owner's declarations when found
  bool m_constantShift = false;  // the displacement is a literal of m_shift bars
  int m_shift = 0;
};

// A call of a word (built-in, user function, PRINT, "%FORMAT%", ...). The
// owner script lists it for binding; the word is bound at run time.
class ELang_FunctionCall : public ELang_Expression {
 public:
  explicit ELang_FunctionCall(std::string_view name) : m_name(name) { m_shape = EL_ShapeCall; }
  ~ELang_FunctionCall() override;
  int TypeId() const override { return EL_NodeFunctionCall; }
  bool IsEqual(const ELang_Node* other) const override;
  std::size_t Hash() const override;
  EL_NodePtr Clone(ELang_Script* target) const override;
  std::string ToSource() const override;
  int ResultType() const override { return m_word ? m_word->ResultType() : EL_TypeUnknown; }
  // Remembered for the word bound later (calls bind at the first bar).
  void NeedHistory() override {
    m_needsHistory = true;
    if (m_word) m_word->EnableHistory();
  }
  bool NeedsHistory() const { return m_needsHistory || m_displacement; }
  double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  std::string GetString(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  bool GetBool(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  void GetNumbers(EL_RunState& state, int barsAgo, int count, double* out) override;
  bool ReadsOnlyBars(const EL_RunState& state) const override {
    return m_word && !m_indices && (!m_displacement || m_constantShift) && !state.m_hook && m_word->ReadsOnlyBars();
  }
  // As a statement: evaluated by its result type, the value dropped.
  void Execute(EL_RunState& state) override;

  void AddArg(EL_ExprPtr arg) {
    m_args.push_back(std::move(arg));
    m_argumentsHashed = false;
  }
  void SetDisplacement(EL_ExprPtr barsAgo) {
    m_displacement = std::move(barsAgo);
    m_constantShift = EL_ConstantShift(m_displacement.get(), m_shift);
    UpdateBarPrice();
  }
  void SetIndexList(std::unique_ptr<EL_IndexList> list) {
    m_indices = std::move(list);
    UpdateBarPrice();
  }
  // Called by the owner script when it registers or forgets the call.
  void SetOwner(ELang_Script* owner) { m_owner = owner; }
  // Binds the word; `owned` makes the call delete it.
  void BindWord(EL_Word* word, bool owned);

  const EL_Identifier& Name() const { return m_name; }
  ELang_Script* Owner() const { return m_owner; }
  const std::vector<EL_ExprPtr>& Args() const { return m_args; }
  // A hash of the name and the arguments, what equal calls that share one
  // word have alike (Hash adds the displacement and the indices). Made once:
  // a call nested in another's arguments is hashed as a part of it without
  // walking its own arguments again.
  std::size_t ArgumentsHash() const;
  ELang_Expression* Displacement() const { return m_displacement.get(); }
  EL_IndexList* Indices() const { return m_indices.get(); }
  EL_Word* Word() const { return m_word; }
  // GetNumber's read of a price word straight from the chart's records:
  // false when the read is another (el_fast_eval.h).
  inline bool ReadBarPrice(const EL_RunState& state, int barsAgo, double& out) const;

 protected:
  // The call's offset for a caller's bars ago (its indices evaluated).
  int Offset(EL_RunState& state, int barsAgo);
  // Calls with indices, a displacement or a debugger attached.
  [[gnu::noinline]] double CallNumber(EL_RunState& state, int barsAgo);
  [[gnu::noinline]] bool CallBool(EL_RunState& state, int barsAgo);
  // Copies name, displacement, arguments and indices into `copy` and
  // registers it with `target`.
  void CloneInto(ELang_FunctionCall& copy, ELang_Script* target) const;
  bool SameCall(const ELang_FunctionCall& other) const;

 private:
  // m_barPrice after a change of the word, the indices or the displacement.
  void UpdateBarPrice();

  EL_Identifier m_name;
  EL_ExprPtr m_displacement;
  std::vector<EL_ExprPtr> m_args;
  std::unique_ptr<EL_IndexList> m_indices;
  ELang_Script* m_owner = nullptr;
  EL_Word* m_word = nullptr;
  bool m_ownsWord = false;
  bool m_needsHistory = false;
  bool m_constantShift = false;  // the displacement is a literal of m_shift bars
  int m_shift = 0;
  // The bound word's bar price (EL_Word::BarPrice) when the call is a
  // common one (no indices; no displacement, or a literal one), else -1.
  int m_barPrice = -1;
  mutable bool m_argumentsHashed = false;
  mutable std::size_t m_argumentsHash = 0;
};

// A call evaluated on another data stream (DATA2..DATA50).
class ELang_DataStreamCall : public ELang_FunctionCall {
 public:
  // Its reads switch streams: no inline read of the base's.
  ELang_DataStreamCall(std::string_view name, int stream) : ELang_FunctionCall(name), m_stream(stream) {
    m_shape = EL_ShapeOther;
  }
  int TypeId() const override { return EL_NodeDataStreamCall; }
  bool IsEqual(const ELang_Node* other) const override;
  std::size_t Hash() const override;
  double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  std::string GetString(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  bool GetBool(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;

  EL_NodePtr Clone(ELang_Script* target) const override;
  int Stream() const { return m_stream; }

 private:
  int m_stream;
};

// ---- statements

class ELang_Assignment : public ELang_Node {
 public:
  ELang_Assignment(std::unique_ptr<ELang_NameRef> target, EL_ExprPtr value)
      : m_target(std::move(target)), m_value(std::move(value)) {}
  int TypeId() const override { return EL_NodeAssignment; }
  bool IsEqual(const ELang_Node* other) const override;
  EL_NodePtr Clone(ELang_Script* target) const override;
  std::string ToSource() const override;
  void Execute(EL_RunState& state) override;
  ELang_NameRef* Target() const { return m_target.get(); }
  ELang_Expression* Value() const { return m_value.get(); }

 private:
  std::unique_ptr<ELang_NameRef> m_target;
  EL_ExprPtr m_value;
  // The value's compiled form, made at the first execution (null when the
  // value is a single operand).
  std::unique_ptr<EL_Program> m_program;
  bool m_compiled = false;
};

class ELang_Block : public ELang_Node {
 public:
  int TypeId() const override { return EL_NodeBlock; }
  bool IsEqual(const ELang_Node* other) const override;
  EL_NodePtr Clone(ELang_Script* target) const override;
  std::string ToSource() const override;
  void Dump(EL_TreeDump& tree, int level) const override;
  void Execute(EL_RunState& state) override;
  void Add(EL_NodePtr statement) {
    m_statements.push_back(std::move(statement));
    m_program.reset();
    m_compiled = false;
  }
  const std::vector<EL_NodePtr>& Statements() const { return m_statements; }

 private:
  std::vector<EL_NodePtr> m_statements;
  // The statements' compiled form, made at the first execution (null when
  // none of them compiles).
  std::unique_ptr<EL_Program> m_program;
  bool m_compiled = false;
};

class ELang_IfThenElse : public ELang_Node {
 public:
  ELang_IfThenElse(EL_ExprPtr condition, EL_NodePtr thenPart, EL_NodePtr elsePart)
      : m_condition(std::move(condition)), m_then(std::move(thenPart)), m_else(std::move(elsePart)) {}
  int TypeId() const override { return EL_NodeIfThenElse; }
  bool IsEqual(const ELang_Node* other) const override;
  EL_NodePtr Clone(ELang_Script* target) const override;
  std::string ToSource() const override;
  std::string Label() const override { return "IF " + m_condition->ToSource(); }
  void Execute(EL_RunState& state) override;

  void Dump(EL_TreeDump& tree, int level) const override;
  ELang_Expression* Condition() const { return m_condition.get(); }
  ELang_Node* Then() const { return m_then.get(); }
  ELang_Node* Else() const { return m_else.get(); }

 private:
  EL_ExprPtr m_condition;
  EL_NodePtr m_then, m_else;
  // The condition's compiled form, made at the first execution.
  std::unique_ptr<EL_Program> m_program;
  bool m_compiled = false;
};

class ELang_While : public ELang_Node {
 public:
  ELang_While(EL_ExprPtr condition, EL_NodePtr body)
      : m_condition(std::move(condition)), m_body(std::move(body)) {}
  int TypeId() const override { return EL_NodeWhile; }
  bool IsEqual(const ELang_Node* other) const override;
  EL_NodePtr Clone(ELang_Script* target) const override;
  std::string ToSource() const override;
  std::string Label() const override { return "WHILE " + m_condition->ToSource(); }
  void Execute(EL_RunState& state) override;

  void Dump(EL_TreeDump& tree, int level) const override;
  ELang_Expression* Condition() const { return m_condition.get(); }
  ELang_Node* Body() const { return m_body.get(); }

 private:
  EL_ExprPtr m_condition;
  EL_NodePtr m_body;
};

// FOR ... TO and FOR ... DOWNTO.
class ELang_ForLoop : public ELang_Node {
 public:
  ELang_ForLoop(std::unique_ptr<ELang_Assignment> start, EL_ExprPtr limit, EL_NodePtr body)
      : m_start(std::move(start)), m_limit(std::move(limit)), m_body(std::move(body)) {}
  bool IsEqual(const ELang_Node* other) const override;
  std::string ToSource() const override { return Label() + "\n" + EL_SourceOf(m_body.get()); }
  std::string Label() const override;
  void Dump(EL_TreeDump& tree, int level) const override;
  void Execute(EL_RunState& state) override;
  bool Down() const { return TypeId() == EL_NodeForDownTo; }
  ELang_Assignment* Start() const { return m_start.get(); }
  ELang_Expression* Limit() const { return m_limit.get(); }
  ELang_Node* Body() const { return m_body.get(); }

 protected:
  std::unique_ptr<ELang_Assignment> m_start;
  EL_ExprPtr m_limit;
  EL_NodePtr m_body;
};

class ELang_ForTo : public ELang_ForLoop {
 public:
  using ELang_ForLoop::ELang_ForLoop;
  int TypeId() const override { return EL_NodeForTo; }
  EL_NodePtr Clone(ELang_Script* target) const override;
};

class ELang_ForDownTo : public ELang_ForLoop {
 public:
  using ELang_ForLoop::ELang_ForLoop;
  int TypeId() const override { return EL_NodeForDownTo; }
  EL_NodePtr Clone(ELang_Script* target) const override;
};

}  // namespace script
