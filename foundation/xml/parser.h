#pragma once
// The reader of the program's XML files. It accepts the layout that the
// program's writers produce, not general XML: three entities (and "&quot;"),
// strict attribute syntax ( name="value", one separator byte, no blanks
// around '='), and a damaged part of a document removes elements instead of
// reporting a position. Files are windows-1251 on disk; the tree holds UTF-8.
//
// A damaged or truncated document loses its damaged part; a document
// without a declaration, with an unknown entity, or whose root is lost gives
// no tree (null). Documents of any depth and size parse without recursion.
#include <filesystem>
#include <string_view>

#include "foundation/xml/tag.h"

namespace XML_Parser {

// A syntax error inside the parser; it never leaves the parser.
class Exception {};

class Parser {
 public:
  Parser() = default;
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Reads a whole windows-1251 file and parses it. Null when the file
  // cannot be read or gives no tree. The caller owns (deletes) the root.
  Tag* ParseFile(const std::filesystem::path& path);

  // Parses a text that is already inside the program (UTF-8); a file's or
  // a download's windows-1251 bytes go through platform::text::FromCp1251
  // first. A null text gives no tree. The tree keeps its own copy.
  Tag* ParseString(const char* text);
  Tag* ParseString(std::string_view text);
};

namespace detail {
// The two readings of a document text (windows-1251 or UTF-8) on their own.
// The quick one takes the bytes as they stand and hands a document it does
// not take to the careful one, which prepares the whole text first; the two
// must give the same trees, which tests check.
Tag* ParseDocument(std::string_view text, bool cp1251);
Tag* ParseCarefully(std::string_view text, bool cp1251);
}  // namespace detail

}  // namespace XML_Parser
