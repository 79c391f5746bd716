#pragma once
// The history of a series: a ring of the last `capacity` bars, indexed by an
// ever-growing bar number. The newest bar and the capacity-1 bars before it
// are readable; older bars are out of history, newer ones not there yet.
#include <vector>

#include "script/el_array_storage.h"
#include "script/el_exceptions.h"

namespace script {

template <typename T>
class EL_SeriesBuffer {
 public:
  // The ring is allocated with the first value stored, so a script (or a
  // compiled file) with many series costs nothing until it runs.
  EL_SeriesBuffer(int capacity, T defaultValue) : m_lastSlot(capacity - 1), m_default(std::move(defaultValue)) {}

  void Push(const T& value) {
    if (m_slots.empty()) m_slots.assign(static_cast<std::size_t>(m_lastSlot + 1), m_default);
    ++m_newestBar;
    m_write = m_write == m_lastSlot ? 0 : m_write + 1;
    m_slots[static_cast<std::size_t>(m_write)] = value;
  }

  int SlotOf(int bar) const {
    if (bar < 0) throw EL_Exception_OutOfHistory();
    if (bar > m_newestBar) throw EL_Exception_NotInHistoryYet();
    const int d = m_newestBar - bar;
    if (d > m_lastSlot) throw EL_Exception_OutOfHistory();
    int slot = m_write - d;
    if (slot < 0) slot += m_lastSlot + 1;
    return slot;
  }

  bool Has(int bar) const { return bar <= m_newestBar; }
  // True when `bar` follows the newest and the ring exists: storing it then
  // only advances the ring.
  bool IsNextBar(int bar) const { return bar == m_newestBar + 1 && !m_slots.empty(); }
  const T& Get(int bar) const {
    // The newest bar (a newest bar implies a stored value).
    if (bar == m_newestBar && bar >= 0) return m_slots[static_cast<std::size_t>(m_write)];
    return m_slots[static_cast<std::size_t>(SlotOf(bar))];
  }
  // Get of the bar before the newest one, read without SlotOf's checks.
  const T& GetBeforeNewest(int bar) const {
    if (bar == m_newestBar - 1 && bar >= 0 && m_lastSlot >= 1)
      return m_slots[static_cast<std::size_t>(m_write == 0 ? m_lastSlot : m_write - 1)];
    return Get(bar);
  }
  // Past the newest bar the bars between are padded with the default. A bar
  // far ahead pads at most one ring's worth: older padding would be
  // overwritten anyway. The bars a run stores are stored inline: the next
  // bar, and the newest one (a series' bar after its value was carried
  // forward onto it); any other bar apart.
  [[gnu::always_inline]] void Set(int bar, const T& value) {
    if (bar == m_newestBar && bar >= 0) {
      m_slots[static_cast<std::size_t>(m_write)] = value;
      return;
    }
    if (bar == m_newestBar + 1 && !m_slots.empty()) {
      m_newestBar = bar;
      m_write = m_write == m_lastSlot ? 0 : m_write + 1;
      m_slots[static_cast<std::size_t>(m_write)] = value;
      return;
    }
    SetOther(bar, value);
  }
  // The newest value copied onto the next bar: what a series carries from
  // bar to bar. Only for a ring that holds a newest bar (NewestBar() >= 0,
  // a value stored since the last Clear).
  [[gnu::always_inline]] void CarryNewest() {
    const T value = m_slots[static_cast<std::size_t>(m_write)];
    ++m_newestBar;
    m_write = m_write == m_lastSlot ? 0 : m_write + 1;
    m_slots[static_cast<std::size_t>(m_write)] = value;
  }
  void SetDefault(int bar) { Set(bar, m_default); }
  // Set of the newest bar, which is stored (NewestBar() >= 0).
  void SetNewest(const T& value) { m_slots[static_cast<std::size_t>(m_write)] = value; }
  void Clear() {
    m_write = -1;
    m_newestBar = -1;
  }
  int NewestBar() const { return m_newestBar; }
  const T& DefaultValue() const { return m_default; }

  // The value of `bar` for writing in place; bars up to it are made from
  // the default. Series arrays write single elements this way.
  T& ForWrite(int bar) {
    if (bar > m_newestBar) PadTo(bar);
    return SlotRef(bar);
  }
  T& ArrayForWrite(int bar) { return ForWrite(bar); }

  // Other names of the same operations.
  const T& Read(int bar) const { return Get(bar); }
  void Store(int bar, const T& value) { Set(bar, value); }
  void StoreDefault(int bar) { SetDefault(bar); }

 protected:
  // Pushes the default until `bar` is the newest bar.
  void PadTo(int bar) {
    if (bar - m_newestBar > m_lastSlot + 1) {
      // Skip straight ahead: every slot would get the default anyway.
      m_newestBar = bar - (m_lastSlot + 1);
    }
    while (m_newestBar < bar) Push(m_default);
  }
  T& SlotRef(int bar) { return m_slots[static_cast<std::size_t>(SlotOf(bar))]; }
  // Set of a bar other than the next one, or of the ring's first value.
  [[gnu::noinline]] void SetOther(int bar, const T& value) {
    if (bar > m_newestBar) {
      PadTo(bar - 1);
      Push(value);
      return;
    }
    m_slots[static_cast<std::size_t>(SlotOf(bar))] = value;
  }

  std::vector<T> m_slots;
  int m_lastSlot;
  int m_write = -1;
  int m_newestBar = -1;
  T m_default;
};

// The ring of whole numeric arrays of a series array.
using EL_ArraySeriesBuffer = EL_SeriesBuffer<EL_ArrayStorage<double>>;

}  // namespace script
