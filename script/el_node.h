#pragma once
// The bases of the syntax tree: every node, every expression, and the tree
// dump the script debugger shows.
//
// A node owns the nodes it holds. Node type ids (1..40) are one numbering
// for memory and for compiled files. Evaluation of operators, calls and
// statements belongs to the evaluator, which overrides Execute and the
// getters; what is here is what the parser, the readers and the debugger
// need: equality, cloning, source text, labels and the dump.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/el_node_arena.h"
#include "script/el_run_state.h"

namespace script {

class ELang_Script;
class ELang_NameRef;
class ELang_Node;

// Node type ids of the tree and of compiled files.
enum EL_NodeType : int {
  EL_NodeAssignment = 1,
  EL_NodeBinaryOp = 2,
  EL_NodePoints = 3,
  EL_NodeBoolLiteral = 4,
  EL_NodeIfThenElse = 5,
  EL_NodeForTo = 6,
  EL_NodeScript = 7,
  EL_NodeFunctionCall = 8,
  EL_NodeNumericLiteral = 9,
  EL_NodeBlock = 10,
  EL_NodeStringLiteral = 11,
  EL_NodeNameRef = 12,
  EL_NodeShiftedExpression = 13,
  EL_NodeParamType = 14,
  EL_NodeWhile = 15,
  EL_NodeArgument = 16,
  EL_NodeNumericVar = 17,
  EL_NodeStringVar = 18,
  EL_NodeBoolVar = 19,
  EL_NodeNumericSeries = 20,
  EL_NodeBoolSeries = 22,
  EL_NodeNumericArray = 23,
  EL_NodeStringArray = 24,
  EL_NodeBoolArray = 25,
  EL_NodeNumericSeriesArray = 26,
  EL_NodeForDownTo = 29,
  EL_NodeBuy = 30,
  EL_NodeSell = 31,
  EL_NodeExitLong = 32,
  EL_NodeExitShort = 33,
  EL_NodeThisBarOnClose = 34,
  EL_NodeNextBarAtMarket = 35,
  EL_NodePriceOrder = 36,
  EL_NodeOrLower = 37,
  EL_NodeOrHigher = 38,
  EL_NodeQuantity = 39,
  EL_NodeDataStreamCall = 40,
};

// Result types of expressions and variables.
enum EL_ResultType : int { EL_TypeUnknown = 0, EL_TypeNumber = 1, EL_TypeBool = 2, EL_TypeText = 3 };

// The debugger's listing of a tree: one line per statement with its indent
// level, and the line each statement node is shown on.
struct EL_TreeDump {
  std::vector<std::string> lines;
  std::vector<int> levels;
  std::map<const ELang_Node*, int> lineOfNode;

  // Appends a non-empty text; maps the node (when given) to the last line,
  // so a node added with an empty text points at the line before.
  void AddLine(const ELang_Node* node, const std::string& text, int level);
};
using DebugListing = EL_TreeDump;

class ELang_Node {
 public:
  // Nodes made during a parse share the parse's arena (el_node_arena.h).
  static void* operator new(std::size_t size) { return EL_AllocateNode(size); }
  static void operator delete(void* node) noexcept { EL_FreeNode(node); }

  virtual ~ELang_Node() = default;
  virtual int TypeId() const = 0;
  // Structural equality: same node type and equal children.
  virtual bool IsEqual(const ELang_Node* other) const = 0;
  // A hash of what IsEqual compares: equal nodes hash alike, unequal ones
  // mostly not. By default the node type alone, which every node type whose
  // equality looks further may refine.
  virtual std::size_t Hash() const { return static_cast<std::size_t>(TypeId()); }
  // A deep copy whose name references and calls belong to `target`.
  virtual std::unique_ptr<ELang_Node> Clone(ELang_Script* target) const = 0;
  virtual std::string ToSource() const = 0;
  // The debugger's listing; by default one line with the label.
  virtual void Dump(EL_TreeDump& tree, int level) const;
  // The short heading of a statement; by default the source text.
  virtual std::string Label() const { return ToSource(); }
  // Statements run here; by default the node only reports itself.
  virtual void Execute(EL_RunState& state) { state.OnNode(this); }
};

using EL_NodePtr = std::unique_ptr<ELang_Node>;

class ELang_Expression : public ELang_Node {
 public:
  virtual int ResultType() const = 0;
  // The getters answer only the result type of the expression; the others
  // throw "Wrong Exp Type". `indices` may be null.
  virtual double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices);
  virtual std::string GetString(EL_RunState& state, int barsAgo, EL_IndexList* indices);
  virtual bool GetBool(EL_RunState& state, int barsAgo, EL_IndexList* indices);
  // The numbers `barsAgo`, `barsAgo + 1`, ... `barsAgo + count - 1` bars ago
  // into `out`, as that many GetNumber calls (no indices) in that order give
  // them, and failing as the first failing one would. By default the calls
  // are made; a price reads its bars at once.
  virtual void GetNumbers(EL_RunState& state, int barsAgo, int count, double* out);
  // A price of the chart's bars read as it stands (no indices, no debugger
  // attached): reading it has no effect but its values, so those of bars
  // after the current one (negative bars ago) may be read ahead of them.
  virtual bool ReadsOnlyBars(const EL_RunState& state) const { return false; }
  // Earlier values of the expression will be read: a variable reference makes
  // its variable a series, a literal does nothing.
  virtual void NeedHistory() {}
  void EnableHistory() { NeedHistory(); }
  // The dimension sizes when the expression denotes an array, else null.
  virtual const std::vector<int>* ArrayDims() const { return nullptr; }
  // Literals and name references: their value can be shown as it is.
  virtual bool IsPlainValue() const { return false; }
  // The name reference an assignment through a function input reaches: the
  // reference itself, or what a bound argument stands for; else null.
  virtual ELang_NameRef* AssignableRef() { return nullptr; }

  // The class of the node for the evaluator's inline reads of the commonest
  // operands (el_fast_eval.h), set by the class itself: a node standing for
  // another (or a derived class with reads of its own) stays EL_ShapeOther.
  enum EL_Shape : unsigned char { EL_ShapeOther = 0, EL_ShapeNumber, EL_ShapeNameRef, EL_ShapeCall, EL_ShapeBinaryOp };
  EL_Shape Shape() const { return m_shape; }

 protected:
  EL_Shape m_shape = EL_ShapeOther;
};

using EL_ExprPtr = std::unique_ptr<ELang_Expression>;

// Null-safe helpers for the node classes.
bool EL_NodesEqual(const ELang_Node* a, const ELang_Node* b);
std::size_t EL_NodeHash(const ELang_Node* node);
// `seed` and `value` mixed into one hash (the order of mixing counts).
inline std::size_t EL_HashMix(std::size_t seed, std::size_t value) {
  std::uint64_t x = seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
  // The finaliser of splitmix64: small or similar inputs (literals 1, 2, 3,
  // names that differ in one letter) spread over the whole width.
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return static_cast<std::size_t>(x ^ (x >> 31));
}
std::string EL_SourceOf(const ELang_Node* node);
template <typename T>
std::unique_ptr<T> EL_CloneAs(const T* node, ELang_Script* target) {
  if (!node) return nullptr;
  return std::unique_ptr<T>(static_cast<T*>(node->Clone(target).release()));
}

[[noreturn]] void EL_ThrowWrongType();

// A number as a numeric literal's source text: a whole number without a
// fraction, anything else as "%g".
std::string EL_NumberSourceText(double value);

}  // namespace script
