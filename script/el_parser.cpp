// Parser core: tokens, the whole-script parse, declarations and errors.
#include <climits>

#include "foundation/localized_text.h"
#include "platform/text/text.h"
#include "script/el_parser.h"
#include "script/el_parser_internal.h"

namespace script {

// A failed conversion leaves `bytes` empty, but the scanner is still created, so m_scanner is
// never null after construction. The text length counts converted bytes, one per character, not
// UTF-8 bytes: a Cyrillic letter counts once instead of twice. Progress at the end of the text
// reports this same length.
EL_VedeRedovavuParser::EL_VedeRedovavuParser(std::string_view scriptName, std::string_view text, int mode)
    : m_scriptName(scriptName), m_mode(mode) {
  std::string bytes;
  try {
    bytes = EL_ScriptToCp1251(text);
  } catch (const EL_VedeRedovavuScanner::Error& e) {
    // Reported where scanner errors are: from the first token read.
    m_conversionError = e;
  }
  m_textLength = static_cast<int>(bytes.size());
  m_scanner = std::make_unique<EL_VedeRedovavuScanner>(std::move(bytes));
}

EL_VedeRedovavuParser::~EL_VedeRedovavuParser() = default;

// An owned root is deleted with the parser or when another root replaces it. A root that is not
// owned must outlive the parsing done under it.
void EL_VedeRedovavuParser::UseRoot(ELang_Script* root, bool owned) {
  m_ownedRoot.reset(owned ? root : nullptr);
  m_root = root;
}

// ---- tokens

int EL_VedeRedovavuParser::NextToken() {
  // Comes before the slot switch, so the current and previous tokens stay as they were. The error
  // is kept, so a later read throws it again.
  if (m_conversionError) throw *m_conversionError;
  // The scanner fills every field of the token it reads into the older slot.
  m_currentSlot ^= 1;
  // The peeked token counts only while the scanner stands exactly where the peek left it. After
  // any other move it is dropped below and the text is scanned again.
  if (m_peekValid && m_scanner->Here() == m_peekAt) {
    // The token just peeked at: what reading it again would give.
    if (m_stop.load() != 0) throw Interrupted();
    // Cleared before the move, because m_peeked gives up its text on the next line and must not be
    // returned by a later peek.
    m_peekValid = false;
    Current() = std::move(m_peeked);
    m_scanner->MoveTo(m_peekEnd);
    const bool more = Current().code != EL_TokEnd;
    if (m_progress) m_progress(more ? m_scanner->Position() : m_textLength);
    return Current().code;
  }
  m_peekValid = false;
  // Skipped tokens also pass the stop test and report progress, so a long run of them can still be
  // interrupted.
  for (;;) {
    if (m_stop.load() != 0) throw Interrupted();
    const bool more = m_scanner->Next(Current());
    if (m_progress) m_progress(more ? m_scanner->Position() : m_textLength);
    if (!more) return EL_TokEnd;
    if (!IsSkippable(Current().code)) return Current().code;
  }
}

// Reads ahead without touching the current and previous tokens. The scanner is put back to the
// start of the token found, past any skippable ones before it, and m_peekAt is taken only then, so
// that a following NextToken recognises the place and takes the token without scanning. That read
// moves the text out, so a caller that needs the token afterwards must copy it.
const EL_Token& EL_VedeRedovavuParser::PeekToken() {
  if (m_conversionError) throw *m_conversionError;
  if (m_peekValid && m_scanner->Here() == m_peekAt) return m_peeked;
  m_peekValid = false;
  EL_Token& t = m_peeked;
  while (m_scanner->Next(t) && IsSkippable(t.code)) {
  }
  m_peekEnd = m_scanner->Here();
  m_scanner->SetPosition(t.position);
  m_peekAt = m_scanner->Here();
  m_peekValid = true;
  return t;
}

// Passes over comments only, so other tokens that PeekToken would skip are returned. It has its
// own buffer, which leaves a token held by PeekToken intact.
const EL_Token& EL_VedeRedovavuParser::PeekTokenKeepNoise() {
  if (m_conversionError) throw *m_conversionError;
  EL_Token& t = m_peekedKeepNoise;
  while (m_scanner->Next(t) && t.code == EL_TokComment) {
  }
  m_scanner->SetPosition(t.position);
  return t;
}

bool EL_VedeRedovavuParser::TakeTokenIf(int code) {
  if (PeekToken().code == code) {
    NextToken();
    return true;
  }
  // As if the token had been read and put back: the current token is the
  // previous one too.
  Previous() = Current();
  return false;
}

// Steps back one token only. With "a" previous and "(" current, the scanner returns to "(" and
// both slots hold "a"; the next read makes "(" current and "a" previous again. A second call
// without a read between cannot bring back anything older than "a".
void EL_VedeRedovavuParser::UnreadToken() {
  m_scanner->SetPosition(Current().position);
  // The previous token is current again, and stays the previous one too.
  m_currentSlot ^= 1;
  Previous() = Current();
}

void EL_VedeRedovavuParser::Fail(int code, const EL_Token& token, int expected) const {
  throw Error{code, token, expected};
}

// `code` is what is tested and `expected` only chooses the wording of the message.
void EL_VedeRedovavuParser::Expect(int code, int expected) {
  if (Current().code != code) Fail(15, Current(), expected);
}

void EL_VedeRedovavuParser::ExpectNext(int code) {
  NextToken();
  Expect(code, code);
}

// The exception has to be caught here: if it reached Parse, the same mismatch would be reported as
// Error 1 without the caller's token.
int EL_VedeRedovavuParser::ResultTypeAt(const ELang_Expression& e, const EL_Token& token) const {
  try {
    return e.ResultType();
  } catch (const EL_Exception&) {
    // Operands of different types ("Types Mismatch"): the expression cannot
    // be built as written.
    Fail(8, token);
  }
}

// ---- the whole script

std::unique_ptr<ELang_Script> EL_VedeRedovavuParser::Parse() {
  // The tree's nodes come from one arena instead of one allocation each.
  const EL_NodeArenaScope arena;
  m_ownedRoot = std::make_unique<ELang_Script>(m_scriptName);
  // A plain alias of the owned root, through which the declaration methods add names to the tree.
  m_root = m_ownedRoot.get();
  m_blockDepth = 0;
  m_nesting = 0;
  m_longEntries.clear();
  m_shortEntries.clear();
  m_exitLongRefs.clear();
  m_exitShortRefs.clear();
  m_exitLong = m_exitShort = false;
  try {
    ParseDeclarations();
    m_root->SetBody(ParseStatementList());
    // The statement list can end before the text does. A token left over is reported with expected
    // code 0, "End of file expected".
    if (Current().code != EL_TokEnd) Fail(15, Current(), 0);
    // Runs after the whole body, when the entry names and the references to them have all been
    // collected.
    if (m_mode == EL_ModeSignal) CheckEntryReferences();
  } catch (const EL_Exception&) {
    // The tree's own checks (a kind without a series form, an array too
    // large) are reported as "not implemented" where the parse stood.
    Fail(1, Current());
  }
  // Cleared so that the parser keeps no pointer into a tree that now belongs to the caller.
  m_root = nullptr;
  return std::move(m_ownedRoot);
}

// Sections may come in any order and repeat. The first token that opens none of them is put back,
// so the statement list starts with it.
void EL_VedeRedovavuParser::ParseDeclarations() {
  for (;;) {
    switch (NextToken()) {
      case 23: ParseInputs(); break;
      case 24: ParseVariables(); break;
      case 25: ParseArrays(); break;
      default: UnreadToken(); return;
    }
  }
}

// Returns null with the token put back when it names no type, which lets ParseInputs try an
// expression at the same place.
std::unique_ptr<ELang_ParamType> EL_VedeRedovavuParser::TryParamType() {
  const int code = NextToken();
  switch (code) {
    case 28: return std::make_unique<ELang_ParamType>(1);
    case 29: return std::make_unique<ELang_ParamType>(2);
    case 30: return std::make_unique<ELang_ParamType>(3);
    case 31:
    case 32:
    // Fail does not return, so these three codes cannot run on into the next case.
    case 33: Fail(1, Current());
    case 34: return std::make_unique<ELang_ParamType>(7);
    case 35: return std::make_unique<ELang_ParamType>(8);
    case 36: return std::make_unique<ELang_ParamType>(9);
    case 37: case 38: case 39: case 40: case 41: case 42:
      // Maps 37 to 42 onto types 10 to 15.
      return std::make_unique<ELang_ParamType>(code - 27);
    default:
      UnreadToken();
      return nullptr;
  }
}

void EL_VedeRedovavuParser::ParseInputs() {
  ExpectNext(EL_TokColon);
  for (;;) {
    ExpectNext(EL_TokIdentifier);
    const std::string name = Current().text;
    NextToken();
    if (Current().code == EL_TokLParen) {
      // Copied, because TryParamType reads the token and puts it back, after which Current() is
      // the parenthesis. Error 23 then still points at the token where the type was expected.
      const EL_Token at = PeekToken();
      if (auto type = TryParamType()) {
        if (m_mode != EL_ModeFunction) Fail(22, Current());
        ExpectNext(EL_TokRParen);
        m_root->DeclareInput(name, std::move(type));
      } else {
        if (m_mode == EL_ModeFunction) Fail(23, at);
        m_root->DeclareInput(name, ParseExpression(false));
      }
    } else if (Current().code == EL_TokLBracket) {
      std::vector<std::string> dimensions;
      for (;;) {
        NextToken();
        // Tested after the read but before the identifier check, so one name too many is reported
        // as a missing ']' at that name.
        if (dimensions.size() == static_cast<std::size_t>(EL_MaxIndices)) Fail(15, Current(), EL_TokRBracket);
        Expect(EL_TokIdentifier, EL_TokIdentifier);
        dimensions.push_back(Current().text);
        if (NextToken() != EL_TokComma) break;
      }
      Expect(EL_TokRBracket, EL_TokRBracket);
      ExpectNext(EL_TokLParen);
      auto type = TryParamType();
      if (!type) Fail(4, Current());
      ExpectNext(EL_TokRParen);
      m_root->DeclareArrayInput(name, dimensions, std::move(type));
    } else {
      Fail(15, Current(), EL_TokLParen);
    }
    NextToken();
    if (Current().code == EL_TokSemicolon) return;
    if (Current().code != EL_TokComma) Fail(15, Current(), EL_TokSemicolon);
  }
}

void EL_VedeRedovavuParser::ParseVariables() {
  ExpectNext(EL_TokColon);
  for (;;) {
    ExpectNext(EL_TokIdentifier);
    // A copy, since parsing the initial value overwrites both token slots while the name is still
    // needed for the declaration and for Error 8.
    const EL_Token nameToken = Current();
    ExpectNext(EL_TokLParen);
    EL_ExprPtr initial = ParseExpression(false);
    // The variable has no written type; it takes that of its initial value. This must be read
    // before the expression is moved into the declaration.
    const int type = ResultTypeAt(*initial, nameToken);
    Expect(EL_TokRParen, EL_TokRParen);
    m_root->DeclareVariable(nameToken.text, std::move(initial), type, false);
    NextToken();
    if (Current().code == EL_TokSemicolon) return;
    // A name right after the closing parenthesis means a forgotten comma: "a(1) b(2);" asks for
    // ',' while another stray token asks for ';'.
    if (Current().code == EL_TokIdentifier) Fail(15, Current(), EL_TokComma);
    if (Current().code != EL_TokComma) Fail(15, Current(), EL_TokSemicolon);
  }
}

void EL_VedeRedovavuParser::ParseArrays() {
  ExpectNext(EL_TokColon);
  for (;;) {
    ExpectNext(EL_TokIdentifier);
    const EL_Token nameToken = Current();
    ExpectNext(EL_TokLBracket);
    std::vector<int> sizes;
    for (;;) {
      NextToken();
      if (sizes.size() == static_cast<std::size_t>(EL_MaxIndices)) Fail(15, Current(), EL_TokRBracket);
      Expect(EL_TokInteger, EL_TokInteger);
      // Indexes run from 0 to the written size, so one more element.
      const auto written = platform::text::ParseInt(Current().text);
      // The bound leaves room for the added element: INT_MAX + 1 would not fit an int. A written
      // size of 10 gives 11 elements, indexes 0 to 10.
      if (!written || *written >= INT_MAX) Fail(1, Current());
      sizes.push_back(static_cast<int>(*written + 1));
      // Repeated after each dimension, so an array that is too large is refused at the size that
      // made it so.
      if (EL_ArrayElementCount(sizes) < 0) Fail(1, Current());
      if (NextToken() != EL_TokComma) break;
    }
    Expect(EL_TokRBracket, EL_TokRBracket);
    ExpectNext(EL_TokLParen);
    EL_ExprPtr initial = ParseExpression(false);
    const int type = ResultTypeAt(*initial, nameToken);
    Expect(EL_TokRParen, EL_TokRParen);
    m_root->DeclareArray(nameToken.text, sizes, std::move(initial), type, false);
    NextToken();
    if (Current().code == EL_TokSemicolon) return;
    if (Current().code != EL_TokComma) Fail(15, Current(), EL_TokSemicolon);
  }
}

// ---- errors

namespace {

struct ErrorText {
  const char* ru;
  const char* en;
};

// Indexed by error code minus one, so the order is fixed. A "%s" is replaced by the offending
// token; the texts of codes 15 and 24 are completed by appending to them.
const ErrorText kErrors[30] = {
    {"Нереализовано в текущей версии: %s", "Not implemented in current version: %s"},
    {"Неправильный разделитель.  Утверждения должны оканчиваться на ';'",
     "Wrong separator. Statements should be terminated by ';'"},
    {"Ошибка в левой части присваивания", "Error in the left side of assignment"},
    {"Здесь нужно указать тип параметра", "Parameter type is expected"},
    {"Здесь ожидается знак операции", "Operation sign is expected"},
    {"Здесь ожидается константа, идентификатор или выражение в скобках",
     "Constant, identifier or parenthesized expression expected"},
    {"Неправильный знак операции: %s", "Wrong operation sign: %s"},
    {"Неправильно составленное выражение", "Malformed expression"},
    {"Неправильно сформированный вызов функции", "Malformed function call"},
    {"Размерность индекса не совпадает с размерностью массива", "Index size is in conflict with array dimention"},
    {"Слишком много индексов", "Too many indices"},
    {"Индекс бара должен иметь размерность 1", "Bar index should have dimention 1"},
    {"Перед ELSE не должно быть ';'", "There should be no ';' before ELSE"},
    {"ATS_IS_ALLOWED_ONLY_IN_EXIT_ORDERS", "ATS_IS_ALLOWED_ONLY_IN_EXIT_ORDERS"},
    {"Ошибка: %s. Здесь ожидается ", "Error: %s. "},
    {"ORDERS_IN_SIGNALS_ONLY", "ORDERS_IN_SIGNALS_ONLY"},
    {"Нет такого ордера!", "No such trading order!"},
    {"Can't longexit from short entry", "Can't longexit from short entry"},
    {"Can't shortexit from long entry", "Can't shortexit from long entry"},
    {"Здесь ожидается  STOP или LIMIT", "STOP or LIMIT expected"},
    {"Укажите имя сигнала в кавычках!", "Signal name in quotes required!"},
    {"Здесь должно стоять арифметическое выражение!", "Numeric expression is expected here!"},
    {"Здесь должен быть указан тип параметра!", "Type description is expected here!"},
    {"Неизвестная функция: ", "Undefined function: "},
    {"Здесь ожидается запятая или скобка", "',' or ')' expected here"},
    {"Пропущен BEGIN", "BEGIN is missing"},
    {"Где-то выше пропущен END", "The word END was expected before end of file"},
    {"Для возврата значения укажите здесь имя функции", "To specify return value write here function name"},
    {"Здесь нельзя ссылаться на предыдущие бары", "Reference to previous bars is not allowed here"},
    {"Здесь должна следовать точка с запятой", "Semicolon should follow here"},
};

// Takes token codes, not error codes. A code without an entry adds nothing, and the message ends
// after the offending token.
ErrorText Expected(int code) {
  switch (code) {
    case 0: return {"конец файла", "End of file expected"};
    case 1: return {"идентификатор", "Indentifier expected"};
    case 2: return {"целое число", "Integer expected"};
    case 4: return {"строка", "string"};
    case 6: return {"':'", "':'"};
    case 7: return {"','", "','"};
    case 8: return {"';'", "';'"};
    case 9: return {"'('", "'('"};
    case 10: return {"')'", "')'"};
    case 11: return {"'['", "'['"};
    case 12: return {"']'", "']'"};
    case 19: return {"'='", "'='"};
    case 44: return {"'THEN'", "'THEN'"};
    case 51: return {"'TO' или 'DOWNTO'", "'TO' or 'DOWNTO' expected"};
    case 64: return {"LOTS", "LOTS"};
    case 65: return {"BAR", "BAR"};
    case 73:
    case 84: return {"CLOSE", "CLOSE"};
    case 77: return {"HIGHER", "HIGHER"};
    case 78: return {"ENTRY", "ENTRY"};
    case 87: return {"AGO", "AGO"};
    default: return {"", ""};
  }
}

// For code 15 at ")" with expected code 8 the English result is "Error:  ')'. ';'": the quoted
// token goes in for "%s", then the expected part is appended. A code outside 1 to 30 gets a fixed
// text instead of indexing the table.
std::string Compose(const EL_VedeRedovavuParser::Error& error, bool russian) {
  if (error.code < 1 || error.code > 30) return "Parser Error";
  const ErrorText& t = kErrors[error.code - 1];
  std::string text = russian ? t.ru : t.en;
  std::string token = error.token.text;
  if (error.code == 15) token = " '" + token + "'";
  if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, token);
  if (error.code == 15) {
    const ErrorText e = Expected(error.expected);
    text += russian ? e.ru : e.en;
  }
  if (error.code == 24) text += error.token.text;
  return text;
}

}  // namespace

// Composes the message in both languages and leaves the choice to LocalizedText.
std::string EL_ParserErrorText(const EL_VedeRedovavuParser::Error& error) {
  return LocalizedText(Compose(error, true), Compose(error, false));
}

std::string EL_ParserErrorTextEnglish(const EL_VedeRedovavuParser::Error& error) { return Compose(error, false); }

}  // namespace script
