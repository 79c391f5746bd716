#pragma once
// The script parser: recursive descent with one token of look-ahead over the
// scanner's tokens, building the syntax tree under an ELang_Script root.
//
// Parse and ParseExpression throw only EL_VedeRedovavuScanner::Error,
// EL_VedeRedovavuParser::Error and EL_VedeRedovavuParser::Interrupted; a
// failed parse leaves no partial tree behind.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "script/el_nodes.h"
#include "script/el_orders.h"
#include "script/el_scanner.h"
#include "script/el_script.h"

namespace script {

// What is parsed: the kinds of a whole-script compile, and watch expressions.
enum EL_ParserMode : int {
  EL_ModeFunction = 0,   // inputs declare parameter types; the own name is the result
  EL_ModeIndicator = 1,  // inputs declare default values
  EL_ModeSignal = 2,     // trading statements allowed (also a lone expression)
  EL_ModeWatch = 3,      // names looked up in an existing script, nothing declared
};

// Nesting the parser accepts in expressions and statements; deeper source is
// refused (Error 8) so that no later walk of the tree can exhaust the stack.
inline constexpr int EL_MaxTreeDepth = 1000;

class EL_VedeRedovavuParser {
 public:
  struct Error {
    int code = 0;       // 1..30
    EL_Token token;     // where the error is (text, line, column)
    int expected = 0;   // code 15: the token code that was expected
  };
  struct Interrupted {};

  // `text` is the script as UTF-8.
  EL_VedeRedovavuParser(std::string_view scriptName, std::string_view text, int mode);
  ~EL_VedeRedovavuParser();
  EL_VedeRedovavuParser(const EL_VedeRedovavuParser&) = delete;
  EL_VedeRedovavuParser& operator=(const EL_VedeRedovavuParser&) = delete;

  // The whole text as a script; the caller owns the result.
  std::unique_ptr<ELang_Script> Parse();
  // One expression from the next token, under the root given by UseRoot;
  // the current token is then the one that ended it.
  EL_ExprPtr ParseExpression(bool inArgumentList = false);
  // One expression on its own: it ends at the first token that cannot
  // continue it, and what follows is not looked at.
  EL_ExprPtr ParseStandaloneExpression();
  // The root stand-alone expressions are built under (owned or not).
  void UseRoot(ELang_Script* root, bool owned);

  int GetTextLength() const { return m_textLength; }
  // What a signal's statements do (for its settings): Buy, Sell, ExitLong
  // and ExitShort statements parsed.
  bool HasLongEntries() const { return !m_longEntries.empty(); }
  bool HasShortEntries() const { return !m_shortEntries.empty(); }
  bool HasExitLong() const { return m_exitLong; }
  bool HasExitShort() const { return m_exitShort; }
  // Called with the scanner position after every token read (and the text
  // length at the end); the compile thread reports progress through it.
  void SetProgress(std::function<void(int position)> progress) { m_progress = std::move(progress); }
  // Any thread may ask the parse to stop; it ends with Interrupted at the
  // next token read.
  void Stop() { m_stop.fetch_add(1); }
  std::atomic<int>& StopCounter() { return m_stop; }

 private:
  struct Bracket;   // an index or bars-ago bracket after a name
  struct Operand;   // an expression with its tree depth
  class Nesting;    // counts recursion, refuses past EL_MaxTreeDepth
  class StackFrame; // an expression's part of the operand and operator stacks

  // ---- tokens
  int NextToken();
  // The next token, the scanner left where it was; valid until the next peek.
  const EL_Token& PeekToken();
  const EL_Token& PeekTokenKeepNoise();
  void UnreadToken();
  // Reads the next token when it is `code`; otherwise the tokens stand as
  // after reading it and UnreadToken.
  bool TakeTokenIf(int code);
  [[noreturn]] void Fail(int code, const EL_Token& token, int expected = 0) const;
  void Expect(int code, int expected);  // current token must be `code`, else Error 15
  void ExpectNext(int code);            // NextToken, then Expect

  // ---- declarations
  void ParseDeclarations();
  void ParseInputs();
  void ParseVariables();
  void ParseArrays();
  std::unique_ptr<ELang_ParamType> TryParamType();

  // ---- statements
  std::unique_ptr<ELang_Block> ParseStatementList();
  EL_NodePtr ParseStatement();
  EL_NodePtr ParseIf();
  EL_NodePtr ParseFor();
  EL_NodePtr ParseWhile();
  EL_NodePtr ParsePrint();
  EL_NodePtr ParseIncludeSignal();
  EL_NodePtr ParseOrder(int keyword);
  std::unique_ptr<ELang_Assignment> ParseAssignment(EL_ExprPtr& target, bool required);
  std::optional<EL_Token> ParseEntryName();
  std::unique_ptr<ELang_OrderTiming> ParseTiming(int keyword);
  std::unique_ptr<ELang_OrderTiming> ParsePriceOrder(int keyword);
  void CheckEntryReferences();

