#pragma once
// Memory of one parsed tree: the rewritten document text, into which every
// name, attribute and text of the tree points, and a block allocator for the
// elements and their attribute lists. The root element owns it; freeing it
// frees the whole tree in one go, however many records or levels it holds.
#include <cstddef>
#include <memory>
#include <vector>

namespace XML_Parser::detail {

class TreeStorage {
 public:
  // Room for a text of up to `capacity` bytes (its terminating NUL
  // included).
  explicit TreeStorage(std::size_t capacity) : m_text(new char[capacity]) {}
  TreeStorage(const TreeStorage&) = delete;
  TreeStorage& operator=(const TreeStorage&) = delete;

  char* Text() { return m_text.get(); }

  // Uninitialised room for `count` objects of T (T needs no destructor call,
  // or is never destroyed: the memory goes with the storage).
  template <typename T>
  T* Allocate(std::size_t count) {
    static_assert(alignof(T) <= kAlign);
    return static_cast<T*>(AllocateBytes(count * sizeof(T)));
  }

 private:
  static constexpr std::size_t kAlign = alignof(std::max_align_t);
  void* AllocateBytes(std::size_t bytes);

  std::unique_ptr<char[]> m_text;
  std::vector<std::unique_ptr<std::byte[]>> m_blocks;
  std::byte* m_free = nullptr;  // next free byte of the newest block
  std::size_t m_left = 0;       // bytes left in it
  static constexpr std::size_t kBlock = 64 * 1024;
};

}  // namespace XML_Parser::detail
