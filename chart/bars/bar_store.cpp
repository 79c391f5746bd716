/*
 * Presents separately loaded blocks of bars and a growing tail of fresh bars as one numbered
 * sequence. Blocks are collected and gaps walked first; rebuild then assigns the numbers that
 * lookups depend on, and later merges and rates touch only the fresh tail. Numbering, lookups and
 * fresh bars share one lock, while adding, removing and walking blocks take none, so that work
 * belongs before the store is shared between threads.
 */
#include "chart/bars/bar_store.h"

#include <algorithm>

std::unique_ptr<Gpp_BarBlock> Gpp_BarBlock::sentinel(std::int32_t firstNumber) {
  auto block = std::make_unique<Gpp_BarBlock>();
  block->m_firstNumber = firstNumber;
  return block;
}

void Gpp_BarBlock::init() {
  m_from = m_to = 0;
  m_position = 0;
  m_firstNumber = 0;
  m_closesOpen = true;
}

Gpp_BarStore::Gpp_BarStore(std::int32_t period) : Gpp_BarSeries(period) {}

Gpp_BarStore::~Gpp_BarStore() = default;

void Gpp_BarStore::addBlock(std::unique_ptr<Gpp_BarBlock> block) {
  if (block) m_blocks.push_back(std::move(block));
}

std::unique_ptr<Gpp_BarBlock> Gpp_BarStore::removeLastBlock() {
  if (m_blocks.empty()) return nullptr;
  auto last = std::move(m_blocks.back());
  m_blocks.pop_back();
  // Removing the block under the cursor moves it to the new last block, or to -1 when none
  // remains.
  if (m_cursor >= blockCount()) m_cursor = blockCount() - 1;
  return last;
}

bool Gpp_BarStore::isComplete() const {
  return std::all_of(m_blocks.begin(), m_blocks.end(), [](const auto& b) { return b->hasData(); });
}

bool Gpp_BarStore::isEmpty() const {
  return std::none_of(m_blocks.begin(), m_blocks.end(), [](const auto& b) { return b->hasData(); });
}

// Only blocks move: the other store's fresh bars are destroyed with it, and the moved blocks have
// no place in this sequence until rebuild.
bool Gpp_BarStore::absorb(std::unique_ptr<Gpp_BarStore> other) {
  if (!other || other.get() == this) return false;
  const bool moved = !other->m_blocks.empty();
  for (auto& b : other->m_blocks) m_blocks.push_back(std::move(b));
  other->m_blocks.clear();
  return moved;
}

bool Gpp_BarStore::nextMissingBlock() {
  for (int i = m_cursor + 1; i < blockCount(); ++i) {
    // hasData looks at the stored position, not the bars, so a gap filled in memory still counts
    // as missing; the advancing cursor is what prevents a second visit.
    if (!m_blocks[static_cast<std::size_t>(i)]->hasData()) {
      m_cursor = i;
      return true;
    }
  }
  return false;
}

Gpp_BarBlock* Gpp_BarStore::currentBlock() const {
  if (m_cursor < 0 || m_cursor >= blockCount()) return nullptr;
  return m_blocks[static_cast<std::size_t>(m_cursor)].get();
}

void Gpp_BarStore::rebuild() {
  std::lock_guard lock(m_lock);
  m_total = 0;
  // Blocks without bars must go first, because the loop below reads the last bar of each.
  std::erase_if(m_blocks, [](const auto& b) { return b->empty(); });
  m_cursor = -1;
  if (m_blocks.empty()) return;
  Gpp_Bar last;
  for (std::size_t i = 0; i < m_blocks.size(); ++i) {
    Gpp_BarBlock& b = *m_blocks[i];
    // Two closing blocks of 100 and 50 bars start at 0 and 99 and give a total of 148; the final
    // bar becomes number 148 as the first fresh one.
    b.m_firstNumber = m_total;
    m_total += b.size();
    last = b[b.size() - 1];
    // The block's last bar continues as the next block's first bar, or as
    // the first fresh bar, which rates and fresh tables may still change.
    if (b.m_closesOpen || i + 1 == m_blocks.size()) --m_total;
  }
  m_fresh.push_back(last);
  // Its first number is the total, so the last real block has an upper bound like the others.
  m_sentinel = Gpp_BarBlock::sentinel(m_total);
  // Blocks may have been erased and renumbered, so the old read position means nothing now.
  resetReadCursorLocked();
}

