/*
 * Turns a syntax tree into a flat run of records and back. Writing walks the tree depth first: a
 * node gets its id, its children are written, then its own record with their ids, so the root's
 * record comes last. Reading goes the other way in two passes: the records are first parsed into a
 * map by id with references unresolved, then Builder starts at the last record and follows the ids
 * down, checking kinds, ranges and depth as it makes the nodes. The two halves share one field
 * order per node type, so a change to a record must be made in both.
 */
#include "script/el_node_stream.h"

#include <set>
#include <unordered_map>

#include "foundation/threads/stack_room.h"
#include "script/el_library_file.h"
#include "script/el_orders.h"
#include "script/el_script.h"

namespace script {

namespace {

// Being noreturn, it can end a value-returning function or a switch default without a return
// statement after it.
[[noreturn]] void Damaged() { throw EL_DeserializationError(); }

// ---- writing

uint32_t WriteVariable(EL_LibraryWriter& w, const ELang_Variable* v);

// The list format is signed while ids are unsigned. The reader casts back to uint32_t, so an id
// survives the trip: 3000000000 is stored as -1294967296 and read as 3000000000 again.
std::vector<int32_t> AsInts(const std::vector<uint32_t>& ids) { return {ids.begin(), ids.end()}; }

// A null list and an empty one give the same empty id list; Builder::Indices turns both back into
// a null list.
std::vector<uint32_t> WriteIndexList(EL_LibraryWriter& w, const EL_IndexList* list) {
  std::vector<uint32_t> ids;
  if (list)
    for (const auto& e : list->Expressions()) ids.push_back(EL_WriteNode(w, e.get()));
  return ids;
}

// Starts a record. What is written next belongs to this record until the next header, so children
// must be written before the call, never between it and the record's last field.
void Header(EL_LibraryWriter& w, int type, uint32_t id) {
  w.WriteInt(type);
  w.WriteDword(id);
}

// Writes the call's children, then its record. The owner is a script that normally has its id
// already, because EL_WriteNode assigns the id before descending; writing it here then only yields
// that id.
void WriteCall(EL_LibraryWriter& w, const ELang_FunctionCall& call, uint32_t id) {
  const uint32_t displacement = EL_WriteNode(w, call.Displacement());
  const uint32_t owner = EL_WriteNode(w, call.Owner());
  // Arguments are stored as argument records bound to the expressions.
  std::vector<uint32_t> args;
  for (const auto& arg : call.Args()) {
    // The id is keyed on the address of the owning pointer, not of the expression, because the
    // expression gets an id and a record of its own on the next line.
    const uint32_t argId = w.NewId(&arg);
    const uint32_t expr = EL_WriteNode(w, arg.get());
    Header(w, EL_NodeArgument, argId);
    w.WriteDword(expr);
    w.WriteString("");
    args.push_back(argId);
  }
  const auto indices = WriteIndexList(w, call.Indices());
  Header(w, call.TypeId(), id);
  w.WriteString(call.Name().Text());
  w.WriteDword(displacement);
  w.WriteDword(owner);
  w.WriteIntList(AsInts(args));
  w.WriteIntList(AsInts(indices));
  // The stream number exists only in this kind of call and comes last, so the fields before it are
  // laid out alike for both kinds.
  if (call.TypeId() == EL_NodeDataStreamCall) w.WriteInt(static_cast<const ELang_DataStreamCall&>(call).Stream());
}

// Writes everything the script holds, then the script's own record. The order of the lists here
// fixes the slots in which BuildRoot finds them.
void WriteScript(EL_LibraryWriter& w, const ELang_Script& s, uint32_t id) {
  std::vector<uint32_t> calls, variables, inputs;
  std::vector<std::string> variableNames;
  // The calls go out ahead of the body. When the body is written later, a call met there already
  // has an id and is only referred to, so it still has a single record.
  for (const ELang_FunctionCall* c : s.Calls()) calls.push_back(EL_WriteNode(w, c));
  for (const auto& [name, v] : s.Variables()) {
    variableNames.push_back(name);
    variables.push_back(WriteVariable(w, v.get()));
  }
  for (const auto& name : s.InputNames()) inputs.push_back(WriteVariable(w, s.Input(name)));
  const uint32_t body = EL_WriteNode(w, s.Body());
  Header(w, EL_NodeScript, id);
  w.WriteString(s.Name().Text());
  w.WriteStringList(variableNames);
  w.WriteIntList(AsInts(variables));
  w.WriteStringList(s.InputNames());
  w.WriteIntList(AsInts(inputs));
  w.WriteIntList(AsInts(calls));
  w.WriteDword(body);
  std::vector<std::string> arrays;
  std::vector<int32_t> dims;
  for (const auto& [name, n] : s.ArrayDimCounts()) {
    arrays.push_back(name);
    dims.push_back(n);
  }
  w.WriteStringList(arrays);
  w.WriteIntList(dims);
}

// The counterpart of EL_WriteNode for variables and inputs, whose types that function rejects. It
// gives 0 for null and the existing id for a variable written before.
uint32_t WriteVariable(EL_LibraryWriter& w, const ELang_Variable* v) {
  if (!v) return 0;
  if (const uint32_t known = w.IdOf(v)) return known;
  const uint32_t id = w.NewId(v);
  const uint32_t initial = EL_WriteNode(w, v->InitialValue());
  Header(w, v->TypeId(), id);
  w.WriteDword(initial);
  w.WriteString(v->Name().Text());
  // Type ids 23 to 26 are the array kinds and carry their sizes; for the other kinds the record
  // ends with the name. ReadRecord makes the same split.
  if (v->TypeId() >= EL_NodeNumericArray && v->TypeId() <= EL_NodeNumericSeriesArray)
    w.WriteIntList(*v->Dimensions());
  return id;
}

}  // namespace

// Writes a node and what hangs below it, and returns the id by which a parent refers to it. Null
// gives 0, which the reader takes as an absent child, and a node already known is not written
// twice.
uint32_t EL_WriteNode(EL_LibraryWriter& w, const ELang_Node* node) {
  if (!node) return 0;
  if (const uint32_t known = w.IdOf(node)) return known;
  // The id must be taken before the children are written: name references and calls point back to
  // their script, and without a known id that walk would never end. If ids run 1, 2, 3, an
  // assignment of a literal to a name has ids 1 for itself, 2 for the name and 3 for the literal,
  // while the records appear in the order 2, 3, 1.
  const uint32_t id = w.NewId(node);
  const int type = node->TypeId();
  // Covers nodes whose record begins with plain references. The ids are collected first and the
  // header comes after them, so the children's records stay out of this one; callers may append
  // further fields afterwards.
  auto refs = [&](std::initializer_list<const ELang_Node*> children) {
    std::vector<uint32_t> ids;
    for (const ELang_Node* c : children) ids.push_back(EL_WriteNode(w, c));
    Header(w, type, id);
    for (const uint32_t r : ids) w.WriteDword(r);
  };
  switch (type) {
    case EL_NodeAssignment: {
      const auto& n = static_cast<const ELang_Assignment&>(*node);
      refs({n.Target(), n.Value()});
      break;
    }
    case EL_NodeBinaryOp: {
      const auto& n = static_cast<const ELang_BinaryOp&>(*node);
      const uint32_t l = EL_WriteNode(w, n.Left()), r = EL_WriteNode(w, n.Right());
      Header(w, type, id);
      w.WriteInt(n.Op());
      w.WriteDword(l);
      w.WriteDword(r);
      break;
    }
    case EL_NodePoints: {
      const auto& n = static_cast<const ELang_Points&>(*node);
      const uint32_t o = EL_WriteNode(w, n.Operand());
      Header(w, type, id);
      w.WriteInt(n.Kind());
      w.WriteDword(o);
      break;
    }
    case EL_NodeBoolLiteral:
      Header(w, type, id);
      w.WriteByte(static_cast<const ELang_BoolLiteral&>(*node).Value() ? 1 : 0);
      break;
    case EL_NodeIfThenElse: {
      const auto& n = static_cast<const ELang_IfThenElse&>(*node);
      refs({n.Condition(), n.Then(), n.Else()});
      break;
    }
    case EL_NodeForTo:
    case EL_NodeForDownTo: {
      const auto& n = static_cast<const ELang_ForLoop&>(*node);
      refs({n.Start(), n.Limit(), n.Body()});
      break;
    }
    case EL_NodeScript:
      WriteScript(w, static_cast<const ELang_Script&>(*node), id);
      break;
    case EL_NodeFunctionCall:
    case EL_NodeDataStreamCall:
      WriteCall(w, static_cast<const ELang_FunctionCall&>(*node), id);
      break;
    case EL_NodeNumericLiteral:
      Header(w, type, id);
      w.WriteDouble(static_cast<const ELang_NumericLiteral&>(*node).Value());
      break;
    case EL_NodeBlock: {
      std::vector<uint32_t> ids;
      for (const auto& s : static_cast<const ELang_Block&>(*node).Statements()) ids.push_back(EL_WriteNode(w, s.get()));
      Header(w, type, id);
      w.WriteIntList(AsInts(ids));
      break;
    }
    case EL_NodeStringLiteral:
      Header(w, type, id);
      w.WriteString(static_cast<const ELang_StringLiteral&>(*node).Text());
      break;
    case EL_NodeNameRef: {
      const auto& n = static_cast<const ELang_NameRef&>(*node);
      const uint32_t displacement = EL_WriteNode(w, n.Displacement());
      const uint32_t owner = EL_WriteNode(w, n.Owner());
      const auto indices = WriteIndexList(w, n.Indices());
      Header(w, type, id);
      w.WriteString(n.Name().Text());
      w.WriteDword(displacement);
      w.WriteDword(owner);
      w.WriteIntList(AsInts(indices));
      break;
    }
    case EL_NodeShiftedExpression: {
      const auto& n = static_cast<const ELang_ShiftedExpression&>(*node);
      refs({n.ShiftExpression(), n.Operand()});
      break;
    }
    case EL_NodeParamType:
      Header(w, type, id);
      w.WriteInt(static_cast<const ELang_ParamType&>(*node).Code());
      break;
    case EL_NodeWhile: {
      const auto& n = static_cast<const ELang_While&>(*node);
      refs({n.Condition(), n.Body()});
      break;
    }
    case EL_NodeBuy:
    case EL_NodeSell:
    case EL_NodeExitLong:
    case EL_NodeExitShort: {
      const auto& n = static_cast<const ELang_TradeOrder&>(*node);
      refs({n.Timing(), n.Quantity()});
      w.WriteString(n.EntryName());
      // Only exits have this second text. The reader decides by the record type whether to expect
      // it, so IsExit must agree with the types EL_NodeExitLong and EL_NodeExitShort.
      if (n.IsExit()) w.WriteString(n.FromEntry());
      break;
    }
    case EL_NodeThisBarOnClose:
    case EL_NodeNextBarAtMarket:
      Header(w, type, id);
      break;
    case EL_NodePriceOrder:
    case EL_NodeOrLower:
    case EL_NodeOrHigher: {
      const auto& n = static_cast<const ELang_OrderTiming&>(*node);
      refs({n.Price()});
      w.WriteByte(n.RelativeToEntry() ? 1 : 0);
      break;
    }
    case EL_NodeQuantity: {
      const auto& n = static_cast<const ELang_Quantity&>(*node);
      refs({n.Amount()});
      w.WriteByte(n.Total() ? 1 : 0);
      break;
    }
    // Variables and arguments end here too if passed as nodes; they are written by WriteVariable
    // and WriteCall.
    default:
      throw EL_SerializationError();
  }
  return id;
}

// Gives the bare records of a tree, without the library header. The writer puts that header out
// when constructed, so the position right after construction is where the records begin.
std::string EL_TreeBytes(const ELang_Script& root) {
  EL_LibraryWriter w("", 0);
  const std::size_t header = w.Position();
  w.WriteObject(&root);
  // Two zeros form the end record, type 0 and id 0, at which EL_ReadNodeStream stops and reports
  // that the end was reached.
  w.WriteInt(0);
  w.WriteInt(0);
  return w.TakeBytes().substr(header);
}

// ---- reading

namespace {

// One record as read, references still as ids.
// Fixed slots rather than growing lists: a record costs no allocation
// beyond the texts and lists it really holds.
struct Record {
  int type = 0;
  int refCount = 0, listCount = 0, textCount = 0, textListCount = 0;
  // The slot counts fit the largest record of each sort: three references for an if or a for loop,
  // four lists and three text lists for a script, two texts for an exit. The lambdas in ReadRecord
  // do not check the bounds, so a record with more fields needs larger arrays here.
  uint32_t refs[3] = {};
  std::vector<int32_t> lists[4];
  std::string texts[2];
  std::vector<std::string> textLists[3];
  // Holds the operator, the points kind, the stream number or the parameter type code, depending
  // on the type. Builder checks the range of the first three.
  int32_t number = 0;
  double value = 0;
  uint8_t flag = 0;
  bool taken = false;  // a node has one parent
};

// The length 3 is given explicitly because the set starts with a NUL, at which a plain C string
// would end. A name such as \"a/b\" is refused.
bool IsSafeName(const std::string& name) {
  return name.find_first_of(std::string_view("\0/\\", 3)) == std::string::npos;
}

// Reads the fields after type and id, in the order the writer put them. Slots fill in reading
// order, and Builder addresses them by position, so moving a read here also moves the slot it
// lands in. References are only stored, since whether they exist and fit is not known until all
// records are in.
Record ReadRecord(EL_ByteReader& r, int type) {
  Record rec;
  rec.type = type;
  auto ref = [&](int n) {
    for (int i = 0; i < n; ++i) rec.refs[rec.refCount++] = r.ReadDword();
  };
  auto list = [&] { rec.lists[rec.listCount++] = r.ReadIntList(); };
  auto text = [&] { rec.texts[rec.textCount++] = r.ReadString(); };
  auto textList = [&] { rec.textLists[rec.textListCount++] = r.ReadStringList(); };
  // Names of words and variables are looked up as files of the scripts
  // folder: one that could name another path is no name.
  auto name = [&] {
    text();
    if (!IsSafeName(rec.texts[rec.textCount - 1])) Damaged();
  };
  auto nameList = [&] {
    textList();
    for (const auto& n : rec.textLists[rec.textListCount - 1])
      if (!IsSafeName(n)) Damaged();
  };
  switch (type) {
    case EL_NodeAssignment: ref(2); break;
    case EL_NodeBinaryOp: rec.number = r.ReadInt(); ref(2); break;
    case EL_NodePoints: rec.number = r.ReadInt(); ref(1); break;
    case EL_NodeBoolLiteral: rec.flag = r.ReadByte(); break;
    case EL_NodeIfThenElse:
    case EL_NodeForTo:
    case EL_NodeForDownTo: ref(3); break;
    // After this the lists hold variable ids, input ids, call ids and array dimension counts, in
    // slots 0 to 3; the text lists hold variable, input and array names, in slots 0 to 2.
    case EL_NodeScript:
      name();
      nameList();
      list();
      nameList();
      list();
      list();
      ref(1);
      nameList();
      list();
      break;
    case EL_NodeFunctionCall:
    case EL_NodeDataStreamCall:
      name();
      ref(2);
      list();
      list();
      if (type == EL_NodeDataStreamCall) rec.number = r.ReadInt();
      break;
    case EL_NodeNumericLiteral: rec.value = r.ReadDouble(); break;
    case EL_NodeBlock: list(); break;
    case EL_NodeStringLiteral: text(); break;
    case EL_NodeNameRef: name(); ref(2); list(); break;
    case EL_NodeShiftedExpression:
    case EL_NodeWhile: ref(2); break;
    case EL_NodeParamType: rec.number = r.ReadInt(); break;
    case EL_NodeArgument:
    case EL_NodeNumericVar:
    case EL_NodeStringVar:
    case EL_NodeBoolVar:
    case EL_NodeNumericSeries:
    case EL_NodeBoolSeries: ref(1); name(); break;
    case EL_NodeNumericArray:
    case EL_NodeStringArray:
    case EL_NodeBoolArray:
    case EL_NodeNumericSeriesArray: ref(1); name(); list(); break;
    case EL_NodeBuy:
    case EL_NodeSell: ref(2); text(); break;
    case EL_NodeExitLong:
    case EL_NodeExitShort: ref(2); text(); text(); break;
    case EL_NodeThisBarOnClose:
    case EL_NodeNextBarAtMarket: break;
    case EL_NodePriceOrder:
    case EL_NodeOrLower:
    case EL_NodeOrHigher:
    case EL_NodeQuantity: ref(1); rec.flag = r.ReadByte(); break;
    // A record has no length field, so an unknown type, for example 21, leaves no way to find the
    // next record and reading has to stop.
    default: Damaged();
  }
  return rec;
}

// Expression downcasts with static_cast on the strength of this answer, so a type may be listed
// only if its class derives from ELang_Expression.
bool IsExpressionType(int t) {
  switch (t) {
    case EL_NodeBinaryOp: case EL_NodePoints: case EL_NodeBoolLiteral: case EL_NodeFunctionCall:
    case EL_NodeNumericLiteral: case EL_NodeStringLiteral: case EL_NodeNameRef: case EL_NodeShiftedExpression:
    case EL_NodeParamType: case EL_NodeDataStreamCall:
      return true;
    default:
      return false;
  }
}

// Both kinds of call are listed here and among the expressions, since a call may stand alone as a
// statement.
bool IsStatementType(int t) {
  switch (t) {
    case EL_NodeAssignment: case EL_NodeIfThenElse: case EL_NodeForTo: case EL_NodeFunctionCall: case EL_NodeBlock:
    case EL_NodeWhile: case EL_NodeForDownTo: case EL_NodeBuy: case EL_NodeSell: case EL_NodeExitLong:
    case EL_NodeExitShort: case EL_NodeDataStreamCall:
      return true;
    default:
      return false;
  }
}

// Builds the tree of the root record, checking every reference.
class Builder {
 public:
  // The map is taken over and used up: building marks records as taken, so one Builder makes one
  // tree.
  Builder(std::unordered_map<uint32_t, Record> records, uint32_t rootId)
      : m_records(std::move(records)), m_rootId(rootId) {}

