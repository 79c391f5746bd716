#pragma once
// Gpp_LiveBarSeries: the bar series of a live chart. The data manager's
// thread assigns the first reply of the chart's query, merges later replies
// and folds fresh rates into it while the GUI thread draws from it; every
// operation takes the series lock for its whole length, so a reader sees
// whole bars (though the count and the position of bars may change between
// two reads).
//
// Once assigned the series never grows: each bar added at the end pushes
// the oldest one out, and the bars pushed out since the last assign are
// counted in the shift mark, which the chart uses to keep its scroll
// position.
//
// Tables are templates over the record table (a table of the server's BAR
// records, newest record first), so this library needs none of the data
// layer's headers.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "chart/bars/bar_series.h"

class Gpp_LiveBarSeries : public Gpp_BarSeries {
 public:
  // Empty, no period (-1).
  Gpp_LiveBarSeries() = default;

  // Replaces every bar by those of the table (made oldest first) and takes
  // the period; the shift mark starts again at 0.
  template <class Table>
  void assign(const Table& table, std::int32_t period) {
    assignBars(BarsOf(table), period);
  }
  // Merges a later table: the bars at or after the table's oldest time are
  // replaced by the table's bars, then the oldest bars are dropped until the
  // series is no longer than before. Returns the number of bars gained; 0,
  // with nothing changed, for an empty table or, with `check` set, when the
  // table holds exactly as many bars as it would replace.
  template <class Table>
  int merge(const Table& table, bool check) {
    if (table.size() == 0) return 0;
    return mergeBars(BarsOf(table), check);
  }
  // The same with bars in ascending time order.
  void assignBars(std::span<const Gpp_Bar> bars, std::int32_t period);
  int mergeBars(std::span<const Gpp_Bar> bars, bool check);

  // Folds a rate into the last bar when that bar is not later than the
  // rate: close = ask, low lowered to the bid, high raised to the ask.
  void updateLastBar(double bid, double ask, const OleDateTime& time);
  void updateLastBar(double bid, double ask, std::int32_t time);
  // A tick chart's new bar: when the series has bars and the last one is
  // earlier than the rate, a bar made of the rate is appended and the
  // oldest dropped. True when a bar was added.
  bool appendRate(double bid, double ask, const OleDateTime& time);
  bool appendRate(double bid, double ask, std::int32_t time);
  void resetMark();
  // The number of bars dropped at the front since the last assign.
  int mark() const;

  // The bar archive: root "CHART" (attribute "type" = the period), one
  // "BAR" element (attribute "n") per bar with the children "bid" (open),
  // "ask" (close), "hi", "lo", "vol" and "time". Saving writes through a
  // temporary file; false when the file could not be written.
  bool saveArchive(const std::filesystem::path& path) const;
  // Reads such a file: the period from "type", every child of the root (any
  // name) as one bar. False, with the series unchanged, when the file does
  // not parse.
  bool loadArchive(const std::filesystem::path& path);

  // A copy of every bar, oldest first.
  std::vector<Gpp_Bar> bars() const;
  // Calls `visit` for every bar in order, under the series lock (so the bars
  // seen are one consistent list; `visit` must not call back into this
  // series). The second form starts at the newest bars whose time is at or
  // after `time`, found walking back from the last bar.
  void visitBars(const std::function<void(const Gpp_Bar&)>& visit) const;
  void visitBarsSince(std::int32_t time, const std::function<void(const Gpp_Bar&)>& visit) const;

  int count() const override;
  // Bar i itself, or an empty bar outside the series. The address stays
  // valid only until the data manager's thread next changes the series;
  // readers on other threads use the value operations.
  const Gpp_Bar* bar(int i) const override;

 protected:
  Gpp_Bar copyBar(int i) const override;

 private:
  template <class Table>
  static std::vector<Gpp_Bar> BarsOf(const Table& table) {
    const auto n = static_cast<std::size_t>(table.size());
    std::vector<Gpp_Bar> bars(n);
    for (std::size_t i = 0; i < n; ++i) bars[i].assignRecord(table[static_cast<std::uint32_t>(n - 1 - i)]);
    return bars;
  }
  void dropFrontLocked();

 protected:
  // Series derived from another one build their own list under this lock.
  mutable std::mutex m_lock;
  std::deque<Gpp_Bar> m_bars;  // oldest first

 private:
  int m_mark = 0;
  Gpp_Bar m_emptyBar;
};