bool Gpp_BarStore::mergeFreshBars(std::span<const Gpp_Bar> bars, bool check) {
  if (bars.empty()) return false;
  std::lock_guard lock(m_lock);
  const std::size_t before = m_fresh.size();
  const std::int32_t t = bars.front().time;
  // Counting works as a cut position because fresh bars are in ascending time. Fresh times 10, 20,
  // 30 merged with 30, 40 give k = 1 and end as 10, 20, 30, 40.
  const auto k = static_cast<std::size_t>(
      std::count_if(m_fresh.begin(), m_fresh.end(), [t](const Gpp_Bar& b) { return b.time >= t; }));
  if (check && bars.size() == k) return false;
  m_fresh.resize(m_fresh.size() - std::min(k, m_fresh.size()));
  m_fresh.insert(m_fresh.end(), bars.begin(), bars.end());
  return before < m_fresh.size();
}

void Gpp_BarStore::updateFromRate(double bid, double ask, const OleDateTime& time) {
  updateFromRate(bid, ask, Gpp_DateToTime(time));
}

void Gpp_BarStore::updateFromRate(double bid, double ask, std::int32_t time) {
  std::lock_guard lock(m_lock);
  if (m_fresh.empty()) {
    m_fresh.push_back(Gpp_Bar::fromRate(bid, ask, time));
    return;
  }
  Gpp_Bar& last = m_fresh.back();
  // A rate never opens a new bar here; one older than the last bar is ignored.
  if (last.time > time) return;
  last.close = ask;
  last.low = std::min(last.low, bid);
  last.high = std::max(last.high, ask);
}

std::vector<Gpp_Bar> Gpp_BarStore::freshBars() const {
  std::lock_guard lock(m_lock);
  return m_fresh;
}

int Gpp_BarStore::total() const {
  std::lock_guard lock(m_lock);
  return m_total;
}

int Gpp_BarStore::count() const {
  std::lock_guard lock(m_lock);
  return static_cast<int>(m_fresh.size()) + m_total;
}

// The pointer is used after the lock is released, and a merge can move the fresh bars; value reads
// go through copyBar, which copies under the lock.
const Gpp_Bar* Gpp_BarStore::bar(int i) const {
  std::lock_guard lock(m_lock);
  return lookupLocked(i);
}

Gpp_Bar Gpp_BarStore::copyBar(int i) const {
  std::lock_guard lock(m_lock);
  return *lookupLocked(i);
}

void Gpp_BarStore::resetReadCursorLocked() const {
  m_readIndex = -1;
  m_readUpper = -1;
}

const Gpp_Bar* Gpp_BarStore::lookupLocked(int n) const {
  // Computed here because the caller already holds the lock, which count() would try to take
  // again.
  const int count = static_cast<int>(m_fresh.size()) + m_total;
  if (n < 0) n = count - 1;
  if (n < 0 || n >= count) return &m_emptyBar;
  if (n >= m_total) return &m_fresh[static_cast<std::size_t>(n - m_total)];
  // Numbered blocks, then the sentinel at index blockCount().
  const int blocks = blockCount();
  auto numbered = [&](int i) -> const Gpp_BarBlock& {
    return i < blocks ? *m_blocks[static_cast<std::size_t>(i)] : *m_sentinel;
  };
  if (m_readIndex < 0) {
    m_readIndex = 0;
    m_readUpper = blocks - 1;
  }
  while (m_readIndex >= 0 && m_readIndex <= m_readUpper) {
    const Gpp_BarBlock& current = numbered(m_readIndex);
    if (n < current.m_firstNumber) {
      --m_readIndex;
      continue;
    }
    // The next block's first number is the limit, not this block's size, so a superseded last bar
    // is never returned: in blocks starting at 0 and 99, number 99 is bar 0 of the second.
    if (n < numbered(m_readIndex + 1).m_firstNumber) {
      const int k = n - current.m_firstNumber;
      return k < current.size() ? &current[k] : &m_emptyBar;
    }
    ++m_readIndex;
  }
  // Never reached for a number below the total: block 0 starts at 0 and the
  // sentinel bounds the last block. Start afresh next time.
  resetReadCursorLocked();
  return &m_emptyBar;
}
