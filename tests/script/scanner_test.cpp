/*
 * Checks how script text is cut into tokens, with their codes, texts, positions, lines and
 * columns, and which errors are thrown where it cannot be cut. ScanAll drives the scanner to the
 * end of a text; Codes and ErrorOf are built on it, so many tests are just a text beside its
 * expected result. Positions and columns count characters from zero, not UTF-8 bytes. Other tests
 * step a scanner back and hold the second reading against the first, or look words up in the
 * keyword table directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/el_scanner.h"

namespace script {
namespace {

struct Scanned {
  std::vector<EL_Token> tokens;  // the end token included
};

Scanned ScanAll(std::string_view utf8) {
  auto scanner = EL_VedeRedovavuScanner::FromUtf8(utf8);
  Scanned out;
  EL_Token t;
  while (scanner.Next(t)) out.tokens.push_back(t);
  // Next returns false for the end token but still fills it in, so it is added after the loop.
  // Even an empty text thus gives one token, and tokens[0] exists.
  out.tokens.push_back(t);
  return out;
}

std::vector<int> Codes(std::string_view text) {
  std::vector<int> codes;
  for (const auto& t : ScanAll(text).tokens) codes.push_back(t.code);
  return codes;
}

// Hands back a copy of the error, so its fields can be checked after the scanner is gone. A text
// that scans without an error fails the test but does not stop it; the caller then goes on with a
// default error.
EL_VedeRedovavuScanner::Error ErrorOf(std::string_view text) {
  try {
    ScanAll(text);
  } catch (const EL_VedeRedovavuScanner::Error& e) {
    return e;
  }
  ADD_FAILURE() << "no scanner error for " << text;
  return {};
}

// Code 0 is the end, 1 a word that is no keyword, 2 a whole number, 3 a number with a point, 4 a
// string, 5 a comment. Two-character signs are taken whole: "<>" is 20, while "< >" is 17 and 22.
// The minus is a token of its own, so "-5" gives 14 and 2.
TEST(Scanner, TokenCodesOfTypicalTexts) {
  struct Case {
    const char* text;
    std::vector<int> codes;
  } cases[] = {
      {"value1 = Close[1];", {1, 19, 84, 11, 2, 12, 8, 0}},
      {"a<>b", {1, 20, 1, 0}},
      {"a<=b", {1, 18, 1, 0}},
      {"a>=b", {1, 21, 1, 0}},
      {"a< >b", {1, 17, 22, 1, 0}},
      {"1.5", {3, 0}},
      {"15", {2, 0}},
      {".5", {3, 0}},
      {"5.", {3, 0}},
      {".", {3, 0}},
      {"-5", {14, 2, 0}},
      {"{ note } x", {5, 1, 0}},
      {"buy Buy BUY", {58, 58, 58, 0}},
      {"DATA7 data51 data50", {89, 1, 89, 0}},
      {"at$ AT @Average _x $y", {70, 69, 1, 1, 1, 0}},
      {"\"Привет\" { комментарий }", {4, 5, 0}},
      {"", {0}},
  };
  for (const auto& c : cases) EXPECT_EQ(Codes(c.text), c.codes) << c.text;
}

TEST(Scanner, TokenTextsAndPositions) {
  const auto s = ScanAll("value1 = Close[1];");
  EXPECT_EQ(s.tokens[0].text, "VALUE1");
  EXPECT_EQ(s.tokens[2].text, "CLOSE");
  // value1 takes 0 to 5, then come a space, the equals sign at 7 and a space, so Close starts at
  // 9.
  EXPECT_EQ(s.tokens[2].position, 9);
  EXPECT_EQ(s.tokens[4].text, "1");

  const auto comment = ScanAll("{ note } x");
  // The braces are cut off, the spaces inside them are kept, and the case of a comment is left
  // alone.
  EXPECT_EQ(comment.tokens[0].text, " note ");
  EXPECT_EQ(comment.tokens[1].text, "X");

  // Cyrillic inside a string is one character each, and comes back as UTF-8.
  const auto str = ScanAll("\"Цена\" x");
  EXPECT_EQ(str.tokens[0].text, "Цена");
  // The quotes stand at 0 and 5, the four letters between them, the space at 6. Counted in UTF-8
  // bytes x would be at 11.
  EXPECT_EQ(str.tokens[1].position, 7);
  EXPECT_EQ(str.tokens[1].column, 7);

  const auto empty = ScanAll("");
  EXPECT_EQ(empty.tokens[0].position, 0);
  EXPECT_EQ(empty.tokens[0].line, 0);
  EXPECT_EQ(empty.tokens[0].column, 0);
}

TEST(Scanner, LinesAndColumns) {
  // The pair \r\n counts as one line break, and the column starts again from 0 after it.
  const auto s = ScanAll("a\r\n  b");
  EXPECT_EQ(s.tokens[1].text, "B");
  EXPECT_EQ(s.tokens[1].line, 1);
  EXPECT_EQ(s.tokens[1].column, 2);

  // A comment over two lines moves the line count; a string does not.
  const auto comment = ScanAll("{a\nb} x");
  EXPECT_EQ(comment.tokens[1].line, 1);
  // Counted from the break inside the comment: b is 0, the brace 1, the space 2, x 3.
  EXPECT_EQ(comment.tokens[1].column, 3);
  const auto str = ScanAll("\"a\nb\" x");
  EXPECT_EQ(str.tokens[1].line, 0);
  EXPECT_EQ(str.tokens[1].column, 6);
}

// Kind 1 is a character the scanner has no use for, kind 2 a misplaced one, such as the second
// point of 1.2.3, and kind 3 a text that ends inside a string or comment. For kind 3 the position
// is the length of the text and the character is 0. A Cyrillic letter is reported as its
// windows-1251 byte, 0xC1 here.
TEST(Scanner, Errors) {
  struct Case {
    const char* text;
    int kind;
    int position;
    char character;
  } cases[] = {
      {"x = 1.2.3;", 2, 7, '.'},
      {"1.2.3", 2, 3, '.'},
      {"x = \"open", 3, 9, 0},
      {"{ never closed", 3, 14, 0},
      {"a # b", 1, 2, '#'},
      {"a Б", 1, 2, static_cast<char>(0xC1)},  // Cyrillic outside a string
  };
  for (const auto& c : cases) {
    const auto e = ErrorOf(c.text);
    EXPECT_EQ(e.kind, c.kind) << c.text;
    EXPECT_EQ(e.position, c.position) << c.text;
    EXPECT_EQ(e.character, c.character) << c.text;
  }
  EXPECT_EQ(EL_ScannerErrorText(ErrorOf("a # b")), "Неиспользуемый символ: #");
  EXPECT_EQ(EL_ScannerErrorText(ErrorOf("1.2.3")), "Неуместный символ: .");
  EXPECT_EQ(EL_ScannerErrorText(ErrorOf("\"x")), "Неожиданный конец файла");
  EXPECT_EQ(EL_ScannerErrorText(ErrorOf("a Б")), "Неиспользуемый символ: Б");
  // A kind the scanner does not know is no end of the text.
  EL_VedeRedovavuScanner::Error unknown;
  unknown.kind = 9;
  EXPECT_EQ(EL_ScannerErrorText(unknown), "Scanner Error");
  EXPECT_EQ(EL_ScannerErrorTextEnglish(unknown), "Scanner Error");
}

TEST(Scanner, CharacterWithoutWindows1251FormIsRefusedWhereItStands) {
  // Inside a string it would otherwise become '?' silently.
  const auto e = ErrorOf("x = \"a€b\";\ny = \"★\";");
  EXPECT_EQ(e.kind, 1);  // the euro sign exists in windows-1251; the star does not
  EXPECT_EQ(e.position, 16);
  EXPECT_EQ(e.line, 1);
  EXPECT_EQ(e.column, 5);
  EXPECT_EQ(e.symbol, "★");
  // The byte 0xFF cannot occur in UTF-8; the error points at it, after the two good letters.
  const auto bad = ErrorOf("ab\xff");
  EXPECT_EQ(bad.position, 2);
}

TEST(Scanner, SetPositionReturnsToTokenStart) {
  auto scanner = EL_VedeRedovavuScanner::FromUtf8("  alpha beta");
  EL_Token t;
  ASSERT_TRUE(scanner.Next(t));
  ASSERT_TRUE(scanner.Next(t));
  EXPECT_EQ(t.text, "BETA");
  // The position of a token is its start, 8 for beta, so the next read gives the same token and
  // not the one after it.
  scanner.SetPosition(t.position);
  EL_Token again;
  ASSERT_TRUE(scanner.Next(again));
  EXPECT_EQ(again.text, "BETA");
  EXPECT_EQ(again.column, t.column);
  EXPECT_EQ(scanner.Length(), 12);
}

TEST(Scanner, KeywordTable) {
  EXPECT_EQ(EL_KeywordCount(), 147);
  EXPECT_EQ(EL_KeywordCode("AT$"), 70);
  EXPECT_EQ(EL_KeywordCode("DATA50"), 89);
  EXPECT_EQ(EL_KeywordCode("DATA51"), 0);
  EXPECT_EQ(EL_KeywordCode("buy"), 0);  // lookups take upper-cased words
  int count = 0;
  const EL_KeywordEntry* table = EL_KeywordTable(count);
  ASSERT_EQ(count, 147);
  for (int i = 0; i < count; ++i) {
    // 73 lies inside the range checked below, yet no keyword may carry it.
    EXPECT_NE(table[i].code, 73) << table[i].word;
    EXPECT_GE(table[i].code, 23);
    EXPECT_LE(table[i].code, 89);
  }
  EXPECT_EQ(EL_KeywordCount(), 147);  // asking never added anything
  // Every word of the table finds its code; near misses find none.
  for (int i = 0; i < count; ++i) EXPECT_EQ(EL_KeywordCode(table[i].word), table[i].code) << table[i].word;
  // Among the misses are the empty word, a keyword cut short (BEGI), one with a letter too many
  // (BEGINS), one with an extra sign (AT$$) and a word of 36 letters.
  for (const char* word : {"", "A", "BEGINS", "BEGI", "DATA0", "DATA", "TRUEFALSEARRAYREFS", "XAVERAGE", "@BUY",
                           "_IF", "ATT", "AT$$", "THENELSE", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ"})
    EXPECT_EQ(EL_KeywordCode(word), 0) << word;
}

// Stepping back and reading again gives every token as the first reading
// gave it, also after the end; a token that spans lines (a comment) is
// only read past, as stepping back stays on one line.
TEST(Scanner, ReadingAgainAfterSteppingBackGivesTheSameTokens) {
  const char* const texts[] = {
      "Value1 = Average(Close, 20) + 3.5;",
      "If C > O Then { two\nline comment } Buy Next Bar at Market;\n  x = \"text\";",
      "a\r\n  b {x}\n\n c",
      "Plot1(H[1]) ; { end",
  };
  for (const char* raw : texts) {
    const std::string text = raw;
    std::vector<EL_Token> once;
    std::string onceError;
    {
      auto scanner = EL_VedeRedovavuScanner::FromUtf8(text);
      EL_Token t;
      try {
        while (scanner.Next(t)) once.push_back(t);
        // The end token is kept too. A text that breaks off with an error has none and leaves the
        // place of the error in onceError instead.
        once.push_back(t);
      } catch (const EL_VedeRedovavuScanner::Error& e) {
        onceError = std::to_string(e.position) + ":" + std::to_string(e.line) + ":" + std::to_string(e.column);
      }
    }
    // Each token read, then read again from its start, then the next one.
    auto scanner = EL_VedeRedovavuScanner::FromUtf8(text);
    std::vector<EL_Token> twice;
    std::string twiceError;
    EL_Token t;
    try {
      for (;;) {
        const bool more = scanner.Next(t);
        if (t.text.find_first_of("\r\n") != std::string::npos) {
          // Kept as first read, so that both lists still line up token by token.
          twice.push_back(t);
          continue;
        }
        scanner.SetPosition(t.position);
        EL_Token again;
        // At the end of the text both reads must return false; the loop is left only after
        // stepping back from the end has been tried as well.
        EXPECT_EQ(scanner.Next(again), more);
        EXPECT_EQ(again.code, t.code);
        EXPECT_EQ(again.text, t.text);
        EXPECT_EQ(again.line, t.line);
        EXPECT_EQ(again.column, t.column);
        EXPECT_EQ(again.position, t.position);
        twice.push_back(again);
        if (!more) break;
      }
    } catch (const EL_VedeRedovavuScanner::Error& e) {
      twiceError = std::to_string(e.position) + ":" + std::to_string(e.line) + ":" + std::to_string(e.column);
    }
    EXPECT_EQ(twiceError, onceError) << raw;
    // Fatal on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(twice.size(), once.size()) << raw;
    for (std::size_t i = 0; i < once.size(); ++i) {
      EXPECT_EQ(twice[i].code, once[i].code) << raw << " #" << i;
      EXPECT_EQ(twice[i].text, once[i].text) << raw << " #" << i;
      EXPECT_EQ(twice[i].line, once[i].line) << raw << " #" << i;
      EXPECT_EQ(twice[i].column, once[i].column) << raw << " #" << i;
    }
  }
}

}  // namespace
}  // namespace script