  std::unique_ptr<ELang_Script> BuildRoot() {
    Record& rec = Take(m_rootId);
    if (rec.type != EL_NodeScript) Damaged();
    auto root = std::make_unique<ELang_Script>(rec.texts[0]);
    // Set before anything else is built, because Owner hands this pointer to the name references
    // and calls made further down.
    m_root = root.get();
    const auto& variableNames = rec.textLists[0];
    const auto& variableIds = rec.lists[0];
    const auto& inputNames = rec.textLists[1];
    const auto& inputIds = rec.lists[1];
    if (variableNames.size() != variableIds.size() || inputNames.size() != inputIds.size()) Damaged();
    for (std::size_t i = 0; i < variableIds.size(); ++i) {
      EL_VariablePtr v = BuildVariable(static_cast<uint32_t>(variableIds[i]), false);
      // The name is stored twice, in the script's list and in the variable's record, and the two
      // must agree as identifiers. A variable the script does not adopt also makes the stream
      // damaged.
      if (!(v->Name() == EL_Identifier(variableNames[i])) || !m_root->AdoptVariable(std::move(v))) Damaged();
    }
    for (std::size_t i = 0; i < inputIds.size(); ++i) {
      EL_VariablePtr v = BuildVariable(static_cast<uint32_t>(inputIds[i]), true);
      // The cast holds because BuildVariable, asked for an input, returns nothing but an
      // ELang_Argument.
      std::unique_ptr<ELang_Argument> input(static_cast<ELang_Argument*>(v.release()));
      if (!(input->Name() == EL_Identifier(inputNames[i])) || !m_root->AdoptInput(std::move(input))) Damaged();
    }
    // The body is required, so a reference of 0 is refused here, unlike in loops and branches.
    m_root->SetBody(Statement(rec.refs[0], true));
    const auto& arrayNames = rec.textLists[2];
    const auto& dims = rec.lists[3];
    if (arrayNames.size() != dims.size()) Damaged();
    for (std::size_t i = 0; i < dims.size(); ++i) {
      if (dims[i] < 0 || dims[i] > EL_MaxIndices) Damaged();
      m_root->SetArrayDimCount(arrayNames[i], dims[i]);
    }
    // The call list names calls of this tree only, in the stored order.
    std::vector<ELang_FunctionCall*> order;
    for (const int32_t id : rec.lists[2]) {
      const auto it = m_calls.find(static_cast<uint32_t>(id));
      if (it == m_calls.end()) Damaged();
      order.push_back(it->second);
    }
    // Building registers calls from the inside out: in A(B(1)) the call B is registered before A.
    // The stored list puts them back in the order the written script had.
    m_root->OrderCalls(order);
    return root;
  }

