#include "foundation/xml/tree_storage.h"

namespace XML_Parser::detail {

void* TreeStorage::AllocateBytes(std::size_t bytes) {
  bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
  if (bytes > m_left) {
    if (bytes > m_nextBlock / 2) {
      // A large array (the records of a big table) gets a block of its own
      // so the current block keeps serving small requests.
      m_blocks.emplace_back(new std::byte[bytes]);
      return m_blocks.back().get();
    }
    m_blocks.emplace_back(new std::byte[m_nextBlock]);
    m_free = m_blocks.back().get();
    m_left = m_nextBlock;
    if (m_nextBlock < 4 * 1024 * 1024) m_nextBlock *= 2;
  }
  void* p = m_free;
  m_free += bytes;
  m_left -= bytes;
  return p;
}

}  // namespace XML_Parser::detail
