#pragma once
// The preparation of a document's text before it is parsed, and the marks
// it leaves for the parser.
//
// '<' and '>' of the document become marks, so that a '<' or '>' decoded
// from an entity is plain text; a '"' decoded from "&quot;" becomes a mark
// too, so that it cannot end an attribute value. The marks are bytes that
// valid UTF-8 never holds. Marks left inside names, values or texts once the
// tree is built (a bare '>' in a text, every decoded '"') are turned back
// into their characters.
#include <cstddef>

namespace XML_Parser::detail {

constexpr char kOpenMark = '\xFE';
constexpr char kCloseMark = '\xFF';
constexpr char kQuoteMark = '\xFD';

// The prepared text: its length and how many marks it holds.
struct PreparedText {
  std::size_t length = 0;
  std::size_t opens = 0, closes = 0, quotes = 0;
};

// Both write the text into `out`, which has room for the text (three bytes
// for each windows-1251 byte, one for each UTF-8 byte) and 16 bytes more:
// carriage returns dropped; "&amp;", "&gt;", "&lt;", "&quot;" decoded (only
// the letter after '&' counts, and the entity's length is skipped); '<' and
// '>' turned into marks; a NUL after the text. An unknown entity throws
// XML_Parser::Exception.
//
// A UTF-8 text (bytes that stand for marks become '?').
PreparedText PrepareUtf8(const char* in, std::size_t length, char* out);
// A windows-1251 text, into UTF-8.
PreparedText PrepareCp1251(const char* in, std::size_t length, char* out);

// Writes the UTF-8 form of an upper-half windows-1251 byte at `out` (four
// bytes are stored, up to three count) and returns the end of the character.
char* PutCp1251AsUtf8(unsigned char byte, char* out);

// Turns the marks still in the text back into '<', '>' and '"'.
void RestoreMarks(char* text, std::size_t length);

}  // namespace XML_Parser::detail