 private:
  // The record of a reference, once: a node has one parent.
  Record& Take(uint32_t id) {
    // The taken mark also stops cycles: if record 5 refers to 6 and 6 back to 5, the second
    // request for 5 fails. Id 0 never matches, since the reading loop refuses it.
    const auto it = m_records.find(id);
    if (it == m_records.end() || it->second.taken) Damaged();
    it->second.taken = true;
    return it->second;
  }

  // Depth of the construction, bounded by the count and by the stack the
  // reading thread has left, whichever comes first.
  struct Level {
    // The check comes before the increment. When it throws, no Level exists and its destructor
    // does not run, so the count stays balanced.
    explicit Level(int& depth) : m_depth(depth) {
      if (m_depth >= EL_MaxStreamDepth || !foundation::StackRoomLeft()) Damaged();
      ++m_depth;
    }
    ~Level() { --m_depth; }
    int& m_depth;
  };

  // Builds a child that must be an expression. Id 0 means none and gives null, unless the parent
  // requires one. The type is checked while the node is still owned as EL_NodePtr, so a wrong one
  // is freed when the exception leaves.
  EL_ExprPtr Expression(uint32_t id, bool required) {
    if (id == 0) {
      if (required) Damaged();
      return nullptr;
    }
    EL_NodePtr node = Node(id);
    if (!IsExpressionType(node->TypeId())) Damaged();
    return EL_ExprPtr(static_cast<ELang_Expression*>(node.release()));
  }

