#pragma once
// The chart scope scripts read their bars through, over a bar series.
//
// A run reads a snapshot of the series taken when it starts, so bar reads
// take no lock. A chart view owns one scope bound to its bar source (the
// view's scope: instrument, period, reload mark, script output); each script
// host on the chart runs on a scope of its own that takes a snapshot of the
// view's at the start of every run, so runs on different threads never
// share bars that change. Script bar numbers stay those of the series at the last data
// reload: a live series that appends a bar drops its oldest one, and the
// shift (drops since the reload) maps script bar b to series index b - shift,
// or to the oldest bar when b < shift.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chart/bars/bar_series.h"
#include "chart/data_source.h"
#include "script/builtins_text.h"
#include "script/el_context.h"
#include "script/el_word.h"

class Gpp_ChartScope : public script::EL_ChartScope {
 public:
  // Registers PRINT beside the bar words.
  Gpp_ChartScope();

  // Copies the bars and the series' drop count (one lock for a live series).
  void Snapshot(const Gpp_BarSeries& series);
  // The bars a series dropped at the front since it was filled.
  static std::int32_t DropsOf(const Gpp_BarSeries& series);
  // The view's scope: where its bars come from (not owned; the view's
  // source outlives the scope).
  void SetSource(const Gpp_DataSource* source) { m_source = source; }
  const Gpp_DataSource* Source() const { return m_source; }
  // A host's scope for one run: the chart's settings, reload mark and
  // output, and a snapshot of its source's current series (none: no bars).
  // Without a source the chart's own bars are copied.
  void SnapshotOf(const Gpp_ChartScope& chart);
  // The same from bars already copied, oldest first.
  void SetBars(std::vector<Gpp_Bar> bars, std::int32_t dropCount = 0);
  // A reload: script bar numbers restart from the series as it is now.
  void OnDataReload();
  std::int32_t ReloadMark() const { return m_reloadMark; }
  std::int32_t Shift() const { return static_cast<std::int32_t>(static_cast<std::uint32_t>(m_dropCount) -
                                                                 static_cast<std::uint32_t>(m_reloadMark)); }
  // The series index script bar `bar` reads.
  int SeriesIndex(int bar) const;

  void SetInstrument(std::string symbol, int id, double pipSize);
  // What a strategy's profit is worth in account money (0: unknown).
  void SetMoney(double lotUnits, double conversionRate) {
    m_lotUnits = lotUnits;
    m_conversionRate = conversionRate;
  }
  void SetPeriod(int minutes) { m_period = minutes; }

  // Where run errors go: every context attached gets the sink.
  using ErrorSink = std::function<void(int bar, const std::string& text)>;
  void SetErrorSink(ErrorSink sink) { m_errorSink = std::move(sink); }
  // Points a context's errors at the sink and prepares a run state with
  // this chart, the context and the system scope.
  script::EL_RunState Attach(script::EL_ExecutionContext& context);

  // Where PRINT lines that name no script file go (not owned; null, the
  // default, drops them). It may change at any time, from any thread, also
  // after scripts bound their PRINT calls: they print to the output set
  // when they print. The scope outlives the scripts run on it.
  void SetPrintOutput(script::EL_PrintOutput* output) { m_print.target.store(output); }
  script::EL_PrintOutput* PrintOutput() const { return m_print.target.load(); }

  // The chart scope's bar data (final: the bars' records are described to
  // the scripts, which read them without these calls).
  int BarCount() const final { return Shift() + static_cast<int>(m_bars.size()); }
  OleDateTime GetBarDateTime(int bar) const override;
  double Open(int bar) const final { return At(bar).open; }
  double Close(int bar) const final { return At(bar).close; }
  double High(int bar) const final { return At(bar).high; }
  double Low(int bar) const final { return At(bar).low; }
  double Volume(int bar) const override { return At(bar).volume; }
  int SymbolId() const override { return m_symbolId; }
  double PipSize() const override { return m_pipSize; }
  // The account's units per lot of the instrument and the rate that turns
  // its profit into account money; 0 while not known.
  double LotUnits() const { return m_lotUnits; }
  double ProfitConversionRate() const { return m_conversionRate; }
  int DataCompression() const override { return script::EL_DataCompressionOf(m_period); }
  int BarInterval() const override { return m_period; }
  std::string SymbolName() const override { return m_symbol; }
  // Prices straight from the bars where the window lies within them.
  void BarValues(BarValue value, int newest, int count, double* out) const override;
  // A new mark with every snapshot, new bars and reload.
  std::uint64_t DataMark() const override { return m_dataMark; }

 private:
  // The output every PRINT word of the scope writes to: the host's one.
  struct PrintForward : script::EL_PrintOutput {
    void AppendOutput(const std::string& line) override {
      if (script::EL_PrintOutput* output = target.load()) output->AppendOutput(line);
    }
    std::atomic<script::EL_PrintOutput*> target{nullptr};
  };

  // An empty bar (values 0, no date) without bars or past the end.
  const Gpp_Bar& At(int bar) const;
  // Describes the bars, the shift and the bar count to the scripts' reads.
  void DescribeBars();
  // The bars or their script numbers changed: a mark no data had before,
  // and the bars described anew.
  void Changed();

  std::vector<Gpp_Bar> m_bars;
  const Gpp_DataSource* m_source = nullptr;
  std::int32_t m_dropCount = 0;
  std::int32_t m_reloadMark = 0;
  std::string m_symbol;
  int m_symbolId = 0;
  double m_pipSize = 0;
  double m_lotUnits = 0;
  double m_conversionRate = 0;
  int m_period = 0;
  ErrorSink m_errorSink;
  Gpp_Bar m_empty;
  PrintForward m_print;
  std::uint64_t m_dataMark = 0;
};

// The smallest step between bar times, in minutes (0 with fewer than two
// bars): the period of a bar list read without one.
int Gpp_SmallestBarStep(const std::vector<Gpp_Bar>& bars);
