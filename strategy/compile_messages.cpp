/*
 * Builds the message for a failed compile from the scanner's or parser's error object. The error
 * number picks a Russian and English pair from a table, LocalizedText chooses between the two, and
 * the offending symbol or token replaces the "%s". Numbers outside a table give a fixed English
 * text, so a new error number needs a new table entry and a wider range check.
 */
#include "strategy/compile_messages.h"

#include "foundation/localized_text.h"

namespace script_messages {

namespace {

// Both texts of a pair need the "%s" if either has it, otherwise the symbol is lost in one of the
// languages.
struct Pair {
  const char* russian;
  const char* english;
};

// Fills the one "%s" of a message (a message without one is returned as it is).
std::string Fill(const char* format, const std::string& value) {
  // The value is inserted as plain text and not used as a printf format, so a symbol such as "%"
  // comes out unchanged. Only the first "%s" is replaced.
  std::string text = format;
  if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

std::string Text(const Pair& pair, const std::string& value = {}) {
  // The result of LocalizedText lives until the end of this statement, and Fill copies the
  // characters into its own string, so the pointer is not used after it expires.
  return Fill(LocalizedText(pair.russian, pair.english).c_str(), value);
}

// What code 15 appends for the token the parser expected.
std::string ExpectedText(int token) {
  // The case numbers are the parser's token numbers and must change together with them.
  // Punctuation and keywords of the language are the same in both languages, so they bypass
  // LocalizedText.
  switch (token) {
    case 0: return LocalizedText("конец файла", "End of file expected");
    case 1: return LocalizedText("идентификатор", "Indentifier expected");
    case 2: return LocalizedText("целое число", "Integer expected");
    case 4: return LocalizedText("строка", "string");
    case 6: return "':'";
    case 7: return "','";
    case 8: return "';'";
    case 9: return "'('";
    case 10: return "')'";
    case 11: return "'['";
    case 12: return "']'";
    case 19: return "'='";
    case 44: return "'THEN'";
    case 51: return LocalizedText("'TO' или 'DOWNTO'", "'TO' or 'DOWNTO' expected");
    case 64: return "LOTS";
    case 65: return "BAR";
    // Two different tokens are shown by the same word.
    case 73:
    case 84: return "CLOSE";
    case 77: return "HIGHER";
    case 78: return "ENTRY";
    case 87: return "AGO";
    // For a token without a text the message simply ends after the offending token.
    default: return {};
  }
}

}  // namespace

std::string ScannerMessage(const script::EL_VedeRedovavuScanner::Error& error) {
  // The position in the table carries the meaning: kind 1 is the first entry, so entries can't be
  // reordered or removed on their own.
  static const Pair kinds[] = {
      {"Неиспользуемый символ: %s", "Unrecognized symbol: %s"},
      {"Неуместный символ: %s", "Unexpected symbol: %s"},
      {"Неожиданный конец файла", "Unexpected end of file"},
  };
  // Checked before the table is indexed with kind - 1; kind 0 would otherwise read in front of it.
  if (error.kind < 1 || error.kind > 3) return "Scanner Error";
  return Text(kinds[error.kind - 1], error.symbol);
}

std::string ParserMessage(const script::EL_VedeRedovavuParser::Error& error) {
  // Entry n - 1 belongs to parser code n: code 24 with the token FOO reads entry 23 and gives
  // "Undefined function: FOO". Entries without "%s" ignore the token.
  static const Pair codes[] = {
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
      {"Неизвестная функция: %s", "Undefined function: %s"},
      {"Здесь ожидается запятая или скобка", "',' or ')' expected here"},
      {"Пропущен BEGIN", "BEGIN is missing"},
      {"Где-то выше пропущен END", "The word END was expected before end of file"},
      {"Для возврата значения укажите здесь имя функции", "To specify return value write here function name"},
      {"Здесь нельзя ссылаться на предыдущие бары", "Reference to previous bars is not allowed here"},
      {"Здесь должна следовать точка с запятой", "Semicolon should follow here"},
  };
  // The upper limit is the number of entries in the table; add to both together.
  if (error.code < 1 || error.code > 30) return "Parser Error";
  const std::string& token = error.token.text;
  // Code 15 is the one that also names what was expected. With the token ")" and expected token 8,
  // the English text is "Error:  ')'. ';'"; the second blank after the colon comes from the value,
  // which starts with one.
  if (error.code == 15) return Text(codes[14], " '" + token + "'") + ExpectedText(error.expected);
  return Text(codes[error.code - 1], token);
}

}  // namespace script_messages
