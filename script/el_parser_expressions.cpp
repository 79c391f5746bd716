// Parser expressions: operands, the five binary levels, crossings, POINTS,
// names with their brackets, calls and data streams; and the entry points
// that parse one expression on its own.
#include <algorithm>

#include "script/el_context.h"
#include "script/el_numeric.h"
#include "script/el_parser.h"
#include "script/el_parser_internal.h"
#include "script/el_word_trie.h"

namespace script {

namespace {

// Level of a binary operator token: 1 OR, 2 AND, 3 comparisons and
// crossings, 4 "+" "-", 5 "*" "/"; 0 for any other token.
int OperatorLevel(int code) {
  switch (code) {
    case 46: return 1;
    case 47: return 2;
    // Crossings (55 and 56) rank with the comparisons, because Build turns them into comparisons
    // joined by AND.
    case 17: case 18: case 19: case 20: case 21: case 22: case 55: case 56: return 3;
    case 13: case 14: return 4;
    case 15: case 16: return 5;
    default: return 0;
  }
}

// Takes only tokens that have a level and are not 55 or 56; Build handles those two before it
// calls here. The default case needs the comparison constants to follow EL_OpLess in token order:
// token 19 gives EL_OpLess + 2.
int BinaryCode(int token) {
  switch (token) {
    case 46: return EL_OpOr;
    case 47: return EL_OpAnd;
    case 13: return EL_OpAdd;
    case 14: return EL_OpSubtract;
    case 15: return EL_OpMultiply;
    case 16: return EL_OpDivide;
    default: return EL_OpLess + (token - 17);  // 17..22: < <= = <> >= >
  }
}

// The match is exact, so the name must already be in upper case. ParseName uses it to refuse "("
// after these words and ask for "[" instead.
bool IsBarWord(const std::string& n) {
  static const char* const words[] = {"CLOSE", "C", "OPEN", "O", "HIGH", "H", "LOW", "L",
                                      "VOLUME", "V", "TIME", "T", "DATE", "D"};
  return std::any_of(std::begin(words), std::end(words), [&](const char* w) { return n == w; });
}

bool IsPlotWord(const std::string& n) {
  return n == "PLOT" || n == "PLOT1" || n == "PLOT2" || n == "PLOT3" || n == "PLOT4" || n == "SETPLOTCOLOR";
}

// A colour's value is its place in the list counted from 1: CYAN, at index 2, gives 3 and ORANGE
// gives 17. Reordering the list would change the values of existing scripts, and the loop bound
// has to match its length.
double ColourValue(const std::string& word) {
  static const char* const colours[] = {"BLACK",    "BLUE",      "CYAN",        "GREEN",   "MAGENTA",  "RED",
                                        "YELLOW",   "WHITE",     "DARKBLUE",    "DARKCYAN", "DARKGREEN",
                                        "DARKMAGENTA", "DARKRED", "DARKBROWN", "DARKGRAY", "LIGHTGRAY", "ORANGE"};
  for (int i = 0; i < 17; ++i)
    if (word == colours[i]) return i + 1;
  return 0;
}

}  // namespace

EL_ExprPtr EL_VedeRedovavuParser::ParseExpression(bool inArgumentList) {
  try {
    // An EL_Exception thrown while the tree is built becomes parse error 1 at the token read last,
    // so callers get an error with a place in the text.
    return std::move(ParseExpressionDepth(inArgumentList).node);
  } catch (const EL_Exception&) {
    Fail(1, Current());
  }
}

EL_ExprPtr EL_VedeRedovavuParser::ParseStandaloneExpression() {
  try {
    // With Ending::AnyToken the first token that is not an operator ends the expression, where
    // ParseExpression would report error 5 unless IsTerminator accepts the token.
    return std::move(ParseExpressionDepth(false, Ending::AnyToken).node);
  } catch (const EL_Exception&) {
    Fail(1, Current());
  }
}

// The operands and operators of the expressions being parsed share two
// stacks of the parser (an expression uses the part above where it began), so
// that an expression does not allocate lists of its own. Whatever an
// expression leaves there, also when a parse error leaves it, is removed when
// it ends.
class EL_VedeRedovavuParser::StackFrame {
 public:
  explicit StackFrame(EL_VedeRedovavuParser& p)
      : m_p(p), m_operands(p.m_operandStack.size()), m_operators(p.m_operatorStack.size()) {}
  // Inner frames end before outer ones, so this only cuts off entries above the recorded sizes and
  // leaves those of the enclosing expression alone.
  ~StackFrame() {
    m_p.m_operatorStack.resize(m_operators);
    m_p.m_operandStack.resize(m_operands);
  }
  StackFrame(const StackFrame&) = delete;
  StackFrame& operator=(const StackFrame&) = delete;
  std::size_t Operands() const { return m_operands; }
  std::size_t Operators() const { return m_operators; }

