#pragma once
// Gpp_BarStore: the bar series of a history chart. A list of blocks, one per
// time range (bars read from the bar cache, or fetched from the server for a
// range the cache lacks), followed by a short list of fresh bars that later
// server replies and live rates extend.
//
// The bar cache builds the store (blocks in ascending time order); the
// history chart task walks the missing blocks with resetCursor,
// nextMissingBlock and currentBlock, fills them, then calls rebuild once, and
// afterwards feeds mergeFresh and updateFromRate. Drawers read the store
// through the value interface, which numbers the bars of all blocks and the
// fresh bars as one sequence.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "chart/bars/bar_series.h"

// One time range of a store. A block with a stored position has a segment
// in the bar cache file (a gap has none and must be fetched elsewhere).
class Gpp_BarBlock : public KHeapArray<Gpp_Bar> {
 public:
  Gpp_BarBlock() = default;
  Gpp_BarBlock(std::int32_t from, std::int32_t to) : m_from(from), m_to(to) {}
  Gpp_BarBlock(std::int32_t from, std::int32_t to, std::int64_t position)
      : m_from(from), m_to(to), m_position(position) {}
  // An empty sentinel that bounds the numbering.
  static std::unique_ptr<Gpp_BarBlock> sentinel(std::int32_t firstNumber);

  // Range 0, no stored position, first number 0, flag set; the bars stay.
  void init();
  bool hasData() const { return m_position != 0; }

  std::int32_t m_from = 0;
  std::int32_t m_to = 0;  // 0: up to now
  std::int64_t m_position = 0;  // file offset of the cache segment; 0: a gap
  std::int32_t m_firstNumber = 0;  // sequence number of bar 0, set by rebuild
  // Set when the block's last bar is superseded by the next block's first
  // bar (or by the first fresh bar): true unless the bars come from an
  // imported rates archive.
  bool m_closesOpen = true;
};

class Gpp_BarStore : public Gpp_BarSeries {
 public:
  explicit Gpp_BarStore(std::int32_t period);
  ~Gpp_BarStore() override;

  // Blocks. The store owns them.
  void addBlock(std::unique_ptr<Gpp_BarBlock> block);
  int blockCount() const { return static_cast<int>(m_blocks.size()); }
  Gpp_BarBlock* block(int i) const { return m_blocks.at(static_cast<std::size_t>(i)).get(); }
  Gpp_BarBlock* lastBlock() const { return m_blocks.empty() ? nullptr : m_blocks.back().get(); }
  // Takes the last block out of the list (not deleted); null for none.
  std::unique_ptr<Gpp_BarBlock> removeLastBlock();
  // Exactly one block, and it is a gap.
  bool isSingleGap() const { return m_blocks.size() == 1 && !m_blocks[0]->hasData(); }
  // Every block has a stored position (true for no blocks).
  bool isComplete() const;
  // No block has a stored position.
  bool isEmpty() const;
  // Moves every block of the other store to the end of this one and deletes
  // the other store; true when a block moved.
  bool absorb(std::unique_ptr<Gpp_BarStore> other);

  // The walk over missing blocks.
  void resetCursor() { m_cursor = -1; }
  // Moves the cursor to the next block after it without stored data; false
  // (cursor unchanged) when none is left.
  bool nextMissingBlock();
  // The block at the cursor; null before the first.
  Gpp_BarBlock* currentBlock() const;
  int cursor() const { return m_cursor; }

  // Drops blocks without bars, numbers the rest into one sequence (a block
  // whose last bar the next one supersedes gives that bar no number) and
  // starts the fresh list with the last block's last bar.
  void rebuild();

  // Merges bars newer than the blocks (oldest first) into the fresh list:
  // fresh bars at or after the first new bar's time are replaced. With check
  // set, nothing changes when the new bars are exactly as many as the fresh
  // bars they would replace. True when the fresh list grew.
  bool mergeFreshBars(std::span<const Gpp_Bar> bars, bool check);
  // The same from a table holding its newest record first.
  template <class Table>
  bool mergeFresh(const Table& table, bool check);
  // Folds a rate into the last fresh bar (close the ask, high and low
  // widened) when that bar is not later than the rate; an empty fresh list
  // gets a bar made of the rate.
  void updateFromRate(double bid, double ask, const OleDateTime& time);
  void updateFromRate(double bid, double ask, std::int32_t time);
  // A copy of the fresh list.
  std::vector<Gpp_Bar> freshBars() const;
  int total() const;

  // The value interface over all numbered bars and then the fresh ones; an
  // index that falls in no block gives an empty bar.
  int count() const override;
  const Gpp_Bar* bar(int i) const override;

 protected:
  Gpp_Bar copyBar(int i) const override;

 private:
  const Gpp_Bar* lookupLocked(int n) const;
  void resetReadCursorLocked() const;

  std::vector<std::unique_ptr<Gpp_BarBlock>> m_blocks;
  std::vector<Gpp_Bar> m_fresh;
  std::unique_ptr<Gpp_BarBlock> m_sentinel;  // after rebuild: bounds the last numbered block
  mutable std::mutex m_lock;
  int m_cursor = -1;
  std::int32_t m_total = 0;
  // The read cursor: the block last read and its next one (the sentinel
  // after the last block), so that reading neighbouring bars touches one or
  // two blocks without searching.
  mutable int m_readIndex = -1;
  mutable int m_readUpper = -1;  // the last index the read cursor may take
  Gpp_Bar m_emptyBar;
};

template <class Table>
bool Gpp_BarStore::mergeFresh(const Table& table, bool check) {
  std::vector<Gpp_Bar> bars(table.size());
  const auto n = static_cast<std::uint32_t>(bars.size());
  for (std::uint32_t i = 0; i < n; ++i) bars[i].assignRecord(table[n - 1 - i]);
  return mergeFreshBars(bars, check);
}
