#include "script/el_word.h"

#include <algorithm>

#include "platform/text/text.h"
#include "script/el_context.h"
#include "script/el_node.h"

namespace script {

// ---- scopes

bool EL_WordScope::Contains(const std::string& name) const { return m_factories.count(name) != 0; }

EL_Word* EL_WordScope::CreateWord(const std::string& name) {
  const auto it = m_factories.find(name);
  if (it == m_factories.end()) return nullptr;
  return it->second->Create().release();
}

bool EL_WordScope::Register(std::string_view name, std::unique_ptr<EL_WordFactory> factory) {
  std::string key = platform::text::UpperCase(name);
  if (m_factories.count(key)) return false;
  m_order.push_back(key);
  m_factories.emplace(std::move(key), std::move(factory));
  return true;
}

EL_Word* EL_FindWord(EL_RunState& state, const std::string& name) {
  EL_Scope* scopes[] = {state.m_context, state.m_chart, state.m_systemScope};
  for (EL_Scope* scope : scopes)
    if (scope && scope->Contains(name)) return scope->CreateWord(name);
  throw EL_Exception_ExecutionError("Undef Func " + name);
}

// ---- built-ins

double EL_BuiltinFunction::GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) {
  if (ResultType() == EL_TypeBool) return GetBool(state, barsAgo, indices) ? 1.0 : 0.0;
  return 0;
}

std::string EL_BuiltinFunction::ArgString(EL_RunState& state, int i, int barsAgo, EL_IndexList* indices) const {
  ELang_Expression* a = Arg(i);
  return a ? a->GetString(state, barsAgo, indices) : std::string();
}


// ---- bar words

int EL_DataCompressionOf(int period) {
  switch (period) {
    case 0: return 0;
    case 1: case 5: case 15: case 30: case 60: case 240: return 1;
    case 1440: return 2;
    default: return -1;
  }
}

namespace {

// The chart of the state the word is evaluated with (a data-stream call
// switches it), never that of the scope that made the word.
const EL_ChartScope& ChartOf(const EL_RunState& state) {
  if (!state.m_chart) throw EL_Exception_OutOfChart();
  return *state.m_chart;
}

double ScriptTime(const OleDateTime& t) { return t.GetHour() * 100.0 + t.GetMinute(); }
double ScriptDate(const OleDateTime& t) {
  return (t.GetYear() - 1900) * 10000.0 + t.GetMonth() * 100.0 + t.GetDay();
}

// A numeric bar word computed from the chart and the checked bar.
class BarValueWord : public EL_BuiltinFunction {
 public:
  using Compute = double (*)(const EL_ChartScope&, const EL_RunState&, int bar, int barsAgo);
  explicit BarValueWord(Compute compute) : m_compute(compute) {}
  // Not split by the compiler (see PriceWord).
  [[gnu::noinline]] double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList*) override {
    return m_compute(ChartOf(state), state, EL_CheckedBarIndex(state, barsAgo), barsAgo);
  }

 private:
  Compute m_compute;
};

// OPEN, CLOSE, HIGH, LOW, VOLUME and their letters: the chart's value of the
// checked bar (checked before the chart is, as the other bar words).
class PriceWord : public EL_BuiltinFunction {
 public:
  using Read = double (EL_ChartScope::*)(int) const;
  // `field`: the price in a chart's records (-1: none, read by the call).
  PriceWord(Read read, int field) : m_read(read) { m_barPrice = field; }
  // Not inlinable, so the compiler keeps it whole instead of moving the
  // throws into a helper: the bars a run skips at its start leave from this
  // frame, one frame less to unwind.
  [[gnu::noinline]] double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList*) override {
    const int bar = EL_CheckedBarIndex(state, barsAgo);
    const EL_ChartScope& chart = ChartOf(state);
    double value;
    if (m_barPrice >= 0 && chart.RecordPrice(m_barPrice, bar, value)) return value;
    return (chart.*m_read)(bar);
  }
  // The first bar checked as one read checks it; the others are older, and
  // the first of them before the chart's start fails as its read would.
  void GetNumbers(EL_RunState& state, int barsAgo, int count, double* out) override {
    if (count <= 0) return;
    const int bar = EL_CheckedBarIndex(state, barsAgo);
    if (bar - (count - 1) < 0) throw EL_Exception_OutOfChart();
    ChartOf(state).BarValues(m_read, bar, count, out);
  }
  bool ReadsOnlyBars() const override { return true; }

 private:
  Read m_read;
};