  EL_NodePtr Statement(uint32_t id, bool required) {
    if (id == 0) {
      if (required) Damaged();
      return nullptr;
    }
    EL_NodePtr node = Node(id);
    if (!IsStatementType(node->TypeId())) Damaged();
    return node;
  }

  // Like Expression, but for a child that must be one of a few given types. The caller must list
  // only types whose class is T, as the cast relies on it.
  template <typename T>
  std::unique_ptr<T> Typed(uint32_t id, bool required, std::initializer_list<int> types) {
    if (id == 0) {
      if (required) Damaged();
      return nullptr;
    }
    EL_NodePtr node = Node(id);
    bool ok = false;
    for (const int t : types) ok = ok || node->TypeId() == t;
    if (!ok) Damaged();
    return std::unique_ptr<T>(static_cast<T*>(node.release()));
  }

  // A reference to the owner is a link back and not a child, so it bypasses Take, which would
  // refuse the root as already taken. Only the root or no owner at all is accepted.
  ELang_Script* Owner(uint32_t id) {
    if (id == 0) return nullptr;
    if (id != m_rootId) Damaged();
    return m_root;
  }

  std::unique_ptr<EL_IndexList> Indices(const std::vector<int32_t>& ids) {
    if (ids.empty()) return nullptr;
    if (ids.size() > static_cast<std::size_t>(EL_MaxIndices)) Damaged();
    std::vector<EL_ExprPtr> expressions;
    for (const int32_t id : ids) expressions.push_back(Expression(static_cast<uint32_t>(id), true));
    return std::make_unique<EL_IndexList>(std::move(expressions));
  }

