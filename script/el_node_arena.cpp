#include "script/el_node_arena.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace script {
namespace {

// Every node is preceded by its arena (null for a heap node), padded so that
// the node keeps the alignment operator new gives.
constexpr std::size_t kHeader = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
static_assert(kHeader >= sizeof(void*));

std::size_t Rounded(std::size_t size) { return (size + kHeader - 1) / kHeader * kHeader; }

thread_local EL_NodeArena* t_arena = nullptr;

// Blocks of arenas that have gone, kept for the next parses (up to a few
// megabytes): fresh memory from the system would cost a page fault a page.
class BlockCache {
 public:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  static constexpr std::size_t kMaxKept = 64;

  void* Take() {
    {
      const std::lock_guard lock(m_lock);
      if (!m_free.empty()) {
        void* block = m_free.back();
        m_free.pop_back();
        return block;
      }
    }
    return ::operator new(kBlockSize);
  }
  void Give(void* block) {
    {
      const std::lock_guard lock(m_lock);
      if (m_free.size() < kMaxKept) {
        m_free.push_back(block);
        return;
      }
    }
    ::operator delete(block);
  }

 private:
  std::mutex m_lock;
  std::vector<void*> m_free;
};

// Never destroyed: a tree kept by a static object may go after it.
BlockCache& Blocks() {
  static BlockCache* const cache = new BlockCache;
  return *cache;
}

}  // namespace

class EL_NodeArena {
 public:
  // While the scope is open the count of live nodes carries a large bias, so
  // that nodes deleted during the parse never bring it to zero; the scope's
  // end replaces the bias by the number of nodes made.
  static constexpr std::int64_t kOpen = std::int64_t{1} << 62;

  EL_NodeArena() = default;
  ~EL_NodeArena() {
    while (m_blocks) {
      Block* next = m_blocks->next;
      const bool cached = m_blocks->cached;
      if (cached) Blocks().Give(m_blocks);
      else ::operator delete(m_blocks);
      m_blocks = next;
    }
  }
  EL_NodeArena(const EL_NodeArena&) = delete;
  EL_NodeArena& operator=(const EL_NodeArena&) = delete;

  // Only the thread of the open scope allocates.
  void* Allocate(std::size_t bytes) {
    if (bytes > m_left) AddBlock(bytes);
    void* p = m_next;
    m_next += bytes;
    m_left -= bytes;
    ++m_made;
    return p;
  }

  // One node deleted (any thread).
  void Release() {
    if (m_live.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  // The scope ends: the bias goes, and with no node left the arena too.
  void Close() {
    const std::int64_t change = m_made - kOpen;
    if (m_live.fetch_add(change, std::memory_order_acq_rel) + change == 0) delete this;
  }

 private:
  struct alignas(kHeader) Block {
    Block* next;
    bool cached;  // from the cache of blocks, of its size
  };

  void AddBlock(std::size_t bytes) {
    // A node larger than a block (none is) would get a block of its own.
    const bool cached = sizeof(Block) + bytes <= BlockCache::kBlockSize;
    void* memory = cached ? Blocks().Take() : ::operator new(sizeof(Block) + bytes);
    auto* block = static_cast<Block*>(memory);
    block->next = m_blocks;
    block->cached = cached;
    m_blocks = block;
    m_next = reinterpret_cast<char*>(block + 1);
    m_left = cached ? BlockCache::kBlockSize - sizeof(Block) : bytes;
  }

  std::atomic<std::int64_t> m_live{kOpen};
  std::int64_t m_made = 0;
  Block* m_blocks = nullptr;
  char* m_next = nullptr;
  std::size_t m_left = 0;
};

EL_NodeArenaScope::EL_NodeArenaScope() : m_arena(new EL_NodeArena), m_outer(t_arena) { t_arena = m_arena; }

EL_NodeArenaScope::~EL_NodeArenaScope() {
  t_arena = m_outer;
  m_arena->Close();
}

void* EL_AllocateNode(std::size_t size) {
  const std::size_t bytes = kHeader + Rounded(size);
  EL_NodeArena* arena = t_arena;
  void* raw = arena ? arena->Allocate(bytes) : ::operator new(bytes);
  *static_cast<EL_NodeArena**>(raw) = arena;
  return static_cast<char*>(raw) + kHeader;
}

void EL_FreeNode(void* node) noexcept {
  if (!node) return;
  void* raw = static_cast<char*>(node) - kHeader;
  EL_NodeArena* arena = *static_cast<EL_NodeArena**>(raw);
  if (arena) arena->Release();
  else ::operator delete(raw);
}

}  // namespace script
