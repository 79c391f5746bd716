/*
 * Converts a UTF-8 script to windows-1251 bytes and cuts those bytes into tokens. Conversion comes
 * first and refuses any character without a byte, so the scanner can treat one byte as one
 * character. Next skips blanks and line ends, then Scan picks the token kind from the first
 * character, and words are looked up in a keyword table built on first use. Position, line and
 * column describe one cursor and must move together. Failures are thrown as Error values, which
 * the text functions at the end turn into messages.
 */
#include "script/el_scanner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "foundation/localized_text.h"
#include "platform/text/text.h"

namespace script {
namespace {

// byWord owns the strings, while entries and buckets only point into its nodes. Map nodes stay put
// when the map grows or is moved, so the pointers survive the return from the builder; a copied
// Keywords would still point into the original.
struct Keywords {
  std::map<std::string, int, std::less<>> byWord;
  std::vector<EL_KeywordEntry> entries;  // in word order, pointing into byWord
  // The words again by length and first letter, for the scanner's look-up
  // of every word it reads (a few short compares instead of a tree walk).
  static constexpr std::size_t kMaxLength = 31;
  // Each length has 27 slots: A to Z, then one shared by every other first character. BAR goes to
  // 3 * 27 + 1 = 82. The word must not be empty, because front() needs a character.
  static std::size_t Bucket(std::string_view word) {
    const char c = word.front();
    return word.size() * 27 + (c >= 'A' && c <= 'Z' ? static_cast<std::size_t>(c - 'A') : 26);
  }
  // Lengths 0 to 31 give 32 * 27 = 864 slots. The highest index is 31 * 27 + 26 = 863, so Bucket
  // stays in range for any word up to kMaxLength.
  std::vector<std::vector<std::pair<std::string_view, int>>> buckets =
      std::vector<std::vector<std::pair<std::string_view, int>>>((kMaxLength + 1) * 27);
};

const Keywords& KeywordMap() {
  static const Keywords keywords = [] {
    static const EL_KeywordEntry fixed[] = {
        {"INPUTS", 23}, {"INPUT", 23}, {"VARIABLES", 24}, {"VARIABLE", 24}, {"VARS", 24},
        {"VAR", 24}, {"ARRAYS", 25}, {"ARRAY", 25}, {"BEGIN", 26}, {"END", 27},
        {"NUMERIC", 28}, {"NUMERICSERIES", 29}, {"NUMERICSIMPLE", 30}, {"STRING", 31},
        {"STRINGSIMPLE", 32}, {"STRINGSERIES", 33}, {"TRUEFALSE", 34},
        {"TRUEFALSESIMPLE", 35}, {"TRUEFALSESERIES", 36}, {"NUMERICARRAY", 37},
        {"TRUEFALSEARRAY", 38}, {"STRINGARRAY", 39}, {"NUMERICARRAYREF", 40},
        {"TRUEFALSEARRAYREF", 41}, {"STRINGARRAYREF", 42}, {"IF", 43}, {"THEN", 44},
        {"ELSE", 45}, {"OR", 46}, {"AND", 47}, {"TRUE", 48}, {"FALSE", 49}, {"FOR", 50},
        {"TO", 51}, {"DOWNTO", 52}, {"WHILE", 53}, {"CROSSES", 54}, {"CROSS", 54},
        {"ABOVE", 55}, {"OVER", 55}, {"BELOW", 56}, {"UNDER", 56},
        {"ORANGE", 57}, {"BLACK", 57}, {"BLUE", 57}, {"CYAN", 57}, {"GREEN", 57},
        {"MAGENTA", 57}, {"RED", 57}, {"YELLOW", 57}, {"WHITE", 57}, {"DARKBLUE", 57},
        {"DARKCYAN", 57}, {"DARKGREEN", 57}, {"DARKMAGENTA", 57}, {"DARKRED", 57},
        {"DARKBROWN", 57}, {"DARKGRAY", 57}, {"LIGHTGRAY", 57},
        {"BUY", 58}, {"SELL", 59}, {"EXITLONG", 60}, {"EXITSHORT", 61},
        {"SHARES", 62}, {"SHARE", 62}, {"CONTRACTS", 63}, {"CONTRACT", 63},
        {"LOTS", 64}, {"LOT", 64}, {"BAR", 65}, {"BARS", 65}, {"THIS", 66}, {"NEXT", 67},
        {"ON", 68}, {"AT", 69}, {"AT$", 70}, {"FROM", 71}, {"MARKET", 72},
        {"STOP", 74}, {"LIMIT", 75}, {"LOWER", 76}, {"HIGHER", 77}, {"ENTRY", 78},
        {"POINTS", 79}, {"POINT", 79}, {"TOTAL", 80}, {"THE", 81}, {"TOMORROW", 82},
        {"OPEN", 83}, {"O", 83}, {"CLOSE", 84}, {"C", 84},
        {"INCLUDESIGNAL", 85}, {"INCLUDESYSTEM", 85}, {"OF", 86}, {"AGO", 87},
        {"PRINT", 88},
    };
    Keywords k;
    for (const auto& e : fixed) k.byWord.emplace(e.word, e.code);
    // DATA1 to DATA50 all share code 89. DATA0, DATA01 and DATA51 are not in the table and scan as
    // identifiers.
    for (int n = 1; n <= 50; ++n) k.byWord.emplace("DATA" + std::to_string(n), 89);
    // Runs after the last insertion, so entries come out in the map's byte order, where DATA10
    // stands before DATA2.
    for (const auto& [word, code] : k.byWord) {
      k.entries.push_back({word.c_str(), code});
      k.buckets[Keywords::Bucket(word)].emplace_back(word, code);
    }
    return k;
  }();
  return keywords;
}

// ASCII only: a Cyrillic byte starts no word, and outside strings and comments it ends in
// kUnrecognisedSymbol.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordStart(char c) { return IsLetter(c) || c == '_' || c == '$' || c == '@'; }
bool IsWordChar(char c) { return IsWordStart(c) || IsDigit(c); }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Where character `index` of a text stands, counted the way the scanner
// counts lines and columns between tokens.
void LineAndColumn(std::string_view cp1251, int index, int& line, int& column) {
  line = 0;
  column = -1;
  for (int i = 0; i < index && i < static_cast<int>(cp1251.size()); ++i) {
    ++column;
    if (cp1251[i] == '\n') {
      ++line;
      column = -1;
    } else if (cp1251[i] == '\r') {
      column = -1;
    }
  }
  ++column;
}

std::string SymbolText(char c) { return platform::text::FromCp1251(std::string_view(&c, 1)); }

}  // namespace

int EL_KeywordCode(std::string_view upperWord) {
  // An empty word has no first letter and one over 31 characters would index past the buckets, so
  // both are answered as no keyword before Bucket is called.
  if (upperWord.empty() || upperWord.size() > Keywords::kMaxLength) return 0;
  for (const auto& [word, code] : KeywordMap().buckets[Keywords::Bucket(upperWord)])
    if (word == upperWord) return code;
  return 0;
}

int EL_KeywordCount() { return static_cast<int>(KeywordMap().byWord.size()); }

// The returned array belongs to the static table, so callers must not free it.
const EL_KeywordEntry* EL_KeywordTable(int& count) {
  const auto& entries = KeywordMap().entries;
  count = static_cast<int>(entries.size());
  return entries.data();
}

std::string EL_ScriptToCp1251(std::string_view utf8) {
  std::string out;
  // Every character takes at least one UTF-8 byte and gives exactly one output byte, so the output
  // never outgrows this reservation.
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // A run of ASCII is the same bytes in both; eight bytes are looked at
    // at once while none of them has its top bit.
    const std::size_t run = pos;
    // memcpy reads the eight bytes without needing alignment, and the mask tests each top bit
    // whatever the byte order. A block holding a non-ASCII byte is left to the bytewise loop
    // below, which takes the ASCII bytes before it.
    while (pos + 8 <= utf8.size()) {
      std::uint64_t word;
      std::memcpy(&word, utf8.data() + pos, sizeof word);
      if ((word & 0x8080808080808080ULL) != 0) break;
      pos += 8;
    }
    while (pos < utf8.size() && static_cast<unsigned char>(utf8[pos]) < 0x80) ++pos;
    out.append(utf8.data() + run, pos - run);
    if (pos == utf8.size()) break;
    // The loop relies on this call moving pos past the character.
    const char32_t cp = platform::text::DecodeUtf8(utf8, pos);
    const int byte = platform::text::UnicodeToCp1251(cp);
    // An invalid UTF-8 byte decodes as U+FFFD, which the code page lacks too.
    if (byte < 0) {
      EL_VedeRedovavuScanner::Error e;
      e.kind = EL_VedeRedovavuScanner::kUnrecognisedSymbol;
      // The output size is the character index, not the UTF-8 offset. If one two-byte Cyrillic
      // letter precedes the bad character, the position is 1, not 2.
      e.position = static_cast<int>(out.size());
      e.character = 0;
      LineAndColumn(out, e.position, e.line, e.column);
      platform::text::AppendUtf8(e.symbol, cp);
      throw e;
    }
    out += static_cast<char>(byte);
  }
  return out;
}

