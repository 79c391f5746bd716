#include "foundation/xml/tree_storage.h"

namespace XML_Parser::detail {

void* TreeStorage::AllocateBytes(std::size_t bytes) {
  bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
  if (bytes > m_left) {
    if (bytes > kBlock / 2) {
      // A large array (the records of a big table) gets a block of its own
      // so the current block keeps serving small requests. Blocks stay
      // small enough for the heap to reuse them from one parse to the next.
      m_blocks.emplace_back(new std::byte[bytes]);
      return m_blocks.back().get();
    }
    m_blocks.emplace_back(new std::byte[kBlock]);
    m_free = m_blocks.back().get();
    m_left = kBlock;
  }
  void* p = m_free;
  m_free += bytes;
  m_left -= bytes;
  return p;
}

}  // namespace XML_Parser::detail
