#pragma once
// The chart engine's bar: 48 bytes, laid out in memory exactly as a bar of
// the bar cache files, so arrays of bars are read and written as they are.
//
// Record conversions are templates over the record type (any record with the
// fields Time, Open, Close, Hi, Lo and Vol, such as the server's BAR record),
// so this library needs none of the data layer's headers.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "chart/bars/bar_time.h"
#include "foundation/heap_array.h"

struct Gpp_Bar {
  std::int32_t time = 0;  // see bar_time.h
  std::uint32_t unused1 = 0;
  double open = 0;
  double close = 0;
  double high = 0;
  double low = 0;
  std::int32_t volume = 0;  // as the server reported it; 0 for bars built from rates
  std::uint32_t unused2 = 0;

  // Time and the five values become 0; the two unused words stay.
  void clear() {
    time = 0;
    open = close = high = low = 0;
    volume = 0;
  }
  void setTime(const OleDateTime& value) { time = Gpp_DateToTime(value); }

  // A bar made of one price (used by derived series).
  static Gpp_Bar fromValue(double value) {
    Gpp_Bar bar;
    bar.open = bar.close = bar.high = bar.low = value;
    return bar;
  }
  // A bar made of one rate: open and low the bid, close and high the ask.
  static Gpp_Bar fromRate(double bid, double ask, std::int32_t time) {
    Gpp_Bar bar;
    bar.time = time;
    bar.open = bar.low = bid;
    bar.close = bar.high = ask;
    return bar;
  }

  template <class Record>
  void assignRecord(const Record& record) {
    clear();
    open = record.Open;
    close = record.Close;
    high = record.Hi;
    low = record.Lo;
    volume = record.Vol;
    setTime(record.Time);
  }
};

static_assert(sizeof(Gpp_Bar) == 48);
static_assert(offsetof(Gpp_Bar, open) == 8 && offsetof(Gpp_Bar, close) == 16 && offsetof(Gpp_Bar, high) == 24 &&
              offsetof(Gpp_Bar, low) == 32 && offsetof(Gpp_Bar, volume) == 40);
static_assert(std::endian::native == std::endian::little, "bar cache files are little-endian");

// The heap array of bars that store blocks derive from. Beyond the general
// heap array it checks its indexes, reallocates in place and counts 0 once
// released.
template <>
class KHeapArray<Gpp_Bar> {
 public:
  struct OutOfBoundsErr {
    std::int64_t index;
    std::int32_t count;
  };

  KHeapArray() = default;
  KHeapArray(const KHeapArray&) = delete;
  KHeapArray& operator=(const KHeapArray&) = delete;
  virtual ~KHeapArray() { delete[] m_data; }

  // Frees the old bars; n > 0 allocates n zero bars (the flag asks for the
  // zero fill the new bars get anyway). True when bars exist afterwards.
  bool allocate(std::int32_t n, bool zero = true) {
    release();
    if (n <= 0) return false;
    m_data = new Gpp_Bar[static_cast<std::size_t>(n)]();
    m_count = n;
    (void)zero;
    return true;
  }
  void release() {
    delete[] m_data;
    m_data = nullptr;
    m_count = 0;
  }

  Gpp_Bar& at(std::int64_t i) const {
    if (i < 0 || i >= m_count) throw OutOfBoundsErr{i, m_count};
    return m_data[i];
  }
  // Bar count - 1 - i.
  Gpp_Bar& fromEnd(std::int64_t i) const { return at(static_cast<std::int64_t>(m_count) - 1 - i); }
  Gpp_Bar& operator[](std::int32_t i) const { return m_data[i]; }  // unchecked

  std::int32_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }
  Gpp_Bar* data() const { return m_data; }
  Gpp_Bar* begin() const { return m_data; }
  Gpp_Bar* end() const { return m_data + m_count; }

  // The bars of a table that holds its newest record first: bar 0 becomes
  // the oldest (last) record. An empty table leaves the array empty.
  template <class Table>
  void assignFromTable(const Table& table) {
    const auto n = static_cast<std::int32_t>(table.size());
    if (!allocate(n)) return;
    for (std::int32_t i = 0; i < n; ++i) m_data[i].assignRecord(table[static_cast<std::uint32_t>(n - 1 - i)]);
  }

 private:
  Gpp_Bar* m_data = nullptr;
  std::int32_t m_count = 0;
};