  // Builds a variable, or an input when `input` is set, in which case the record must be an
  // argument; an argument among the variables is refused just the same. Types that are no
  // variables fall through to the switch's default.
  EL_VariablePtr BuildVariable(uint32_t id, bool input) {
    Level level(m_depth);
    Record& rec = Take(id);
    if (input != (rec.type == EL_NodeArgument)) Damaged();
    EL_ExprPtr initial = Expression(rec.refs[0], false);
    const std::string& name = rec.texts[0];
    std::vector<int> sizes;
    if (rec.listCount > 0) {
      sizes.assign(rec.lists[0].begin(), rec.lists[0].end());
      try {
        // The sizes are checked before an array is constructed with them, and a refusal is
        // reported as damage to the stream.
        EL_CheckArraySizes(sizes, rec.type == EL_NodeNumericSeriesArray);
      } catch (const EL_Exception&) {
        Damaged();
      }
    }
    switch (rec.type) {
      case EL_NodeArgument: return std::make_unique<ELang_Argument>(name, std::move(initial));
      case EL_NodeNumericVar: return std::make_unique<ELang_NumericVar>(name, std::move(initial));
      case EL_NodeStringVar: return std::make_unique<ELang_StringVar>(name, std::move(initial));
      case EL_NodeBoolVar: return std::make_unique<ELang_BoolVar>(name, std::move(initial));
      case EL_NodeNumericSeries: return std::make_unique<ELang_NumericSeries>(name, std::move(initial));
      case EL_NodeBoolSeries: return std::make_unique<ELang_BoolSeries>(name, std::move(initial));
      case EL_NodeNumericArray: return std::make_unique<ELang_NumericArray>(name, sizes, std::move(initial));
      case EL_NodeStringArray: return std::make_unique<ELang_StringArray>(name, sizes, std::move(initial));
      case EL_NodeBoolArray: return std::make_unique<ELang_BoolArray>(name, sizes, std::move(initial));
      case EL_NodeNumericSeriesArray:
        return std::make_unique<ELang_NumericSeriesArray>(name, sizes, std::move(initial));
      default: Damaged();
    }
  }

