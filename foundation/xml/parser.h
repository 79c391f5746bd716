#pragma once
// The reader of the program's XML files. It accepts the layout that the
// program's writers produce, not general XML: three entities (and "&quot;"),
// strict attribute syntax ( name="value", one separator byte, no blanks
// around '='; a name holding '"', '<', '>' or a line break is damage), and
// a damaged part of a document removes elements instead of
// reporting a position. Files are windows-1251 on disk; the tree holds UTF-8.
//
// A damaged or truncated document loses its damaged part; a closing tag
// closes the innermost open element whatever it names, but one that names
// another element makes the document damaged. A document without a
// declaration, with an unknown entity, or whose root is lost gives
// no tree (null). Documents of any depth and size parse without recursion.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/xml/tag.h"

namespace XML_Parser {

// A syntax error inside the parser; it never leaves the parser.
class Exception {};

// The deepest nesting a document may have (the root is level 1). Every file
// the program reads goes through this parser, so one bound holds for all: a
// deeper document gives no tree, and nothing the program writes comes near.
inline constexpr int kMaxDepth = 256;

// The longest document a file read takes when its reader names no bound of
// its own kind: far above anything the program writes (a table cache, the
// largest of its files, stays below 64 MiB), so that no file, however long
// or sparse, is read whole into memory.
inline constexpr std::uint64_t kMaxDocumentBytes = 256u << 20;

// The longest settings file of the program folder that ParseSharedFile
// reads (ini.xml, the colour schemes): the program's own weigh a few
// kilobytes, so anything near this bound is damage and is set aside
// unread.
inline constexpr std::uint64_t kMaxSharedFileBytes = 4u << 20;

// What a parse found wrong with its document.
enum class ParseProblem {
  None,        // read whole
  Unreadable,  // missing, a folder, no right to read it, or a read failed
  Damaged,     // part of it (or all) was dropped: a bad element, a NUL, a cut
  TooDeep,     // nested deeper than kMaxDepth: no tree
  NotAFile,    // a FIFO, a device, a socket or a link to one: never opened
  TooLarge,    // a file longer than the caller's bound: not read
};
// The problem in words, for a log line ("" for None).
const char* ParseProblemText(ParseProblem problem);

class Parser {
 public:
  Parser() = default;
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Reads a whole windows-1251 file and parses it. Null when the file
  // cannot be read or gives no tree. The caller owns (deletes) the root.
  // Only a regular file of at most `max_bytes` is read (its size is looked
  // at before anything is read): no FIFO waits for a writer, no device is
  // opened, no bound comes from the file.
  Tag* ParseFile(const std::filesystem::path& path, std::uint64_t max_bytes = kMaxDocumentBytes);

  // Parses a text that is already inside the program (UTF-8); a file's or
  // a download's windows-1251 bytes go through platform::text::FromCp1251
  // first. A null text gives no tree. The tree keeps its own copy.
  Tag* ParseString(const char* text);
  Tag* ParseString(std::string_view text);

  // What the last parse found wrong: a tree may still have come of a
  // damaged document, with its damaged part left out.
  ParseProblem Problem() const { return m_problem; }

 private:
  ParseProblem m_problem = ParseProblem::None;
};

// What ParseSharedFile found wrong with a file and did with it.
struct SharedFileDamage {
  ParseProblem problem = ParseProblem::None;  // None: read whole, or missing
  std::filesystem::path kept;  // the copy set aside; empty when it could not be
  std::string error;           // why it could not be set aside, for a log line
  int errorNumber = 0;         // the same as a platform::files::SetAsideResult::errorNumber
};

// What ParseSharedFile does with a damaged file once it is kept aside.
enum class SharedFileRepair {
  // The file is moved aside and written again with the tree read.
  WriteTree,
  // A file whose bytes were read is copied aside and left where it is, for
  // the caller to write at once with what it makes of them (the place
  // never stands empty); one that could not be read (a FIFO, a file far
  // too long) is moved aside by its name.
  LeaveToCaller,
};

// Reads a file that other users of the program folder share, of at most
// kMaxSharedFileBytes. A file there that is not read whole is set aside as
// "<file>.damaged", or the next free name of that series when an earlier
// copy is there (platform::files::MoveAside; so no later save overwrites
// what could not be read; an entry that is no file, such as a FIFO or a link to a device, is moved
// aside by its name, never opened), the reason is logged under `what`, and
// the file is written again with what could be read; the tree holds that, or
// is null. A missing file gives null and no log line. `damage`, when given,
// tells the caller what was found, so the user can be told.
Tag* ParseSharedFile(const std::filesystem::path& path, std::string_view what,
                     SharedFileDamage* damage = nullptr, SharedFileRepair repair = SharedFileRepair::WriteTree);

namespace detail {
// The two readings of a document text (windows-1251 or UTF-8) on their own.
// The quick one takes the bytes as they stand and hands a document it does
// not take to the careful one, which prepares the whole text first; the two
// must give the same trees and problems, which tests check.
Tag* ParseDocument(std::string_view text, bool cp1251, ParseProblem* problem = nullptr);
Tag* ParseCarefully(std::string_view text, bool cp1251, ParseProblem* problem = nullptr);
}  // namespace detail

}  // namespace XML_Parser