// m_len is measured on m_text, not on the moved-from parameter, which works because m_text is
// declared before m_len.
EL_VedeRedovavuScanner::EL_VedeRedovavuScanner(std::string cp1251)
    : m_text(std::move(cp1251)), m_len(static_cast<int>(m_text.size())) {}

EL_VedeRedovavuScanner EL_VedeRedovavuScanner::FromUtf8(std::string_view utf8) {
  return EL_VedeRedovavuScanner(EL_ScriptToCp1251(utf8));
}

// Advances even at the end, where it returns 0, so one StepBack undoes one Read there too.
// Afterwards m_column is the column of the character just read, while m_pos is already one
// further.
char EL_VedeRedovavuScanner::Read() {
  m_last = m_pos < m_len ? m_text[m_pos] : 0;
  ++m_pos;
  ++m_column;
  return m_last;
}

// The line needs no undoing, because Read does not count line ends; its callers do.
void EL_VedeRedovavuScanner::StepBack() {
  if (m_pos > 0) --m_pos;
  --m_column;
}

// The column shifts by the same distance as the position, which holds only within one line. From
// position 20 and column 8, going to 15 gives column 3. MoveTo is the way back across lines.
void EL_VedeRedovavuScanner::SetPosition(int position) {
  m_column += position - m_pos;
  m_pos = position;
}

