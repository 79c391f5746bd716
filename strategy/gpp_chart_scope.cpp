/*
 * Copies a bar series into a scope and answers script bar reads from that copy. Snapshot,
 * SnapshotOf, SetBars and OnDataReload end in Changed, which gives the data a new mark and
 * describes the bars to the scripts again. The shift between drop count and reload mark links
 * script bar numbers to positions in the copy, so both values must be right before Changed runs.
 */
#include "strategy/gpp_chart_scope.h"

#include <algorithm>
#include <climits>
#include <cstddef>

#include "chart/bars/bar_time.h"
#include "chart/bars/live_bar_series.h"
#include "strategy/stand_in_script_chart.h"

Gpp_ChartScope::Gpp_ChartScope() {
  RegisterWord("PRINT", [this] { return script::EL_MakePrintWord(&m_print); });
  Changed();
}

void Gpp_ChartScope::Changed() {
  // Shared by all scopes, so two scopes never show the same mark for different data. The first
  // mark given is 1.
  static std::atomic<std::uint64_t> last{0};
  m_dataMark = last.fetch_add(1, std::memory_order_relaxed) + 1;
  DescribeBars();
}

void Gpp_ChartScope::Snapshot(const Gpp_BarSeries& series) {
  if (const auto* live = dynamic_cast<const Gpp_LiveBarSeries*>(&series)) {
    SetBars(live->bars(), live->mark());
    return;
  }
  if (const auto* growing = dynamic_cast<const Gpp_GrowingBarSeries*>(&series)) {
    growing->copyBars(m_bars, m_dropCount);
    Changed();
    return;
  }
  // A negative count is taken as no bars.
  std::vector<Gpp_Bar> bars(static_cast<std::size_t>(std::max(series.count(), 0)));
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const int index = static_cast<int>(i);
    Gpp_Bar& bar = bars[i];
    bar.time = series.time(index);
    bar.open = series.open(index);
    bar.close = series.close(index);
    bar.high = series.upperValue(index);
    bar.low = series.lowerValue(index);
    bar.volume = series.volume(index);
  }
  SetBars(std::move(bars), series.shiftMark());
}

std::int32_t Gpp_ChartScope::DropsOf(const Gpp_BarSeries& series) {
  if (const auto* live = dynamic_cast<const Gpp_LiveBarSeries*>(&series)) return live->mark();
  return series.shiftMark();
}

void Gpp_ChartScope::SnapshotOf(const Gpp_ChartScope& chart) {
  m_symbol = chart.m_symbol;
  m_symbolId = chart.m_symbolId;
  m_pipSize = chart.m_pipSize;
  m_lotUnits = chart.m_lotUnits;
  m_conversionRate = chart.m_conversionRate;
  m_period = chart.m_period;
  m_reloadMark = chart.m_reloadMark;
  // Only the target is copied: PRINT words already bound to this scope's own forwarder follow it
  // to the new output.
  m_print.target.store(chart.m_print.target.load());
  if (!chart.m_source) {
    m_bars = chart.m_bars;
    m_dropCount = chart.m_dropCount;
  } else if (const Gpp_BarSeries* series = chart.m_source->series()) {
    Snapshot(*series);
  } else {
    m_bars.clear();
    // Equal marks make the shift 0, so the bar count is 0 as well.
    m_dropCount = m_reloadMark;
  }
  Changed();
}

void Gpp_ChartScope::OnDataReload() {
  const Gpp_BarSeries* series = m_source ? m_source->series() : nullptr;
  if (series) {
    // The view's scope holds no bars: the mark is the series' own.
    m_reloadMark = DropsOf(*series);
  } else {
    // With its own bars the present drop count becomes the mark, so the shift is 0 and script bar
    // 0 is the oldest bar held.
    m_reloadMark = m_dropCount;
  }
  Changed();
}

void Gpp_ChartScope::SetBars(std::vector<Gpp_Bar> bars, std::int32_t dropCount) {
  m_bars = std::move(bars);
  m_dropCount = dropCount;
  Changed();
}