// A numeric word of the chart that ignores bars ago.
class ChartValueWord : public EL_BuiltinFunction {
 public:
  using Compute = double (*)(const EL_ChartScope&);
  explicit ChartValueWord(Compute compute) : m_compute(compute) {}
  double GetNumber(EL_RunState& state, int, EL_IndexList*) override { return m_compute(ChartOf(state)); }

 private:
  Compute m_compute;
};

class LastBarOnChartWord : public EL_BuiltinFunction {
 public:
  int ResultType() const override { return EL_TypeBool; }
  bool GetBool(EL_RunState& state, int, EL_IndexList*) override { return state.IsLastBar(); }
};

class SymbolNameWord : public EL_BuiltinFunction {
 public:
  int ResultType() const override { return EL_TypeText; }
  std::string GetString(EL_RunState& state, int, EL_IndexList*) override { return ChartOf(state).SymbolName(); }
};

int PreviousBar(int bar) {
  if (bar < 1) throw EL_Exception_OutOfChart();
  return bar - 1;
}

double TrueHigh(const EL_ChartScope& c, int b) { return std::max(c.High(b), c.Close(PreviousBar(b))); }
double TrueLow(const EL_ChartScope& c, int b) { return std::min(c.Low(b), c.Close(PreviousBar(b))); }

struct BarWordDef {
  const char* name;
  BarValueWord::Compute compute;
};

const BarWordDef kBarWords[] = {
    {"OPEN", [](const EL_ChartScope& c, const EL_RunState&, int b, int) { return c.Open(b); }},
    {"CLOSE", [](const EL_ChartScope& c, const EL_RunState&, int b, int) { return c.Close(b); }},
    {"HIGH", [](const EL_ChartScope& c, const EL_RunState&, int b, int) { return c.High(b); }},
    {"LOW", [](const EL_ChartScope& c, const EL_RunState&, int b, int) { return c.Low(b); }},
    {"VOLUME", [](const EL_ChartScope& c, const EL_RunState&, int b, int) { return c.Volume(b); }},
    {"TIME", [](const EL_ChartScope& c, const EL_RunState&, int b, int) { return ScriptTime(c.GetBarDateTime(b)); }},
    {"DATE", [](const EL_ChartScope& c, const EL_RunState&, int b, int) { return ScriptDate(c.GetBarDateTime(b)); }},
};