// Line and column come from the cursor, so call this straight after reading the offending
// character, before any StepBack. A zero c leaves the symbol empty.
void EL_VedeRedovavuScanner::Fail(int kind, int position, char c) const {
  Error e;
  e.kind = kind;
  e.position = position;
  e.character = c;
  e.line = m_line;
  e.column = m_column;
  if (c != 0) e.symbol = SymbolText(c);
  throw e;
}

bool EL_VedeRedovavuScanner::Next(EL_Token& token) {
  token.text.clear();
  // Past blanks and line ends, counted on local copies (the same steps as
  // reading them one by one and stepping back from the first other
  // character).
  int pos = m_pos, line = m_line, column = m_column;
  const char* text = m_text.data();
  while (pos < m_len) {
    const char c = text[pos];
    if (c == ' ' || c == '\t') {
      ++column;
    } else if (c == '\n') {
      ++line;
      // With -1 here the next character lands in column 0. Only '\n' raises the line, so "\r\n"
      // counts once.
      column = -1;
    } else if (c == '\r') {
      column = -1;
    } else {
      break;
    }
    ++pos;
  }
  m_pos = pos;
  m_line = line;
  m_column = column;
  return Scan(token);
}

bool EL_VedeRedovavuScanner::Scan(EL_Token& token) {
  // Position and line are taken before Read moves on, the column after it, because m_column names
  // the last character read.
  token.position = m_pos;
  token.line = m_line;
  const char c = Read();
  token.column = m_column;

  // Next cleared the text.
  auto single = [&](int code) {
    token.code = code;
    token.text.push_back(c);
    return true;
  };

  switch (c) {
    case 0:
      token.code = EL_TokEnd;
      return false;
    // There is no escape character: the next quote ends the string, and the quotes are left out of
    // the text.
    case '"': {
      std::string body;
      for (;;) {
        const char s = Read();
        if (s == 0) Fail(kUnexpectedEnd, m_len, 0);
        if (s == '"') break;
        body += s;
      }
      token.code = EL_TokString;
      token.text = platform::text::FromCp1251(body);
      return true;
    }
    // Comments do not nest. "{a{b}c}" gives the comment "a{b", then the word C, and the last brace
    // fails as an unrecognised symbol.
    case '{': {
      std::string body;
      for (;;) {
        const char s = Read();
        if (s == 0) Fail(kUnexpectedEnd, m_len, 0);
        if (s == '}') break;
        // Next never sees line ends inside a comment, so they are counted here; otherwise every
        // later token would report too low a line.
        if (s == '\n') {
          ++m_line;
          m_column = -1;
        } else if (s == '\r') {
          m_column = -1;
        }
        body += s;
      }
      token.code = EL_TokComment;
      token.text = platform::text::FromCp1251(body);
      return true;
    }
    case ':': return single(EL_TokColon);
    case ',': return single(EL_TokComma);
    case ';': return single(EL_TokSemicolon);
    case '(': return single(EL_TokLParen);
    case ')': return single(EL_TokRParen);
    case '[': return single(EL_TokLBracket);
    case ']': return single(EL_TokRBracket);
    case '+': return single(EL_TokPlus);
    case '-': return single(EL_TokMinus);
    case '*': return single(EL_TokStar);
    case '/': return single(EL_TokSlash);
    case '=': return single(EL_TokEqual);
    case '<': {
      const char n = Read();
      if (n == '=') {
        token.code = EL_TokLessEqual;
        token.text = "<=";
      } else if (n == '>') {
        token.code = EL_TokNotEqual;
        token.text = "<>";
      } else {
        // The character belongs to the next token. At the end of the text this undoes the Read
        // that returned 0.
        StepBack();
        token.code = EL_TokLess;
        token.text = "<";
      }
      return true;
    }
    case '>': {
      const char n = Read();
      if (n == '=') {
        token.code = EL_TokGreaterEqual;
        token.text = ">=";
      } else {
        StepBack();
        token.code = EL_TokGreater;
        token.text = ">";
      }
      return true;
    }
    default:
      break;
  }

  // A digit may continue a word but not start one: X2 is one identifier, 2X is the integer 2
  // followed by X.
  if (IsWordStart(c)) {
    // The word's characters at once: the same steps as reading them one by
    // one (a word never spans a line).
    const int start = m_pos - 1;
    int end = m_pos;
    while (end < m_len && IsWordChar(m_text[static_cast<std::size_t>(end)])) ++end;
    // Leaves the column on the word's last character, as Read would. A four-letter word starting
    // at column 3 adds 3 and ends at 6.
    m_column += end - m_pos;
    m_pos = end;
    token.text.append(m_text, static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    // Must come before the look-up, since the table holds upper-case words only.
    for (char& w : token.text) w = AsciiUpper(w);
    const int code = EL_KeywordCode(token.text);
    token.code = code != 0 ? code : EL_TokIdentifier;
    return true;
  }

  // A point anywhere makes the number real, so "5." and ".5" are both EL_TokReal. "1.2.3" fails at
  // index 3, its second point. A sign is a token of its own.
  if (c == '.' || IsDigit(c)) {
    bool point = c == '.';
    token.text += c;
    for (;;) {
      const char d = Read();
      if (d == '.') {
        if (point) Fail(kUnexpectedSymbol, m_pos - 1, d);
        point = true;
      } else if (!IsDigit(d)) {
        StepBack();
        break;
      }
      token.text += d;
    }
    token.code = point ? EL_TokReal : EL_TokInteger;
    return true;
  }

  // Fail does not return, so no return value is needed here.
  Fail(kUnrecognisedSymbol, m_pos - 1, c);
}

namespace {
// Replaces only the first %s by plain text search, so a '%' as the symbol is not read as a format.
std::string WithSymbol(std::string_view pattern, const std::string& symbol) {
  std::string out(pattern);
  const auto at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, symbol);
  return out;
}
}  // namespace

