#pragma once
// What a built-in implements, and where calls find their words.
//
// A call binds, once per run of its script, to a word object made by the
// factory registered under its name in the first scope that knows it: the
// execution context (CURRENTBAR, PLOT1, ...), then the chart scope (bar
// words), then the system scope (built-ins, user functions). The word is then
// asked for its value on every bar with the run state, a bars-ago offset and
// the call's evaluated indices. A built-in reads its arguments through
// EL_BuiltinFunction (Arg*, evaluated when asked, at any bars ago), the bars
// through `state.m_chart` (EL_ChartScope, checked with EL_CheckedBarIndex),
// and the bar loop through `state.m_context` (el_context.h).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ole_date_time.h"
#include "script/el_exceptions.h"
#include "script/el_node.h"
#include "script/el_run_state.h"

namespace script {

// Makes a fresh word object for every binding; the caller owns it.
class EL_WordFactory {
 public:
  virtual ~EL_WordFactory() = default;
  virtual std::unique_ptr<EL_Word> Create() = 0;
};

// A factory from any callable returning std::unique_ptr<EL_Word>.
class EL_LambdaFactory : public EL_WordFactory {
 public:
  explicit EL_LambdaFactory(std::function<std::unique_ptr<EL_Word>()> make) : m_make(std::move(make)) {}
  std::unique_ptr<EL_Word> Create() override { return m_make(); }

 private:
  std::function<std::unique_ptr<EL_Word>()> m_make;
};

// A scope holding one factory per (upper-case) name.
class EL_WordScope : public EL_Scope {
 public:
  bool Contains(const std::string& name) const override;
  // Null for a name the scope does not hold.
  EL_Word* CreateWord(const std::string& name) override;
  // Names are upper-cased; a name registered twice keeps its first factory
  // (every name is registered once) and the call returns false.
  bool Register(std::string_view name, std::unique_ptr<EL_WordFactory> factory);
  // Registers a factory that makes words with `make`, and names each word.
  template <class Make>
  bool RegisterWord(std::string_view name, Make make) {
    return Register(name, std::make_unique<EL_LambdaFactory>([make]() -> std::unique_ptr<EL_Word> { return make(); }));
  }
  // Names in registration order.
  const std::vector<std::string>& WordNames() const { return m_order; }

 private:
  std::map<std::string, std::unique_ptr<EL_WordFactory>, std::less<>> m_factories;
  std::vector<std::string> m_order;
};

// The base of built-ins and host words. The arguments are the call's own
// argument nodes (owned by the call, which outlives its word); they are
// evaluated only when a built-in asks, with the state and bars ago it gives.
class EL_BuiltinFunction : public EL_Word {
 public:
  // A true/false word read as a number gives 1 or 0; any other 0.
  double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  void SetArgs(const std::vector<ELang_Expression*>& args) override { m_args = args; }
  int ResultType() const override { return 1; }

  int ArgCount() const { return static_cast<int>(m_args.size()); }
  // Argument i, null when there is none.
  ELang_Expression* Arg(int i) const {
    return i >= 0 && i < ArgCount() ? m_args[static_cast<std::size_t>(i)] : nullptr;
  }
  // Argument i evaluated; a missing argument gives 0, "" or false. Built-ins
  // read their arguments on every bar, so these are inline.
  double ArgNumber(EL_RunState& state, int i, int barsAgo = 0, EL_IndexList* indices = nullptr) const {
    ELang_Expression* a = Arg(i);
    return a ? a->GetNumber(state, barsAgo, indices) : 0.0;
  }
  std::string ArgString(EL_RunState& state, int i, int barsAgo = 0, EL_IndexList* indices = nullptr) const;
  bool ArgBool(EL_RunState& state, int i, int barsAgo = 0, EL_IndexList* indices = nullptr) const {
    ELang_Expression* a = Arg(i);
    return a && a->GetBool(state, barsAgo, indices);
  }
  const std::vector<ELang_Expression*>& Args() const { return m_args; }
  void SetName(std::string_view name) { m_name = name; }

 protected:
  std::vector<ELang_Expression*> m_args;
};
using EL_FunctionObject = EL_BuiltinFunction;

// The chart a script runs on: its bar words (registered by the constructor)
// and the bar data the host gives. Bars are 0-based from the oldest.
class EL_ChartScope : public EL_WordScope {
 public:
  EL_ChartScope();
  std::string Name() const override { return "Chart Scope"; }