  [[gnu::noinline]] EL_NodePtr Call(Record& rec, uint32_t id) {
    std::unique_ptr<ELang_FunctionCall> call;
    if (rec.type == EL_NodeDataStreamCall) {
      // Stream numbers 2 to 50 are accepted, both ends included; 1 and 51 are refused.
      if (rec.number < 2 || rec.number > 50) Damaged();
      call = std::make_unique<ELang_DataStreamCall>(rec.texts[0], rec.number);
    } else {
      call = std::make_unique<ELang_FunctionCall>(rec.texts[0]);
    }
    call->SetDisplacement(Expression(rec.refs[0], false));
    ELang_Script* owner = Owner(rec.refs[1]);
    for (const int32_t argId : rec.lists[0]) {
      // The argument record is only a wrapper: it is taken like any other record, and the
      // expression it refers to becomes the call's argument. This undoes what WriteCall does.
      Record& arg = Take(static_cast<uint32_t>(argId));
      if (arg.type != EL_NodeArgument) Damaged();
      call->AddArg(Expression(arg.refs[0], true));
    }
    call->SetIndexList(Indices(rec.lists[1]));
    if (owner) {
      owner->RegisterCall(call.get());
      // Only a call with an owner is noted, so a script's call list that names a call without one
      // is refused in BuildRoot.
      m_calls[id] = call.get();
    }
    return call;
  }