 private:
  EL_VedeRedovavuParser& m_p;
  std::size_t m_operands, m_operators;
};

// Operators wait on the stack until one of a lower level, or the end, shows that their operands
// are complete. For a + b * c = d, the "*" is pushed on top of the "+"; the "=" (level 3) then
// folds b * c and after it a + (b * c), and the final Reduce builds the comparison. On return the
// token that ended the expression is current, and callers test it with Expect or Current.
EL_VedeRedovavuParser::Operand EL_VedeRedovavuParser::ParseExpressionDepth(bool inArgumentList, Ending ending) {
  const bool priceOnly = ending == Ending::Price;
  const StackFrame frame(*this);
  // Parsed before it is pushed: a nested expression inside uses the stacks.
  Operand first = ParseOperand(inArgumentList);
  m_operandStack.push_back(std::move(first));
  for (;;) {
    int code = NextToken();
    if (priceOnly) {
      // In a price, OR (46) introduces OR LOWER or OR HIGHER, so it ends the expression here
      // instead of acting as an operator. ParsePriceOrder then looks at the token that stopped the
      // loop.
      if (code == EL_TokEnd || code == EL_TokSemicolon || code == 46 || code == 74 || code == 75) break;
    } else {
      if (IsTerminator(code)) break;
      if (code == 54) code = NextToken();  // CROSSES ABOVE reads as ABOVE
    }
    if (ending == Ending::AnyToken && OperatorLevel(code) == 0) break;
    const int level = OperatorLevel(code);
    // A price takes arithmetic only: a comparison or AND outside parentheses is refused like a
    // token that is no operator. Error 25 is kept for argument lists.
    if (level == 0 || (priceOnly && level < 4)) Fail(priceOnly || !inArgumentList ? 5 : 25, Current());
    // Operators of the same level stay on the stack, so that Reduce later groups the whole run
    // from the left. Nothing ranks above level 5, so "*" and "/" have nothing to fold.
    if (level < 5) Reduce(level + 1, frame.Operands(), frame.Operators());
    m_operatorStack.push_back(Current());
    Operand next = ParseOperand(inArgumentList);
    m_operandStack.push_back(std::move(next));
  }
  Reduce(1, frame.Operands(), frame.Operators());
  if (m_operandStack.size() - frame.Operands() != 1)
    Fail(8, m_operatorStack.size() == frame.Operators() ? Current() : m_operatorStack.back());
  // The result is moved out before the frame's destructor cuts the stacks back, so it must be
  // returned from here and not referred to afterwards.
  return std::move(m_operandStack[frame.Operands()]);
}

// Folds the operators from level 5 down to the given level. This works because the levels above
// the base never fall from bottom to top: ParseExpressionDepth folds higher levels before it
// pushes a lower one. Each run of one level therefore lies at the very top when its turn comes.
void EL_VedeRedovavuParser::Reduce(int level, std::size_t operandBase, std::size_t operatorBase) {
  if (level < 5) Reduce(level + 1, operandBase, operatorBase);
  std::vector<Operand>& operands = m_operandStack;
  std::vector<EL_Token>& operators = m_operatorStack;
  const std::size_t count = operators.size() - operatorBase;
  std::size_t k = 0;
  while (k < count && OperatorLevel(operators[operators.size() - 1 - k].code) == level) ++k;
  if (k == 0) return;
  // A run of one level groups to the left: ((a op b) op c) ...
  const std::size_t first = operands.size() - 1 - k;
  const std::size_t firstOp = operators.size() - k;
  // For a - b - c the operands are a, b, c and k is 2, so first is 0: built starts as a, becomes a
  // - b and ends as (a - b) - c.
  Operand built = std::move(operands[first]);
  for (std::size_t i = 0; i < k; ++i)
    built = Build(operators[firstOp + i], std::move(built), std::move(operands[first + 1 + i]));
  // The k + 1 operands used and their k operators go before the result is pushed, which keeps one
  // operand more than operators.
  operands.resize(first);
  operators.resize(firstOp);
  operands.push_back(std::move(built));
}

EL_VedeRedovavuParser::Operand EL_VedeRedovavuParser::Build(const EL_Token& op, Operand left, Operand right) {
  Operand out;
  if (op.code == 55 || op.code == 56) {
    // A crosses above B: (A > B) AND (A[1] <= B[1]); below: (A < B) AND (A[1] >= B[1]).
    const bool above = op.code == 55;
    const bool history = m_mode != EL_ModeWatch;
    EL_ExprPtr leftPast, rightPast;
    try {
      // Both sides are needed twice, now and one bar back, and a node has a single owner, so the
      // past side gets clones. They must be made before left.node and right.node are moved into
      // the present comparison.
      leftPast = std::make_unique<ELang_ShiftedExpression>(
          std::make_unique<ELang_NumericLiteral>(1), EL_CloneAs(left.node.get(), m_root), history);
      rightPast = std::make_unique<ELang_ShiftedExpression>(
          std::make_unique<ELang_NumericLiteral>(1), EL_CloneAs(right.node.get(), m_root), history);
    } catch (const EL_Exception&) {
      Fail(1, op);
    }
    auto now = std::make_unique<ELang_BinaryOp>(above ? EL_OpGreater : EL_OpLess, std::move(left.node),
                                                std::move(right.node));
    auto past = std::make_unique<ELang_BinaryOp>(above ? EL_OpLessEqual : EL_OpGreaterEqual, std::move(leftPast),
                                                 std::move(rightPast));
    out.node = std::make_unique<ELang_BinaryOp>(EL_OpAnd, std::move(now), std::move(past));
    // The longest path runs through the AND, the past comparison and the shift, three nodes above
    // the operand: two plain names of depth 1 give 4.
    out.depth = std::max(left.depth, right.depth) + 3;
  } else {
    out.node = std::make_unique<ELang_BinaryOp>(BinaryCode(op.code), std::move(left.node), std::move(right.node));
    out.depth = std::max(left.depth, right.depth) + 1;
  }
  if (out.depth > EL_MaxTreeDepth) Fail(8, op);
  return out;
}

EL_VedeRedovavuParser::Operand EL_VedeRedovavuParser::ParseOperand(bool inArgumentList) {
  // Counts this level for as long as the call lasts. Parentheses, brackets, arguments and repeated
  // minus signs all come back through here, so this bounds the recursion.
  Nesting nesting(*this);
  Operand out;
  switch (NextToken()) {
    case EL_TokMinus: {
      // The minus takes one operand, not an expression, so -a * b is (-a) * b. A POINTS after the
      // operand is consumed by the inner call first, so the negation lies outside it.
      Operand inner = ParseOperand(inArgumentList);
      out.node = std::make_unique<ELang_Points>(0, std::move(inner.node));
      out.depth = inner.depth + 1;
      return ParsePostfix(std::move(out));
    }
    // Tokens 83 and 84 also have a role in order timing (see ParseTiming); in an expression they
    // are ordinary names.
    case EL_TokIdentifier:
    case 83:
    case 84:
      return ParsePostfix(ParseName());
    case EL_TokInteger:
    case EL_TokReal:
      out.node = std::make_unique<ELang_NumericLiteral>(EL_NumberFromText(Current().text));
      out.depth = 1;
      return ParsePostfix(std::move(out));
    // Strings, TRUE/FALSE and colours skip ParsePostfix, so a POINTS word after them stays unread
    // and the expression loop meets it as a token that is no operator.
    case EL_TokString:
      out.node = std::make_unique<ELang_StringLiteral>(Current().text);
      out.depth = 1;
      return out;
    case EL_TokLParen:
      // The inner expression stops with ")" already current, so Expect checks it without reading
      // further. It starts with the argument flag off, also when the parentheses stand inside an
      // argument.
      out = ParseExpressionDepth(false);
      Expect(EL_TokRParen, EL_TokRParen);
      return ParsePostfix(std::move(out));
    case 48:
    case 49:
      out.node = std::make_unique<ELang_BoolLiteral>(Current().code == 48);
      out.depth = 1;
      return out;
    case EL_TokColour:
      out.node = std::make_unique<ELang_NumericLiteral>(ColourValue(Current().text));
      out.depth = 1;
      return out;
    default:
      Fail(6, Current());
  }
}

EL_VedeRedovavuParser::Operand EL_VedeRedovavuParser::ParsePostfix(Operand operand) {
  if (TakeTokenIf(79)) {
    operand.node = std::make_unique<ELang_Points>(1, std::move(operand.node));
    ++operand.depth;
    if (operand.depth > EL_MaxTreeDepth) Fail(8, Current());
  }
  return operand;
}

// ---- names

EL_VedeRedovavuParser::Bracket EL_VedeRedovavuParser::ParseBracket() {
  Bracket bracket;
  // Only peeked: when no bracket form follows, nothing is consumed and present stays false.
  const int next = PeekToken().code;
  auto add = [&](Operand o) {
    bracket.depth = std::max(bracket.depth, o.depth);
    bracket.expressions.push_back(std::move(o.node));
  };
  switch (next) {
    case EL_TokLBracket:
      NextToken();
      for (;;) {
        // Reached after a comma with the list already full; one more token is read so that the
        // error points at the surplus index.
        if (bracket.expressions.size() == static_cast<std::size_t>(EL_MaxIndices)) {
          NextToken();
          Fail(15, Current(), EL_TokRBracket);
        }
        add(ParseExpressionDepth(false));
        if (Current().code != EL_TokComma) break;
      }
      Expect(EL_TokRBracket, EL_TokRBracket);
      break;
    // A name followed by TOMORROW gets the same bracket as [-1].
    case 82:  // TOMORROW
      NextToken();
      add(Operand{std::make_unique<ELang_NumericLiteral>(-1), 1});
      break;
    // A name directly followed by an identifier or integer can only be this form. The count is a
    // full expression, so "Close 2 + 1 bars ago" is Close[2 + 1]; it stops at token 65, which
    // IsTerminator accepts.
    case EL_TokIdentifier:
    case EL_TokInteger:
      // "Close 3 bars ago" is Close[3].
      add(ParseExpressionDepth(false));
      Expect(65, 65);
      ExpectNext(87);
      break;
    default:
      return bracket;
  }
  bracket.present = true;
  return bracket;
}

int EL_VedeRedovavuParser::ParseDataStream() {
  if (PeekToken().code != 89) return 0;
  NextToken();
  // The stream number follows a prefix of four characters, so a final "2" there gives stream 2. A
  // token 89 without digits after the prefix would make stoi throw.
  return std::stoi(Current().text.substr(4));
}

// Called with "(" consumed; returns with ")" current. depth is raised to the deepest argument and
// never lowered, so the caller can pass in the depth of its brackets.
std::vector<EL_ExprPtr> EL_VedeRedovavuParser::ParseArguments(int& depth) {
  std::vector<EL_ExprPtr> args;
  if (TakeTokenIf(EL_TokRParen)) return args;
  for (;;) {
    Operand arg = ParseExpressionDepth(true);
    depth = std::max(depth, arg.depth);
    args.push_back(std::move(arg.node));
    if (Current().code != EL_TokComma) break;
  }
  Expect(EL_TokRParen, EL_TokRParen);
  return args;
}

EL_VedeRedovavuParser::Operand EL_VedeRedovavuParser::ParseName() {
  // A copy, since Current() moves on while brackets and arguments are read, and errors still have
  // to point at the name.
  const EL_Token nameToken = Current();
  const std::string& name = nameToken.text;
  Bracket a = ParseBracket();
  // Without a first bracket nothing was read, and a second is not there
  // either.
  Bracket b = a.present ? ParseBracket() : Bracket{};
  if (TakeTokenIf(EL_TokLParen)) {
    if (IsBarWord(name)) Fail(15, Current(), EL_TokLBracket);
    int depth = std::max(a.depth, b.depth);
    std::vector<EL_ExprPtr> args = ParseArguments(depth);
    Bracket c = ParseBracket();
    depth = std::max(depth, c.depth);
    const int stream = ParseDataStream();
    return BuildCall(name, nameToken, std::move(a), std::move(b), std::move(args), std::move(c), stream, depth);
  }
  // Names starting with VALUE or CONDITION are declared on first use, so
  // they win over functions of the same name.
  const bool declared =
      m_mode == EL_ModeWatch ? m_root->EnsureVariable(name, false) : m_root->EnsureVariable(name, true);
  if (declared) return BuildNameRef(name, nameToken, std::move(a), std::move(b));
  // Not a variable, so this is a call without parentheses. Its second bracket takes the place of
  // the one that otherwise follows the arguments.
  const int stream = ParseDataStream();
  const int depth = std::max(a.depth, b.depth);
  return BuildCall(name, nameToken, std::move(a), Bracket{}, {}, std::move(b), stream, depth);
}

// For an array the first bracket is the index and the second the bars back: with two dimensions,
// G[1, 2][3] is element 1, 2 three bars ago. For any other name the only bracket is the bars back,
// so P[3] moves a into b, and a second bracket is error 11.
EL_VedeRedovavuParser::Operand EL_VedeRedovavuParser::BuildNameRef(const std::string& name, const EL_Token& nameToken,
                                                                   Bracket a, Bracket b) {
  auto ref = std::make_unique<ELang_NameRef>(m_root, name);
  const int depth = std::max(a.depth, b.depth) + 1;
  if (a.present) {
    const int dimensions = m_root->ArrayDimCount(name);
    if (dimensions > 0) {
      if (static_cast<int>(a.expressions.size()) != dimensions) Fail(10, nameToken);
      auto list = std::make_unique<EL_IndexList>(std::move(a.expressions));
      ref->TakeIndexList(list);
    } else {
      if (b.present) Fail(11, nameToken);
      b = std::move(a);
    }
  }
  if (b.present) {
    if (b.expressions.size() != 1) Fail(12, nameToken);
    ref->SetDisplacement(std::move(b.expressions.front()));
    // Reading the past keeps the variable's history from now on.
    if (m_mode != EL_ModeWatch && m_root->IsVariable(name)) PromoteAt(name, nameToken);
  }
  if (depth > EL_MaxTreeDepth) Fail(8, nameToken);
  return Operand{std::move(ref), depth};
}

EL_VedeRedovavuParser::Operand EL_VedeRedovavuParser::BuildCall(std::string name, const EL_Token& nameToken,
                                                                Bracket a, Bracket b, std::vector<EL_ExprPtr> args,
                                                                Bracket c, int stream, int depth) {
  // The "@" is dropped before the lookup, so the tables and the call node see the bare name, while
  // nameToken keeps the place for errors.
  if (!name.empty() && name.front() == '@') name.erase(0, 1);
  const bool known = EL_GetReservedWords().Contains(name) || EL_GetFunctionNames().Contains(name) ||
                     name == "%FORMAT%" || name == "CALL_SIGNAL";
  if (!known) Fail(24, nameToken);
  if (b.present) Fail(9, nameToken);
  // A bracket before "(" together with arguments is accepted for plot words alone, and with a
  // single expression, as in PLOT1[2](Close).
  if (a.present && !args.empty() && (!IsPlotWord(name) || a.expressions.size() != 1)) Fail(9, nameToken);
  if (c.present && c.expressions.size() > 1) Fail(9, nameToken);

  std::unique_ptr<ELang_FunctionCall> call;
  // Streams 0 (none written) and 1 both give a plain call.
  if (stream >= 2) call = std::make_unique<ELang_DataStreamCall>(name, stream);
  else call = std::make_unique<ELang_FunctionCall>(name);
  // Two brackets are an index list and then the bars back; a bracket on its own gives the bars
  // back, so PLOT1[2](Close) is displaced by 2.
  if (a.present && c.present) {
    call->SetDisplacement(std::move(c.expressions.front()));
    call->SetIndexList(std::make_unique<EL_IndexList>(std::move(a.expressions)));
  } else if (a.present) {
    call->SetDisplacement(std::move(a.expressions.back()));
  } else if (c.present) {
    call->SetDisplacement(std::move(c.expressions.front()));
  }
  for (auto& arg : args) call->AddArg(std::move(arg));
  Register(call.get());
  const int total = depth + 1;
  if (total > EL_MaxTreeDepth) Fail(8, nameToken);
  return Operand{std::move(call), total};
}

// The script gets a plain pointer while the tree keeps owning the node. The flag marks calls of a
// watch expression.
void EL_VedeRedovavuParser::Register(ELang_FunctionCall* call) {
  m_root->RegisterCall(call, m_mode == EL_ModeWatch);
}

void EL_VedeRedovavuParser::PromoteAt(const std::string& name, const EL_Token& nameToken) {
  try {
    m_root->PromoteToSeries(name);
  } catch (const EL_Exception&) {
    Fail(1, nameToken);
  }
}

// ---- one expression on its own

EL_ParsedExpression::EL_ParsedExpression(std::unique_ptr<ELang_Script> scratch, EL_ExprPtr expression)
    : m_scratch(std::move(scratch)), m_expression(std::move(expression)) {
  m_calls = m_scratch->Calls();
}

// The order matters: the calls point into the expression, and its names refer to the scratch
// script, which as a member is still alive until this body has run.
EL_ParsedExpression::~EL_ParsedExpression() {
  m_calls.clear();
  m_expression.reset();
}

// Works once: a successful call gives up the parsed expression, so a second one returns false, as
// does an unknown input name.
bool EL_ParsedExpression::AssignToInput(std::string_view inputName, ELang_Script& script) {
  ELang_Argument* input = script.Input(inputName);
  if (!input || !m_expression) return false;
  // The copy's names and calls belong to the script (its calls register
  // there); the parsed original goes with this object.
  input->SetExpression(EL_CloneAs(m_expression.get(), &script));
  m_expression.reset();
  m_calls.clear();
  script.SetCallsNeedBinding();
  return true;
}

std::unique_ptr<EL_ParsedExpression> EL_ParseExpression(std::string_view text) {
  EL_VedeRedovavuParser parser("", text, EL_ModeSignal);
  // Names in the text are declared in this scratch root, not in a user's script, and the nodes
  // refer to it, so it has to travel with the expression.
  auto scratch = std::make_unique<ELang_Script>("EXPRESSION");
  parser.UseRoot(scratch.get(), false);
  EL_ExprPtr expression = parser.ParseStandaloneExpression();
  return std::make_unique<EL_ParsedExpression>(std::move(scratch), std::move(expression));
}

bool EL_SetInputValue(std::string_view valueText, std::string_view inputName, ELang_Script& script) {
  // Checked before parsing, so an unknown input returns false whatever the text is; a text that
  // does not parse throws.
  if (!script.Input(inputName)) return false;
  auto parsed = EL_ParseExpression(valueText);
  return parsed->AssignToInput(inputName, script);
}

EL_ExprPtr EL_ParseWatchExpression(EL_ExecutionContext& context, std::string_view text) {
  if (!context.m_script) return nullptr;
  EL_VedeRedovavuParser parser("", text, EL_ModeWatch);
  parser.UseRoot(context.m_script, false);
  // Must come before the parse, which registers its own calls; clearing later would lose them.
  context.m_script->WatchCalls().clear();
  // The evaluator binds the calls left in the watch list against the
  // context (BindWatchCalls) before the expression is evaluated.
  return parser.ParseExpression(false);
}

}  // namespace script