  virtual int BarCount() const = 0;
  virtual OleDateTime GetBarDateTime(int bar) const = 0;
  virtual double Open(int bar) const { return 0; }
  virtual double Close(int bar) const { return 0; }
  virtual double High(int bar) const { return 0; }
  virtual double Low(int bar) const { return 0; }
  virtual double Volume(int bar) const { return 0; }
  virtual int SymbolId() const { return 0; }
  // The pip size of the chart's instrument (POINTS).
  virtual double PipSize() const { return 0; }
  // 0 ticks, 1 intraday, 2 daily, -1 other.
  virtual int DataCompression() const { return -1; }
  // The period in minutes.
  virtual int BarInterval() const { return 0; }
  virtual std::string SymbolName() const { return {}; }

  // One of the bar values above, and the values it gives for the bars
  // `newest`, `newest - 1`, ... `newest - count + 1` (all on the chart) into
  // `out`: by default one call each; a chart that holds its bars in memory
  // reads them at once.
  using BarValue = double (EL_ChartScope::*)(int) const;
  virtual void BarValues(BarValue value, int newest, int count, double* out) const {
    for (int i = 0; i < count; ++i) out[i] = (this->*value)(newest - i);
  }
  // While the chart's bars (and the script bar numbers that reach them) stay
  // as they are, a number other than 0 that no other data of any chart
  // share: what is computed from the bars may be kept while it holds. 0, the
  // default: the bars may change at any time and nothing is kept.
  virtual std::uint64_t DataMark() const { return 0; }

  // The prices a chart can describe in its records: Open, Close, High, Low.
  enum EL_RecordField { EL_RecordOpen = 0, EL_RecordClose, EL_RecordHigh, EL_RecordLow, EL_RecordFields };
  // BarCount without a call when the chart describes its records.
  int CountOfBars() const { return m_records.held ? m_records.barCount : BarCount(); }
  // The price `field` of `bar` straight from the records, as the price's
  // virtual read gives it: false when the bar is off the chart or the chart
  // describes no such records (the caller then reads through the virtuals).
  bool RecordPrice(int field, int bar, double& out) const {
    // Bars before the shift (all in the first record) are left to the call.
    if (bar < m_records.firstOwn || bar >= m_records.barCount) return false;
    out = *reinterpret_cast<const double*>(m_records.first +
                                           static_cast<std::ptrdiff_t>(bar - m_records.shift) * m_records.stride +
                                           m_records.offsets[field]);
    return true;
  }

 protected:
  // A chart that holds its bars in memory as records describes them here, so
  // that the bar count and the prices are read without a call: records of
  // `stride` bytes from `first`, script bar b in record b - shift (bars
  // before the shift all in the first record), the bar count shift + the
  // number of records, each price a double at its offset in a record. The
  // chart's BarCount and price reads must answer exactly that, and the
  // description must follow every change of the bars.
  struct EL_BarRecords {
    bool held = false;
    const unsigned char* first = nullptr;
    std::ptrdiff_t stride = 0;
    int shift = 0;
    int barCount = 0;
    // The first bar with a record of its own: max(shift, 0) with records,
    // else past every bar.
    int firstOwn = 0;
    std::ptrdiff_t offsets[EL_RecordFields] = {};
  };
  void DescribeRecords(const EL_BarRecords& records) { m_records = records; }

 private:
  EL_BarRecords m_records;
};

// The compression code of a period in minutes: 0 → 0 (ticks); 1, 5, 15, 30,
// 60, 240 → 1; 1440 → 2; any other → -1.
int EL_DataCompressionOf(int periodMinutes);

// The bar `barsAgo` before the current one: before the first bar
// EL_Exception_OutOfChart, at or past the bar count EL_Exception_BeyondTheChart.
// Every bar word asks it, so it is inline; so are the throws: the bars a run
// skips at its start leave through here, and a frame less is a frame less to
// unwind.
[[gnu::always_inline]] inline int EL_CheckedBarIndex(const EL_RunState& state, int barsAgo) {
  const int bar = state.CurrentBar() - barsAgo;
  if (bar < 0) [[unlikely]] throw EL_Exception_OutOfChart();
  if (bar >= (state.m_chart ? state.m_chart->CountOfBars() : 0)) [[unlikely]] throw EL_Exception_BeyondTheChart();
  return bar;
}

// The outermost scope: built-ins and user functions. One per process
// (EL_GetSystemScope); it starts empty and is filled by registration or
// replaced by a derived scope with EL_SetSystemScope.
class EL_SystemScope : public EL_WordScope {
 public:
  std::string Name() const override { return "System Scope"; }
};

// The word for a call's name: the context's, else the chart's, else the
// system scope's; "Undef Func " + name when none knows it. Null when the scope
// that knows the name makes no word.
EL_Word* EL_FindWord(EL_RunState& state, const std::string& name);

}  // namespace script

// The context's class, which EL_CheckedBarIndex reads the current bar of
// (through EL_RunState::CurrentBar); it includes this header in turn.
#include "script/el_context.h"  // IWYU pragma: keep