  // One level of the tree: the record taken, then built by the maker of
  // its kind. Each maker has a frame of its own, not inlined here: the
  // reader recurses through this function once per level, and one frame
  // holding every kind's temporaries (several kilobytes under the address
  // sanitizer) would make each level cost what the largest kind needs.
  EL_NodePtr Node(uint32_t id) {
    Level level(m_depth);
    if (id == m_rootId) Damaged();  // the root is no child
    Record& rec = Take(id);
    switch (rec.type) {
      case EL_NodeAssignment: return Assignment(rec);
      case EL_NodeBinaryOp: return BinaryOp(rec);
      case EL_NodePoints: return Points(rec);
      case EL_NodeIfThenElse: return IfThenElse(rec);
      case EL_NodeForTo:
      case EL_NodeForDownTo: return ForLoop(rec);
      case EL_NodeFunctionCall:
      case EL_NodeDataStreamCall: return Call(rec, id);
      case EL_NodeBlock: return Block(rec);
      case EL_NodeNameRef: return NameRef(rec);
      case EL_NodeShiftedExpression: return Shifted(rec);
      case EL_NodeWhile: return While(rec);
      case EL_NodeBuy:
      case EL_NodeSell:
      case EL_NodeExitLong:
      case EL_NodeExitShort: return TradeOrder(rec);
      case EL_NodePriceOrder:
      case EL_NodeOrLower:
      case EL_NodeOrHigher: return PricedTiming(rec);
      case EL_NodeQuantity: return Quantity(rec);
      case EL_NodeBoolLiteral:
      case EL_NodeNumericLiteral:
      case EL_NodeStringLiteral:
      case EL_NodeParamType:
      case EL_NodeThisBarOnClose:
      case EL_NodeNextBarAtMarket: return Leaf(rec);
      default:
        // Scripts, arguments and variables have their own places.
        Damaged();
    }
  }

  // The kinds that refer to no other node.
  [[gnu::noinline]] EL_NodePtr Leaf(Record& rec) {
    switch (rec.type) {
      case EL_NodeBoolLiteral: return std::make_unique<ELang_BoolLiteral>(rec.flag != 0);
      case EL_NodeNumericLiteral: return std::make_unique<ELang_NumericLiteral>(rec.value);
      case EL_NodeStringLiteral: return std::make_unique<ELang_StringLiteral>(rec.texts[0]);
      case EL_NodeParamType: return std::make_unique<ELang_ParamType>(rec.number);
      default: return std::make_unique<ELang_OrderTiming>(rec.type);
    }
  }

  [[gnu::noinline]] EL_NodePtr Assignment(Record& rec) {
    // C++ leaves open which of the two is built first. The tree is the same either way, since the
    // children are found by id and not by their place in the stream.
    return std::make_unique<ELang_Assignment>(Typed<ELang_NameRef>(rec.refs[0], true, {EL_NodeNameRef}),
                                              Expression(rec.refs[1], true));
  }

  [[gnu::noinline]] EL_NodePtr BinaryOp(Record& rec) {
    if (rec.number < EL_OpAdd || rec.number > EL_OpAnd) Damaged();
    return std::make_unique<ELang_BinaryOp>(rec.number, Expression(rec.refs[0], true), Expression(rec.refs[1], true));
  }

  [[gnu::noinline]] EL_NodePtr Points(Record& rec) {
    if (rec.number != 0 && rec.number != 1) Damaged();
    return std::make_unique<ELang_Points>(rec.number, Expression(rec.refs[0], true));
  }

  [[gnu::noinline]] EL_NodePtr IfThenElse(Record& rec) {
    EL_ExprPtr condition = Expression(rec.refs[0], true);
    EL_NodePtr thenPart = Statement(rec.refs[1], false);
    return std::make_unique<ELang_IfThenElse>(std::move(condition), std::move(thenPart),
                                              Statement(rec.refs[2], false));
  }

  [[gnu::noinline]] EL_NodePtr ForLoop(Record& rec) {
    // A loop starts with an assignment to its variable and nothing else will do; the body may be
    // absent.
    auto start = Typed<ELang_Assignment>(rec.refs[0], true, {EL_NodeAssignment});
    EL_ExprPtr limit = Expression(rec.refs[1], true);
    EL_NodePtr body = Statement(rec.refs[2], false);
    if (rec.type == EL_NodeForTo)
      return std::make_unique<ELang_ForTo>(std::move(start), std::move(limit), std::move(body));
    return std::make_unique<ELang_ForDownTo>(std::move(start), std::move(limit), std::move(body));
  }

