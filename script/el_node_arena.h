#pragma once
// Memory of the syntax tree's nodes. While a parse runs, the nodes made on its
// thread come from the blocks of one arena, a bump of a pointer each, instead
// of one heap allocation each; outside a parse they come from the heap. A
// node is deleted as every node is (by its owner), wherever it came from: the
// arena counts its live nodes and frees its blocks when the last one is
// deleted and the parse that filled it has ended, so a node that outlives
// its tree keeps its memory.
#include <cstddef>

namespace script {

class EL_NodeArena;

// While it lives, the nodes this thread makes come from a fresh arena (an
// inner scope's arena until that ends).
class EL_NodeArenaScope {
 public:
  EL_NodeArenaScope();
  ~EL_NodeArenaScope();
  EL_NodeArenaScope(const EL_NodeArenaScope&) = delete;
  EL_NodeArenaScope& operator=(const EL_NodeArenaScope&) = delete;

 private:
  EL_NodeArena* m_arena;
  EL_NodeArena* m_outer;
};

// The storage of one node (ELang_Node's operator new and delete).
void* EL_AllocateNode(std::size_t size);
void EL_FreeNode(void* node) noexcept;

}  // namespace script
