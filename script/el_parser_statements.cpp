// Parser statements: lists and blocks, assignment, IF, FOR, WHILE, PRINT,
// IncludeSignal and the trading statements of signals.
//
// On entry to a statement routine the current token is the last token
// already consumed; it returns with the first token after the statement
// current.
#include <algorithm>

#include "script/el_parser.h"
#include "script/el_parser_internal.h"

namespace script {

// Runs until ParseStatement returns null, which happens at END or at the end of the text. Each
// statement needs its own ";", also the last one before END; only the end of the text can stand in
// for it. Error 30 points at the token before the gap.
std::unique_ptr<ELang_Block> EL_VedeRedovavuParser::ParseStatementList() {
  auto block = std::make_unique<ELang_Block>();
  for (;;) {
    EL_NodePtr statement = ParseStatement();
    if (!statement) return block;
    if (Current().code != EL_TokSemicolon && Current().code != EL_TokEnd) Fail(30, Previous());
    block->Add(std::move(statement));
  }
}

EL_NodePtr EL_VedeRedovavuParser::ParseStatement() {
  Nesting nesting(*this);
  const int code = NextToken();
  switch (code) {
    case EL_TokEnd:
      if (m_blockDepth >= 1) Fail(27, Previous());
      return nullptr;
    case 26:  // BEGIN
      // Raised here and lowered at the matching END. FOR and WHILE raise it themselves, because
      // their opening token ends an expression and never comes through this switch.
      ++m_blockDepth;
      return ParseStatementList();
    case 27:  // END
      if (--m_blockDepth < 0) Fail(26, Current());
      // Reads past END so that the caller sees the token after the block. The null result closes
      // the innermost list, and the enclosing one then asks for ";" after END.
      NextToken();
      return nullptr;
    case 43: return ParseIf();
    // An ELSE that ParseIf did not take, as after "IF a THEN x = 1; ELSE": the ";" has already
    // closed the IF.
    case 45: Fail(13, Current());
    case 50: return ParseFor();
    case 53: return ParseWhile();
    case 58: case 59: case 60: case 61:
      if (m_mode != EL_ModeSignal) Fail(16, Current());
      return ParseOrder(code);
    case 85: return ParseIncludeSignal();
    case 88: return ParsePrint();
    default:
      break;
  }
  if (code != EL_TokIdentifier && code != 83 && code != 84) Fail(15, Current(), EL_TokIdentifier);
  Operand target = ParseName();
  // Without "=" the name (a call or a reference) is the statement; the token
  // read to look for it is the one after the statement.
  if (auto assignment = ParseAssignment(target.node, false)) return assignment;
  return std::move(target.node);
}

// Without "=" the target is left untouched for the caller, unless required is set; with it the
// target is used up. "at" is the last token of the target, where errors about it are reported.
std::unique_ptr<ELang_Assignment> EL_VedeRedovavuParser::ParseAssignment(EL_ExprPtr& target, bool required) {
  const EL_Token at = Current();
  if (NextToken() != EL_TokEqual) {
    if (required) Fail(15, Current(), EL_TokEqual);
    return nullptr;  // the caller keeps the target as the statement

  }
  EL_ExprPtr value = ParseExpression(false);
  std::unique_ptr<ELang_NameRef> ref;
  if (target->TypeId() == EL_NodeFunctionCall) {
    auto* call = static_cast<ELang_FunctionCall*>(target.get());
    // Copied as a string because the call node it comes from is released below, before the name is
    // used again.
    const std::string name = call->Name().Text();
    if (name != m_root->Name().Text()) Fail(m_mode == EL_ModeFunction ? 28 : 3, at);
    if (call->Displacement()) Fail(29, at);
    // A function returns its value by assigning to its own name.
    const int type = ResultTypeAt(*value, at);
    target.reset();
    m_root->DeclareVariable(name, nullptr, type, false);
    ref = std::make_unique<ELang_NameRef>(m_root, name);
  } else if (target->TypeId() == EL_NodeNameRef) {
    // Only the present value can be assigned: X[1] = 5 is refused for a plain variable, while A[1]
    // = 5 on an array passes, as there the bracket is an index.
    if (static_cast<ELang_NameRef*>(target.get())->Displacement()) Fail(29, at);
    ref.reset(static_cast<ELang_NameRef*>(target.release()));
  } else {
    Fail(3, at);
  }
  if (!m_root->IsAssignable(ref->Name().Text())) Fail(3, at);
  return std::make_unique<ELang_Assignment>(std::move(ref), std::move(value));
}

EL_NodePtr EL_VedeRedovavuParser::ParseIf() {
  EL_ExprPtr condition = ParseExpression(false);
  Expect(44, 44);
  EL_NodePtr thenPart = ParseStatement();
  EL_NodePtr elsePart;
  // ELSE is current, and ParseStatement reads on from it. In nested IFs the inner one gets here
  // first, so an ELSE belongs to the nearest IF.
  if (Current().code == 45) {
    elsePart = ParseStatement();
  } else {
    elsePart = std::make_unique<ELang_Block>();
    // Even at the end of the text or before END an IF without ELSE wants
    // its ";" here.
    Expect(EL_TokSemicolon, EL_TokSemicolon);
  }
  return std::make_unique<ELang_IfThenElse>(std::move(condition), std::move(thenPart), std::move(elsePart));
}

EL_NodePtr EL_VedeRedovavuParser::ParseFor() {
  const int code = NextToken();
  if (code != EL_TokIdentifier && code != 83 && code != 84) Fail(15, Current(), EL_TokIdentifier);
  Operand variable = ParseName();
  auto start = ParseAssignment(variable.node, true);
  // Noted now, because parsing the limit moves past TO or DOWNTO. The start value ended at this
  // token, since 51 and 52 are terminators.
  const bool down = Current().code == 52;
  if (Current().code != 51 && !down) Fail(15, Current(), 51);
  EL_ExprPtr limit = ParseExpression(false);
  // The token that ended the limit opens the body, whatever it is.
  ++m_blockDepth;
  auto body = ParseStatementList();
  if (down) return std::make_unique<ELang_ForDownTo>(std::move(start), std::move(limit), std::move(body));
  return std::make_unique<ELang_ForTo>(std::move(start), std::move(limit), std::move(body));
}

EL_NodePtr EL_VedeRedovavuParser::ParseWhile() {
  EL_ExprPtr condition = ParseExpression(false);
  // The token that ended the condition has opened the body, so the depth is raised here to balance
  // the END that ParseStatement will count down.
  ++m_blockDepth;
  auto body = ParseStatementList();
  return std::make_unique<ELang_While>(std::move(condition), std::move(body));
}

EL_NodePtr EL_VedeRedovavuParser::ParsePrint() {
  ExpectNext(EL_TokLParen);
  auto print = std::make_unique<ELang_FunctionCall>("PRINT");
  Register(print.get());
  for (;;) {
    EL_ExprPtr item = ParseExpression(true);
    // An item may carry one or two format values: PRINT(x:8:2) becomes PRINT with the argument
    // %FORMAT%(x, 8, 2).
    if (Current().code == EL_TokColon) {
      auto format = std::make_unique<ELang_FunctionCall>("%FORMAT%");
      Register(format.get());
      format->AddArg(std::move(item));
      format->AddArg(ParseExpression(true));
      if (Current().code == EL_TokColon) format->AddArg(ParseExpression(true));
      item = std::move(format);
    }
    print->AddArg(std::move(item));
    if (Current().code != EL_TokComma) break;
  }
  Expect(EL_TokRParen, EL_TokRParen);
  // The ")" belongs to the statement, so one more token is read to leave the following one
  // current. ParseIncludeSignal needs no such step, as its last argument already stopped at the
  // token after it.
  NextToken();
  return print;
}

EL_NodePtr EL_VedeRedovavuParser::ParseIncludeSignal() {
  ExpectNext(EL_TokColon);
  const EL_Token colon = Current();
  // The signal's name comes first, in quotes; a bare word would otherwise be
  // taken for an unknown function.
  if (PeekToken().code != EL_TokString) Fail(21, colon);
  auto call = std::make_unique<ELang_FunctionCall>("CALL_SIGNAL");
  Register(call.get());
  for (;;) {
    call->AddArg(ParseExpression(true));
    if (Current().code != EL_TokComma) break;
  }
  return call;
}

// ---- trading statements

std::optional<EL_Token> EL_VedeRedovavuParser::ParseEntryName() {
  // Distinguishes Buy ("Name") from Buy (2 + 1) ...: only a string after "(" makes it a name, and
  // otherwise no token stays consumed.
  if (PeekTokenKeepNoise().code != EL_TokLParen) return std::nullopt;
  NextToken();
  if (PeekTokenKeepNoise().code != EL_TokString) {
    UnreadToken();  // the "(" opens the quantity
    return std::nullopt;
  }
  NextToken();
  const EL_Token name = Current();
  ExpectNext(EL_TokRParen);
  return name;
}

EL_NodePtr EL_VedeRedovavuParser::ParseOrder(int keyword) {
  static const char* const defaults[] = {"Buy", "Sell", "LX", "SX"};
  // Needs the four order node kinds to be consecutive from EL_NodeBuy, in the order of keywords 58
  // to 61, like the default names above.
  const int kind = EL_NodeBuy + (keyword - 58);
  const bool exit = keyword == 60 || keyword == 61;
  std::string entry = defaults[keyword - 58];
  if (auto name = ParseEntryName()) entry = name->text;
  if (keyword == 58) m_longEntries.push_back(entry);
  if (keyword == 59) m_shortEntries.push_back(entry);
  if (keyword == 60) m_exitLong = true;
  if (keyword == 61) m_exitShort = true;

  std::string fromEntry;
  // The whole token is stored, not just its text, because CheckEntryReferences reports errors at
  // it once the entries are known. Without a name in parentheses fromEntry stays empty.
  if (exit && PeekTokenKeepNoise().code == 71) {
    NextToken();
    ExpectNext(78);
    if (auto name = ParseEntryName()) {
      fromEntry = name->text;
      (keyword == 60 ? m_exitLongRefs : m_exitShortRefs).push_back(*name);
    }
  }

  std::unique_ptr<ELang_Quantity> quantity;
  // Tokens that end the order or begin its timing mean that no quantity was written; whatever else
  // follows is parsed as one. The peek keeps noise words because 68 and 69 mark a price: if they
  // were skipped, a name after them would be taken for the quantity.
  switch (PeekTokenKeepNoise().code) {
    case EL_TokEnd: case EL_TokSemicolon: case 27: case 66: case 67: case 68: case 69: case 70:
    case 72: case 82: case 83: case 84:
      break;
    default: {
      EL_ExprPtr amount = ParseExpression(false);
      if (Current().code < 62 || Current().code > 64) Fail(15, Current(), 64);
      bool total = false;
      if (PeekToken().code == 80) {
        NextToken();
        total = true;
      }
      quantity = std::make_unique<ELang_Quantity>(std::move(amount), total);
    }
  }
  auto timing = ParseTiming(keyword);
  // ParseTiming stops on the last token of the timing, or puts back a token it cannot use, so this
  // read makes the token after the order current in both cases.
  NextToken();
  return std::make_unique<ELang_TradeOrder>(kind, entry, std::move(timing), std::move(quantity), fromEntry);
}

namespace {
// ELSE (45) counts as an end because an order may be the THEN part of an IF.
bool EndsOrder(int code) { return code == EL_TokSemicolon || code == 27 || code == 45 || code == EL_TokEnd; }
}  // namespace

std::unique_ptr<ELang_OrderTiming> EL_VedeRedovavuParser::ParseTiming(int keyword) {
  switch (NextToken()) {
    case 66:  // THIS BAR [ON] [THE] CLOSE
      ExpectNext(65);
      if (!EndsOrder(PeekToken().code)) ExpectNext(84);
      return std::make_unique<ELang_OrderTiming>(EL_NodeThisBarOnClose);
    case 84:
      // Alone, 84 means the close of this bar; with more behind it, as in Close + 1 STOP, it is
      // the first token of a price. 83 below is split the same way between market and price.
      if (EndsOrder(PeekToken().code)) return std::make_unique<ELang_OrderTiming>(EL_NodeThisBarOnClose);
      return ParsePriceOrder(keyword);
    case 83:
      if (EndsOrder(PeekToken().code)) return std::make_unique<ELang_OrderTiming>(EL_NodeNextBarAtMarket);
      return ParsePriceOrder(keyword);
    case EL_TokIdentifier:
    case 70:
      return ParsePriceOrder(keyword);
    case 67:  // NEXT BAR ...
      ExpectNext(65);
      [[fallthrough]];
    case 82: {  // TOMORROW ...
      const int code = NextToken();
      if (code == 72 || code == 83) return std::make_unique<ELang_OrderTiming>(EL_NodeNextBarAtMarket);
      return ParsePriceOrder(keyword);
    }
    case 72:
      return std::make_unique<ELang_OrderTiming>(EL_NodeNextBarAtMarket);
    default:
      UnreadToken();
      return nullptr;
  }
}

// Entered with the first token of the price, or the word 70 before it, already current. Token 70
// is allowed for exits only and sets relative; any other token is put back so that the expression
// reads it as its first operand.
std::unique_ptr<ELang_OrderTiming> EL_VedeRedovavuParser::ParsePriceOrder(int keyword) {
  const bool exit = keyword == 60 || keyword == 61;
  const bool longSide = keyword == 58 || keyword == 60;
  bool relative = false;
  if (Current().code == 70) {
    if (!exit) Fail(14, Current());
    relative = true;
  } else {
    UnreadToken();
  }
  EL_ExprPtr price = std::move(ParseExpressionDepth(false, Ending::Price).node);
  int kind = 0;
  switch (Current().code) {
    // longSide != exit holds for the orders that buy, 58 and 61. So STOP on 58 gives
    // EL_NodeOrHigher and on 60, a long exit, EL_NodeOrLower; LIMIT gives the reverse.
    case 74: kind = longSide != exit ? EL_NodeOrHigher : EL_NodeOrLower; break;  // STOP
    case 75: kind = longSide != exit ? EL_NodeOrLower : EL_NodeOrHigher; break;  // LIMIT
    case 46:  // OR LOWER / OR HIGHER
      NextToken();
      if (Current().code == 76) kind = EL_NodeOrLower;
      else if (Current().code == 77) kind = EL_NodeOrHigher;
      else Fail(15, Current(), 77);
      break;
    default:
      Fail(20, Current());
  }
  return std::make_unique<ELang_OrderTiming>(kind, std::move(price), relative);
}

// Meaningful only when all orders have been parsed, since an exit may come before the entry it
// names. Errors 18 and 19 mean the name exists only on the opposite side, 17 that no entry has it.
void EL_VedeRedovavuParser::CheckEntryReferences() {
  auto has = [](const std::vector<std::string>& names, const std::string& n) {
    return std::find(names.begin(), names.end(), n) != names.end();
  };
  for (const auto& ref : m_exitLongRefs)
    if (!has(m_longEntries, ref.text)) Fail(has(m_shortEntries, ref.text) ? 18 : 17, ref);
  for (const auto& ref : m_exitShortRefs)
    if (!has(m_shortEntries, ref.text)) Fail(has(m_longEntries, ref.text) ? 19 : 17, ref);
}

}  // namespace script