  [[gnu::noinline]] EL_NodePtr Block(Record& rec) {
    auto block = std::make_unique<ELang_Block>();
    // A 0 within the list is refused, whereas an empty list gives an empty block.
    for (const int32_t s : rec.lists[0]) block->Add(Statement(static_cast<uint32_t>(s), true));
    return block;
  }

  [[gnu::noinline]] EL_NodePtr NameRef(Record& rec) {
    EL_ExprPtr displacement = Expression(rec.refs[0], false);
    auto ref = std::make_unique<ELang_NameRef>(Owner(rec.refs[1]), rec.texts[0]);
    ref->SetDisplacement(std::move(displacement));
    auto list = Indices(rec.lists[0]);
    ref->TakeIndexList(list);
    return ref;
  }

  [[gnu::noinline]] EL_NodePtr Shifted(Record& rec) {
    EL_ExprPtr shift = Expression(rec.refs[0], true);
    // History was asked for when the tree was parsed.
    return std::make_unique<ELang_ShiftedExpression>(std::move(shift), Expression(rec.refs[1], true), false);
  }

  [[gnu::noinline]] EL_NodePtr While(Record& rec) {
    EL_ExprPtr condition = Expression(rec.refs[0], true);
    return std::make_unique<ELang_While>(std::move(condition), Statement(rec.refs[1], false));
  }

  [[gnu::noinline]] EL_NodePtr TradeOrder(Record& rec) {
    auto timing = Typed<ELang_OrderTiming>(
        rec.refs[0], false,
        {EL_NodeThisBarOnClose, EL_NodeNextBarAtMarket, EL_NodePriceOrder, EL_NodeOrLower, EL_NodeOrHigher});
    auto quantity = Typed<ELang_Quantity>(rec.refs[1], false, {EL_NodeQuantity});
    // The second text was read only for exits; for a buy or sell the slot is as the record was
    // created.
    return std::make_unique<ELang_TradeOrder>(rec.type, rec.texts[0], std::move(timing), std::move(quantity),
                                              rec.texts[1]);
  }

  [[gnu::noinline]] EL_NodePtr PricedTiming(Record& rec) {
    return std::make_unique<ELang_OrderTiming>(rec.type, Expression(rec.refs[0], true), rec.flag != 0);
  }

  [[gnu::noinline]] EL_NodePtr Quantity(Record& rec) {
    return std::make_unique<ELang_Quantity>(Expression(rec.refs[0], true), rec.flag != 0);
  }

  // Building neither adds nor removes records, so the references that Take returns stay valid
  // while children are being built.
  std::unordered_map<uint32_t, Record> m_records;
  // Pointers only; the calls belong to the tree. Moving a call into its parent moves the owning
  // pointer and not the call, so the addresses hold until BuildRoot uses them.
  std::unordered_map<uint32_t, ELang_FunctionCall*> m_calls;
  uint32_t m_rootId;
  ELang_Script* m_root = nullptr;
  int m_depth = 0;
};

}  // namespace

// Reads records up to an end record or the end of the data, then builds the tree. It returns null
// if there was no record at all. `endRecordRead` may be null; it becomes true only for an end
// record whose id is 0, and a stream without one is still built.
std::unique_ptr<ELang_Script> EL_ReadNodeStream(EL_ByteReader& reader, bool* endRecordRead) {
  if (endRecordRead) *endRecordRead = false;
  std::unordered_map<uint32_t, Record> records;
  // Every record takes at least 8 bytes.
  records.reserve(reader.Left() / 64);
  uint32_t last = 0;
  while (reader.Left() > 0) {
    const int type = reader.ReadInt();
    const uint32_t id = reader.ReadDword();
    if (type == 0) {
      if (endRecordRead) *endRecordRead = id == 0;
      break;
    }
    if (id == 0) throw EL_DeserializationError();
    Record rec = ReadRecord(reader, type);
    // Two records with one id would make references ambiguous, so the second is refused.
    if (!records.emplace(id, std::move(rec)).second) throw EL_DeserializationError();
    // The writer puts the root's record last, so the last id seen is the root's; BuildRoot then
    // insists that it is a script.
    last = id;
  }
  if (last == 0) return nullptr;
  try {
    return Builder(std::move(records), last).BuildRoot();
  } catch (const EL_Exception&) {
    // What the tree's own constructors refuse (more than 20 indices, ...).
    throw EL_DeserializationError();
  }
}

}  // namespace script