  // ---- expressions
  enum class Ending { Terminator, Price, AnyToken };
  Operand ParseExpressionDepth(bool inArgumentList, Ending ending = Ending::Terminator);
  Operand ParseOperand(bool inArgumentList);
  Operand ParsePostfix(Operand operand);
  Operand ParseName();
  Bracket ParseBracket();
  int ParseDataStream();
  std::vector<EL_ExprPtr> ParseArguments(int& depth);
  Operand BuildNameRef(const std::string& name, const EL_Token& nameToken, Bracket a, Bracket b);
  Operand BuildCall(std::string name, const EL_Token& nameToken, Bracket a, Bracket b,
                    std::vector<EL_ExprPtr> args, Bracket c, int stream, int depth);
  // Builds the operators of `level` and above at the top of the stacks
  // (not below the given bases) into operands.
  void Reduce(int level, std::size_t operandBase, std::size_t operatorBase);
  Operand Build(const EL_Token& op, Operand left, Operand right);
  void Register(ELang_FunctionCall* call);
  // Promotes a variable whose past is read; a kind without a series form
  // becomes Error 1 at the name.
  void PromoteAt(const std::string& name, const EL_Token& nameToken);
  int ResultTypeAt(const ELang_Expression& e, const EL_Token& token) const;

  std::string m_scriptName;
  int m_mode;
  std::optional<EL_VedeRedovavuScanner::Error> m_conversionError;
  std::unique_ptr<EL_VedeRedovavuScanner> m_scanner;
  int m_textLength = 0;
  // The current token and the one before it; reading a token turns the
  // older slot into the current one, so no token text is copied.
  EL_Token& Current() { return m_tokens[m_currentSlot]; }
  const EL_Token& Current() const { return m_tokens[m_currentSlot]; }
  EL_Token& Previous() { return m_tokens[m_currentSlot ^ 1]; }
  EL_Token m_tokens[2];
  int m_currentSlot = 0;
  // The token PeekToken read, valid while the scanner stands at m_peekAt
  // (where it was put back to); m_peekEnd is where reading it ends.
  EL_Token m_peeked;
  bool m_peekValid = false;
  EL_VedeRedovavuScanner::Place m_peekAt, m_peekEnd;
  EL_Token m_peekedKeepNoise;  // the token PeekTokenKeepNoise read
  int m_blockDepth = 0;
  int m_nesting = 0;
  ELang_Script* m_root = nullptr;
  std::unique_ptr<ELang_Script> m_ownedRoot;
  std::vector<std::string> m_longEntries, m_shortEntries;
  std::vector<EL_Token> m_exitLongRefs, m_exitShortRefs;
  bool m_exitLong = false, m_exitShort = false;
  // Operands and operators of the expressions being parsed (StackFrame);
  // declared after the root, so that operands a failed parse left behind go
  // before it.
  std::vector<Operand> m_operandStack;
  std::vector<EL_Token> m_operatorStack;
  std::function<void(int)> m_progress;
  std::atomic<int> m_stop{0};
};

// The message the script editor shows for a parse error (Russian).
std::string EL_ParserErrorText(const EL_VedeRedovavuParser::Error& error);
std::string EL_ParserErrorTextEnglish(const EL_VedeRedovavuParser::Error& error);

// One expression parsed on its own (input values, optimiser parameters),
// with the calls made while parsing it.
class EL_ParsedExpression {
 public:
  EL_ParsedExpression(std::unique_ptr<ELang_Script> scratch, EL_ExprPtr expression);
  ~EL_ParsedExpression();
  ELang_Expression* Expression() const { return m_expression.get(); }
  const std::vector<ELang_FunctionCall*>& Calls() const { return m_calls; }
  // Binds the expression as the value of the script's input `inputName`
  // (the previous value is deleted; the calls join the script's call list
  // and the script's calls are bound again). False when there is no such
  // input; the script is then unchanged.
  bool AssignToInput(std::string_view inputName, ELang_Script& script);

 private:
  std::unique_ptr<ELang_Script> m_scratch;  // owns names declared while parsing
  EL_ExprPtr m_expression;
  std::vector<ELang_FunctionCall*> m_calls;  // not owned
};

// Parses one expression as the pseudo-script "EXPRESSION"; tokens after it
// are not looked at. Throws the scanner's and parser's errors.
std::unique_ptr<EL_ParsedExpression> EL_ParseExpression(std::string_view text);
// Parses `valueText` and binds it to the input; false when the input does
// not exist. Parse errors reach the caller.
bool EL_SetInputValue(std::string_view valueText, std::string_view inputName, ELang_Script& script);
// A debugger watch expression over the context's script: names must exist
// already, nothing is declared or promoted, and the calls wait in the
// script's watch list for binding. Null when the context has no script.
EL_ExprPtr EL_ParseWatchExpression(EL_ExecutionContext& context, std::string_view text);

}  // namespace script