const BarWordDef kDerivedWords[] = {
    {"TRUEHIGH", [](const EL_ChartScope& c, const EL_RunState&, int b, int) { return TrueHigh(c, b); }},
    {"TRUELOW", [](const EL_ChartScope& c, const EL_RunState&, int b, int) { return TrueLow(c, b); }},
    // The true high is evaluated first, as TRUEHIGH then TRUELOW would be.
    {"TRUERANGE",
     [](const EL_ChartScope& c, const EL_RunState&, int b, int) {
       const double high = TrueHigh(c, b);
       return high - TrueLow(c, b);
     }},
    {"MEDIANPRICE", [](const EL_ChartScope& c, const EL_RunState&, int b, int) { return (c.High(b) + c.Low(b)) / 2; }},
    {"RANGE", [](const EL_ChartScope& c, const EL_RunState&, int b, int) { return c.High(b) - c.Low(b); }},
    {"RANGELEADER",
     [](const EL_ChartScope& c, const EL_RunState& s, int b, int n) {
       const int p = EL_CheckedBarIndex(s, n + 1);
       const double mid = (c.High(b) + c.Low(b)) / 2;
       return (mid > c.High(p) || mid < c.Low(p)) && c.High(p) - c.Low(p) < c.High(b) - c.Low(b) ? 1.0 : 0.0;
     }},
    {"AVGPRICE",
     [](const EL_ChartScope& c, const EL_RunState&, int b, int) {
       if (c.Open(b) == 0) return (c.High(b) + c.Low(b) + c.Close(b)) / 3;
       return (c.Open(b) + c.High(b) + c.Low(b) + c.Close(b)) / 4;
     }},
    {"TYPICALPRICE",
     [](const EL_ChartScope& c, const EL_RunState&, int b, int) { return (c.High(b) + c.Low(b) + c.Close(b)) / 3; }},
    {"WEIGHTEDCLOSE",
     [](const EL_ChartScope& c, const EL_RunState&, int b, int) {
       return (c.High(b) + c.Low(b) + 2 * c.Close(b)) / 4;
     }},
    {"LEADER",
     [](const EL_ChartScope& c, const EL_RunState&, int b, int) {
       const int p = PreviousBar(b);
       const double mid = (c.High(b) + c.Low(b)) / 2;
       return c.High(p) < mid || c.Low(p) > mid ? 1.0 : 0.0;
     }},
};

template <class Word, class... A>
auto Maker(A... a) {
  return [a...]() { return std::make_unique<Word>(a...); };
}

// The prices, in the order of kBarWords.
const PriceWord::Read kPriceReads[] = {&EL_ChartScope::Open, &EL_ChartScope::Close, &EL_ChartScope::High,
                                       &EL_ChartScope::Low, &EL_ChartScope::Volume};
constexpr int kPriceCount = 5;
// Their fields in a chart's records (the volume is read by the call).
const int kPriceFields[] = {EL_ChartScope::EL_RecordOpen, EL_ChartScope::EL_RecordClose, EL_ChartScope::EL_RecordHigh,
                            EL_ChartScope::EL_RecordLow, -1};

}  // namespace

EL_ChartScope::EL_ChartScope() {
  auto bar = [](int i) -> std::function<std::unique_ptr<EL_Word>()> {
    if (i < kPriceCount) return Maker<PriceWord>(kPriceReads[i], kPriceFields[i]);
    return Maker<BarValueWord>(kBarWords[i].compute);
  };
  for (int i = 0; i < 7; ++i) RegisterWord(kBarWords[i].name, bar(i));
  // The last calculation's time and date are those of bar -1, which the host
  // maps to its oldest bar.
  RegisterWord("LASTCALCTIME", Maker<ChartValueWord>(
                                   [](const EL_ChartScope& c) { return ScriptTime(c.GetBarDateTime(-1)); }));
  RegisterWord("LASTCALCDATE", Maker<ChartValueWord>(
                                   [](const EL_ChartScope& c) { return ScriptDate(c.GetBarDateTime(-1)); }));
  RegisterWord("LASTBARONCHART", Maker<LastBarOnChartWord>());
  const char* const letters[] = {"O", "C", "H", "L", "V", "T", "D"};
  for (int i = 0; i < 7; ++i) RegisterWord(letters[i], bar(i));
  for (const auto& w : kDerivedWords) RegisterWord(w.name, Maker<BarValueWord>(w.compute));
  RegisterWord("DATACOMPRESSION",
               Maker<ChartValueWord>([](const EL_ChartScope& c) { return double(c.DataCompression()); }));
  RegisterWord("BARINTERVAL", Maker<ChartValueWord>([](const EL_ChartScope& c) { return double(c.BarInterval()); }));
  RegisterWord("GETSYMBOLNAME", Maker<SymbolNameWord>());
  RegisterWord("SYMBOLNAME", Maker<SymbolNameWord>());
}

}  // namespace script
