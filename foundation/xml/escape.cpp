/*
 * Copies UTF-8 text into windows-1251 output, replacing what the chosen rule names. A table built
 * at compile time holds, for each byte, the rules that replace it as bits, and one loop serves all
 * the public functions, which differ in the bit they pass. Stretches that need no change are
 * copied in one piece.
 */
#include "foundation/xml/escape.h"

#include "platform/text/text.h"

namespace XML_Parser::detail {
namespace {

// Which bytes each rule replaces; every rule encodes the bytes of non-ASCII
// characters.
enum Rule : unsigned char { kText = 1, kValue = 2, kAttribute = 4, kDom = 8, kDomAttribute = 16, kEncode = 32 };

struct RuleTable {
  unsigned char of[256];
  constexpr RuleTable() : of() {
    const unsigned char all = kText | kValue | kAttribute | kDom | kDomAttribute;
    for (int b = 0x80; b < 256; ++b) of[b] = kEncode;
    of[static_cast<unsigned char>('<')] = all;
    of[static_cast<unsigned char>('>')] = all;
    of[static_cast<unsigned char>('&')] = all;
    of[static_cast<unsigned char>('"')] = kAttribute | kDomAttribute;
    of[static_cast<unsigned char>('\n')] = kText | kDom | kDomAttribute;
    // Under the text rule CR LF loses its CR here and gets it back from the LF, so line ends do
    // not double.
    of[static_cast<unsigned char>('\r')] = kText;
  }
};
constexpr RuleTable kRules;

// Meant for ASCII bytes the table flagged; any other would vanish through the default case.
std::string_view Replacement(char c) {
  switch (c) {
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '&':
      return "&amp;";
    case '"':
      return "&quot;";
    case '\n':
      return "\r\n";
    default:  // '\r' of the text rule: dropped
      return {};
  }
}

void Append(std::string& out, std::string_view text, unsigned rule) {
  // Added to whatever rule is passed, so even rule 0 converts non-ASCII characters.
  rule |= kEncode;
  std::size_t start = 0, i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!(kRules.of[byte] & rule)) {
      ++i;
      continue;
    }
    // For "a<b" under kText this appends "a", the entity follows, and start moves to 2, which
    // leaves "b" to the append after the loop.
    out.append(text, start, i - start);
    if (byte < 0x80) {
      out.append(Replacement(text[i]));
      ++i;
    } else {
      // DecodeUtf8 moves i past the whole character, so its later bytes are not converted on their
      // own.
      const int mapped = platform::text::UnicodeToCp1251(platform::text::DecodeUtf8(text, i));
      out += mapped < 0 ? '?' : static_cast<char>(mapped);
    }
    start = i;
  }
  out.append(text, start, text.size() - start);
}

}  // namespace

void AppendCp1251(std::string& out, std::string_view text) { Append(out, text, 0); }
void AppendEscapedName(std::string& out, std::string_view name) { Append(out, name, kAttribute); }
void AppendEscapedText(std::string& out, std::string_view text) { Append(out, text, kText); }
void AppendEscapedValue(std::string& out, std::string_view text) { Append(out, text, kValue); }
void AppendEscapedAttribute(std::string& out, std::string_view text) { Append(out, text, kAttribute); }
void AppendDomEscaped(std::string& out, std::string_view text, bool attribute) {
  Append(out, text, attribute ? kDomAttribute : kDom);
}

}  // namespace XML_Parser::detail
