#include "foundation/xml/escape.h"

namespace XML_Parser::detail {
namespace {

// Which bytes each rule replaces.
enum Rule : unsigned char { kText = 1, kValue = 2, kAttribute = 4, kDom = 8, kDomAttribute = 16 };

struct RuleTable {
  unsigned char of[256];
  constexpr RuleTable() : of() {
    const unsigned char all = kText | kValue | kAttribute | kDom | kDomAttribute;
    of[static_cast<unsigned char>('<')] = all;
    of[static_cast<unsigned char>('>')] = all;
    of[static_cast<unsigned char>('&')] = all;
    of[static_cast<unsigned char>('"')] = kAttribute | kDomAttribute;
    of[static_cast<unsigned char>('\n')] = kText | kDom | kDomAttribute;
    of[static_cast<unsigned char>('\r')] = kText;
  }
};
constexpr RuleTable kRules;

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

void Append(std::string& out, std::string_view text, Rule rule) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(kRules.of[static_cast<unsigned char>(text[i])] & rule)) continue;
    out.append(text, start, i - start);
    out.append(Replacement(text[i]));
    start = i + 1;
  }
  out.append(text, start, text.size() - start);
}

}  // namespace

void AppendEscapedText(std::string& out, std::string_view text) { Append(out, text, kText); }
void AppendEscapedValue(std::string& out, std::string_view text) { Append(out, text, kValue); }
void AppendEscapedAttribute(std::string& out, std::string_view text) { Append(out, text, kAttribute); }
void AppendDomEscaped(std::string& out, std::string_view text, bool attribute) {
  Append(out, text, attribute ? kDomAttribute : kDom);
}

}  // namespace XML_Parser::detail
