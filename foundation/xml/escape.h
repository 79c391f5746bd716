#pragma once
// The escaping rules of the two XML writers, appending UTF-8 to a buffer.
// Only '<', '>' and '&' (and '"' in attribute values) are replaced, so a
// text without them is written exactly as it is.
#include <string>
#include <string_view>

namespace XML_Parser::detail {

// Element text of the streaming writer: '<', '>', '&' as entities, LF as
// CR LF, CR dropped.
void AppendEscapedText(std::string& out, std::string_view text);
// Value elements: '<', '>', '&' as entities; line breaks as they are.
void AppendEscapedValue(std::string& out, std::string_view text);
// Attribute values of the streaming writer: '<', '>', '&', '"' as entities.
void AppendEscapedAttribute(std::string& out, std::string_view text);
// The DOM writer: '<', '>', '&' as entities, LF as CR LF, CR kept; in an
// attribute value also '"'.
void AppendDomEscaped(std::string& out, std::string_view text, bool attribute);

}  // namespace XML_Parser::detail