void Gpp_ChartScope::DescribeBars() {
  EL_BarRecords records;
  records.held = true;
  // Points into the vector's storage, so any change to m_bars must be followed by a new
  // description.
  records.first = reinterpret_cast<const unsigned char*>(m_bars.data());
  records.stride = sizeof(Gpp_Bar);
  records.shift = Shift();
  records.barCount = BarCount();
  // The first script bar with a bar of its own; earlier ones share the oldest. With shift 3 and
  // 100 bars, barCount is 103 and firstOwn is 3. Without bars no number qualifies.
  records.firstOwn = m_bars.empty() ? INT_MAX : std::max(records.shift, 0);
  records.offsets[EL_RecordOpen] = offsetof(Gpp_Bar, open);
  records.offsets[EL_RecordClose] = offsetof(Gpp_Bar, close);
  records.offsets[EL_RecordHigh] = offsetof(Gpp_Bar, high);
  records.offsets[EL_RecordLow] = offsetof(Gpp_Bar, low);
  DescribeRecords(records);
}

int Gpp_ChartScope::SeriesIndex(int bar) const {
  const std::int32_t shift = Shift();
  // With shift 3, script bars 0 to 3 read index 0 and bar 5 reads index 2.
  return bar < shift ? 0 : bar - shift;
}

const Gpp_Bar& Gpp_ChartScope::At(int bar) const {
  const int index = SeriesIndex(bar);
  if (index < 0 || index >= static_cast<int>(m_bars.size())) return m_empty;
  return m_bars[static_cast<std::size_t>(index)];
}

void Gpp_ChartScope::BarValues(BarValue value, int newest, int count, double* out) const {
  using script::EL_ChartScope;
  // Picks the field for the four prices; any other value leaves null and goes to the base class
  // below.
  double Gpp_Bar::*price = value == static_cast<BarValue>(&EL_ChartScope::Close)  ? &Gpp_Bar::close
                           : value == static_cast<BarValue>(&EL_ChartScope::Open) ? &Gpp_Bar::open
                           : value == static_cast<BarValue>(&EL_ChartScope::High) ? &Gpp_Bar::high
                           : value == static_cast<BarValue>(&EL_ChartScope::Low)  ? &Gpp_Bar::low
                                                                                   : nullptr;
  const std::int32_t shift = Shift();
  const int oldest = newest - count + 1;
  // Script bars before the shift read the oldest bar (At): the window must
  // map one to one onto the bars.
  if (!price || count <= 0 || oldest < shift || newest - shift >= static_cast<int>(m_bars.size())) {
    EL_ChartScope::BarValues(value, newest, count, out);
    return;
  }
  // The output runs from newest to oldest. With shift 3, newest 10 and count 4, out[0] to out[3]
  // come from indexes 7, 6, 5 and 4.
  const Gpp_Bar* bar = m_bars.data() + (newest - shift);
  for (int i = 0; i < count; ++i) out[i] = bar[-i].*price;
}

OleDateTime Gpp_ChartScope::GetBarDateTime(int bar) const {
  const Gpp_Bar& b = At(bar);
  // Compared by address, so a real bar is never mistaken for the empty one, whatever its values.
  if (&b == &m_empty) {
    OleDateTime none;
    none.SetStatus(OleDateTime::invalid);
    return none;
  }
  return Gpp_TimeToDate(b.time);
}

void Gpp_ChartScope::SetInstrument(std::string symbol, int id, double pipSize) {
  m_symbol = std::move(symbol);
  m_symbolId = id;
  m_pipSize = pipSize;
}

script::EL_RunState Gpp_ChartScope::Attach(script::EL_ExecutionContext& context) {
  if (m_errorSink) context.SetErrorSink(m_errorSink);
  script::EL_RunState state;
  // The state keeps plain pointers, so this scope and the context must outlive it.
  state.m_chart = this;
  state.m_context = &context;
  return state;
}

int Gpp_SmallestBarStep(const std::vector<Gpp_Bar>& bars) {
  std::int64_t best = INT64_MAX;
  for (std::size_t i = 1; i < bars.size(); ++i) {
    // Widened to 64 bits so the difference cannot overflow. Equal or backward times are passed
    // over: times 0, 300, 300, 900 give a smallest step of 300 seconds, hence 5 minutes.
    const std::int64_t step = static_cast<std::int64_t>(bars[i].time) - bars[i - 1].time;
    if (step > 0 && step < best) best = step;
  }
  return best == INT64_MAX ? 0 : static_cast<int>(best / 60);
}