// A new error kind needs a case here and in the English twin, or both fall back to the general
// text.
std::string EL_ScannerErrorText(const EL_VedeRedovavuScanner::Error& error) {
  switch (error.kind) {
    case EL_VedeRedovavuScanner::kUnrecognisedSymbol:
      return WithSymbol(LocalizedText("Неиспользуемый символ: %s", "Unrecognized symbol: %s"), error.symbol);
    case EL_VedeRedovavuScanner::kUnexpectedSymbol:
      return WithSymbol(LocalizedText("Неуместный символ: %s", "Unexpected symbol: %s"), error.symbol);
    case EL_VedeRedovavuScanner::kUnexpectedEnd:
      return LocalizedText("Неожиданный конец файла", "Unexpected end of file");
    default:
      return "Scanner Error";
  }
}

std::string EL_ScannerErrorTextEnglish(const EL_VedeRedovavuScanner::Error& error) {
  switch (error.kind) {
    case EL_VedeRedovavuScanner::kUnrecognisedSymbol:
      return WithSymbol("Unrecognized symbol: %s", error.symbol);
    case EL_VedeRedovavuScanner::kUnexpectedSymbol:
      return WithSymbol("Unexpected symbol: %s", error.symbol);
    case EL_VedeRedovavuScanner::kUnexpectedEnd:
      return "Unexpected end of file";
    default:
      return "Scanner Error";
  }
}

}  // namespace script
