#pragma once
// Tokens of the script language and the hand-written scanner that makes them.
//
// The scanner works on the windows-1251 bytes of a script, one byte per
// character, so every position, line and column it reports is a character
// index of the text the user typed. Words are upper-cased (ASCII letters
// only) and looked up in the keyword table; string and comment texts are
// handed out as UTF-8.
#include <string>
#include <string_view>

namespace script {

// Token codes the scanner makes itself; keywords use 23..89 (see
// EL_KeywordCode). Named because the parser and the editor test them.
enum EL_TokenCode : int {
  EL_TokEnd = 0,
  EL_TokIdentifier = 1,
  EL_TokInteger = 2,
  EL_TokReal = 3,
  EL_TokString = 4,
  EL_TokComment = 5,
  EL_TokColon = 6,
  EL_TokComma = 7,
  EL_TokSemicolon = 8,
  EL_TokLParen = 9,
  EL_TokRParen = 10,
  EL_TokLBracket = 11,
  EL_TokRBracket = 12,
  EL_TokPlus = 13,
  EL_TokMinus = 14,
  EL_TokStar = 15,
  EL_TokSlash = 16,
  EL_TokLess = 17,
  EL_TokLessEqual = 18,
  EL_TokEqual = 19,
  EL_TokNotEqual = 20,
  EL_TokGreaterEqual = 21,
  EL_TokGreater = 22,
  EL_TokFirstKeyword = 23,
  EL_TokLastKeyword = 89,
};

struct EL_Token {
  int code = EL_TokEnd;
  int position = -1;  // index of the first character in the text
  std::string text;   // upper-cased word, number as written, string/comment body (UTF-8)
  int line = -1;      // from 0
  int column = -1;    // from 0
};

// The keyword's code for an upper-cased word, 0 when it is no keyword. The
// table is built once and never changes, so any thread may ask.
int EL_KeywordCode(std::string_view upperWord);
// Number of words in the keyword table (several words share a code).
int EL_KeywordCount();
// Every keyword in word order, for the word lists and the editor.
struct EL_KeywordEntry {
  const char* word;
  int code;
};
const EL_KeywordEntry* EL_KeywordTable(int& count);
// The colour words share one code; the parser maps them to colours.
inline constexpr int EL_TokColour = 57;

class EL_VedeRedovavuScanner {
 public:
  // Kinds of scanner failure; the texts are in EL_ScannerErrorText.
  enum ErrorKind : int {
    kUnrecognisedSymbol = 1,  // a character no token starts with
    kUnexpectedSymbol = 2,    // a second decimal point in a number
    kUnexpectedEnd = 3,       // the text ends inside a string or comment
  };

  struct Error {
    int position = 0;     // index of the offending character (kind 3: the text length)
    int kind = 0;
    char character = 0;   // the offending windows-1251 byte; 0 for kind 3 and
                          // for a character windows-1251 cannot hold
    int line = 0;
    int column = 0;
    std::string symbol;   // the offending character as UTF-8, for messages
  };

  // `cp1251` is the script as windows-1251 bytes.
  explicit EL_VedeRedovavuScanner(std::string cp1251);

  // A scanner over a UTF-8 script. A character windows-1251 has no byte for
  // is refused here (Error kind 1 at its character index), never turned into
  // a '?' that would scan as something else.
  static EL_VedeRedovavuScanner FromUtf8(std::string_view utf8);

  // Fills `token`; false (and code 0) at the end of the text. Comments come
  // back as tokens; skipping them is the parser's business.
  bool Next(EL_Token& token);

  // Back to the start of a token already read on the current line.
  void SetPosition(int position);
  // Where the scanner stands: reading from an equal place gives the same
  // tokens. MoveTo returns to a place saved by Here.
  struct Place {
    int pos = 0, line = 0, column = 0;
    bool operator==(const Place&) const = default;
  };
  Place Here() const { return {m_pos, m_line, m_column}; }
  void MoveTo(const Place& place) {
    m_pos = place.pos;
    m_line = place.line;
    m_column = place.column;
  }
  int Position() const { return m_pos; }
  int Length() const { return m_len; }

 private:
  char Read();
  void StepBack();
  // The token from here (after the blanks).
  bool Scan(EL_Token& token);
  [[noreturn]] void Fail(int kind, int position, char c) const;

  std::string m_text;
  int m_len = 0;
  int m_pos = 0;
  int m_line = 0;
  int m_column = -1;
  char m_last = 0;
};

// The windows-1251 bytes of a UTF-8 script, or the scanner's kind-1 error at
// the first character that has no such byte.
std::string EL_ScriptToCp1251(std::string_view utf8);

// The message the user sees for a scanner error (Russian), with the
// character put in for %s.
std::string EL_ScannerErrorText(const EL_VedeRedovavuScanner::Error& error);
// The English twin, for logs.
std::string EL_ScannerErrorTextEnglish(const EL_VedeRedovavuScanner::Error& error);

}  // namespace script
