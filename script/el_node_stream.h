#pragma once
// The syntax tree as a stream of records in a compiled file: one record per
// node, children before their parents, references as object ids (the root
// 1, then in the order nodes are first reached), the root last, then the
// end record (two zeros).
//
// Reading checks everything a file from elsewhere could get wrong before a
// node is used: unknown type ids, references to missing records or to
// records of the wrong kind (an assignment's target must be a name
// reference, owners must be the root script), a node with two parents, a
// cycle, more than 20 indices, arrays past the size bounds, nesting deeper
// than the parser ever builds. Any of these is EL_DeserializationError.
#include <cstdint>
#include <memory>
#include <string>

namespace script {

class ELang_Node;
class ELang_Script;
class EL_LibraryWriter;
class EL_ByteReader;

// How deep a stored tree may nest (the parser's bound for expressions and
// statements together, with room to spare). A thread whose stack cannot
// hold that many levels of the reader refuses a shallower tree: the reader
// stops while foundation::StackReserve() is still left.
inline constexpr int EL_MaxStreamDepth = 2100;

// Writes `node` (and what it refers to) unless written before; its id.
uint32_t EL_WriteNode(EL_LibraryWriter& writer, const ELang_Node* node);
// The node stream of a tree with its end record, as bytes (no file header).
std::string EL_TreeBytes(const ELang_Script& root);
// Reads records up to the end record (or the end of the bytes) and builds
// the tree of the last one, which must be a script; none when there are no
// records. `endRecordRead`, when given, tells whether the stream ended with
// its end record rather than with the bytes.
std::unique_ptr<ELang_Script> EL_ReadNodeStream(EL_ByteReader& reader, bool* endRecordRead = nullptr);

}  // namespace script
