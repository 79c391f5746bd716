#pragma once
// What the XML writers append to their output: UTF-8 texts turned into
// windows-1251 bytes (a character the code page lacks becomes '?'), with the
// escaping rules of each writer. Only '<', '>' and '&' (and '"' in
// attribute values) are replaced, so a text without them is written exactly
// as it is.
#include <string>
#include <string_view>

namespace XML_Parser::detail {

// Raw text: only the code page changes.
void AppendCp1251(std::string& out, std::string_view text);
// Element and attribute names: '<', '>', '&', '"' as entities. The reader
// decodes entities in names too, and a name it read may hold any of these
// (a damaged or hand-edited file); written as they are, they would end the
// name, the tag or the document where the name stood.
void AppendEscapedName(std::string& out, std::string_view name);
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
