#include "script/builtins_series.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "script/el_array_storage.h"
#include "script/el_numeric.h"

namespace script {
namespace {

class AdvanceDeclineDiff : public EL_SeriesFunction {
 public:
  AdvanceDeclineDiff() : EL_SeriesFunction("ADVANCEDECLINEDIFF", false) {}
  double Compute(EL_RunState& s) override {
    CheckArgCount(2, "AdvanceDeclineDiff");
    const double prev = s.BarNumber() > 1 ? Cached(s.CurrentBar() - 1) : 0;
    const double d = ArgNumber(s, 1, 0, nullptr);
    const double a = ArgNumber(s, 0, 0, nullptr);
    return a + prev - d;
  }
};

// The sums of a price's windows for a run of bars, made together: a sum's
// chain of dependent additions is what bounds an average, and the chains of
// eight bars overlap. Each sum is added in the order of the one-by-one loop
// (0, then the newest value back to the oldest), so it has the same bits.
// Kept while the chart's bars stay as they are (its data mark) and taken
// only for the same length.
class SumsAhead {
 public:
  void Forget() { m_count = 0; }
  // The kept sum of the window of `length` values of `bar`, when there is
  // one. The series is the one the sums were made of, read as it was then:
  // its call keeps its word until the calls are bound again, which makes
  // this word anew too; only a debugger attached since would read otherwise.
  bool Take(const EL_RunState& state, int bar, int length, double& sum) const {
    const int k = bar - m_from;
    if (k < 0 || k >= m_count || length != m_length || state.m_chart != m_chart || state.m_hook ||
        m_chart->DataMark() != m_mark)
      return false;
    sum = m_sums[k];
    return true;
  }
  // The sums of `bar` and the bars after it that the chart holds, up to
  // kBars; false (nothing kept) when the series is no plain price, the
  // chart's bars may change or a window does not lie within them.
  bool Fill(EL_RunState& state, ELang_Expression& series, int bar, int length) {
    m_count = 0;
    const EL_ChartScope* chart = state.m_chart;
    if (length > kLongest || !chart || !series.ReadsOnlyBars(state)) return false;
    const int count = std::min(kBars, chart->BarCount() - bar) / kBlock * kBlock;
    const std::uint64_t mark = chart->DataMark();
    if (count <= 0 || mark == 0) return false;
    // values[j]: the series at bar + count - 1 - j, the newest first.
    double values[kLongest + kBars - 1];
    try {
      series.GetNumbers(state, 1 - count, length + count - 1, values);
    } catch (const EL_Exception&) {
      return false;  // a shift past the last bar or before the first: one by one
    }
    // Bar bar + k reads values[count - 1 - k + i] as its i-th value.
    for (int block = 0; block < count; block += kBlock) {
      const double* v = values + (count - kBlock - block);
      double s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0;
      for (int i = 0; i < length; ++i, ++v) {
        s0 += v[7];
        s1 += v[6];
        s2 += v[5];
        s3 += v[4];
        s4 += v[3];
        s5 += v[2];
        s6 += v[1];
        s7 += v[0];
      }
      double* sums = m_sums + block;
      sums[0] = s0;
      sums[1] = s1;
      sums[2] = s2;
      sums[3] = s3;
      sums[4] = s4;
      sums[5] = s5;
      sums[6] = s6;
      sums[7] = s7;
    }
    m_chart = chart;
    m_mark = mark;
    m_from = bar;
    m_length = length;
    m_count = count;
    return true;
  }

 private:
  static constexpr int kBlock = 8;      // sums added side by side
  static constexpr int kBars = 32;      // sums made at once
  static constexpr int kLongest = 256;  // longer windows are read one by one
  double m_sums[kBars] = {};
  const EL_ChartScope* m_chart = nullptr;
  std::uint64_t m_mark = 0;
  int m_from = 0;
  int m_length = 0;
  int m_count = 0;
};

class Average : public EL_SeriesFunction {
 public:
  Average() : EL_SeriesFunction("AVERAGE", true) {}
  void BeginRun(EL_RunState& s) override {
    EL_SeriesFunction::BeginRun(s);
    m_ahead.Forget();
    m_lastBar = -1;
  }
  double Compute(EL_RunState& s) override {
    const int bar = m_bar;
    const int length = EL_ToInt(ArgNumber(s, 1, 0, nullptr));
    if (length <= 0) return 0;
    double sum = 0;
    ELang_Expression* series = Arg(0);
    // The sums of the bars ahead are made once the window of the bar before
    // was read with the same length: this bar's then lies within the chart.
    if (!series || !(m_ahead.Take(s, bar, length, sum) ||
                     (bar == m_lastBar + 1 && length == m_lastLength && m_ahead.Fill(s, *series, bar, length) &&
                      m_ahead.Take(s, bar, length, sum)))) {
      sum = 0;
      ForEachValue(s, length, [&sum](double v) { sum += v; });
    }
    m_lastBar = bar;
    m_lastLength = length;
    return sum / length;
  }

 private:
  SumsAhead m_ahead;
  int m_lastBar = -1;  // the last bar computed, with this length
  int m_lastLength = 0;
};

class WAverage : public EL_SeriesFunction {
 public:
  WAverage() : EL_SeriesFunction("WAVERAGE", true) {}
  double Compute(EL_RunState& s) override {
    const int length = EL_ToInt(ArgNumber(s, 1, 0, nullptr));
    if (length <= 0) return 0;
    double sum = 0, weights = 0;
    double w = length;
    ForEachValue(s, length, [&](double v) {
      sum += w * v;
      weights += w;
      w -= 1;
    });
    return sum / weights;
  }
};

class Summation : public EL_SeriesFunction {
 public:
  Summation() : EL_SeriesFunction("SUMMATION", true) {}
  double Compute(EL_RunState& s) override {
    const int length = EL_ToInt(ArgNumber(s, 1, 0, nullptr));
    double sum = 0;
    ForEachValue(s, length, [&sum](double v) { sum += v; });
    return sum;
  }
};

class SummationIf : public EL_SeriesFunction {
 public:
  SummationIf() : EL_SeriesFunction("SUMMATIONIF", false) {}
  double Compute(EL_RunState& s) override {
    const int length = EL_ToInt(ArgNumber(s, 2, 0, nullptr));
    double sum = 0;
    for (int i = 0; i < length; ++i) {
      if (ArgBool(s, 0, i, nullptr)) sum += ArgNumber(s, 1, i, nullptr);
    }
    return sum;
  }
};

class StdDev : public EL_SeriesFunction {
 public:
  StdDev() : EL_SeriesFunction("STDDEV", true) {}
  double Compute(EL_RunState& s) override {
    const int length = EL_ToInt(ArgNumber(s, 1, 0, nullptr));
    if (length <= 0) return 0;
    // One buffer for the run, grown as values are read: a huge length costs
    // only what the chart can deliver before it runs out of bars.
    m_values.clear();
    double sum = 0;
    ForEachValue(s, length, [&](double v) {
      m_values.push_back(v);
      sum += v;
    });
    const double mean = sum / length;
    double squares = 0;
    for (double v : m_values) squares += (v - mean) * (v - mean);
    return std::sqrt(squares / length);
  }

 private:
  std::vector<double> m_values;
};

// LOWESTFC and HIGHESTFC: the running extreme and how many bars back it is.
class RunningExtreme : public EL_SeriesFunction {
 public:
  RunningExtreme(std::string_view name, bool lowest) : EL_SeriesFunction(name, true), m_lowest(lowest) {}
  void BeginRun(EL_RunState& s) override {
    EL_SeriesFunction::BeginRun(s);
    m_extremes.Clear();
    m_positions.Clear();
  }
  double Compute(EL_RunState& s) override {
    const int length = EL_ToInt(ArgNumber(s, 1, 0, nullptr));
    const int bn = s.BarNumber();
    double r;
    int pos;
    if (bn == 1 || !m_extremes.Holds(bn - 1) || !m_positions.Holds(bn - 1)) {
      Scan(s, length, r, pos);
    } else {
      r = m_extremes.Get(bn - 1);
      const double x = Value(s, 0);
      if (Better(x, r)) {
        r = x;
        pos = 0;
      } else {
        pos = m_positions.Get(bn - 1) + 1;
        if (pos >= length) Scan(s, length, r, pos);
      }
    }
    m_extremes.Set(bn, r);
    m_positions.Set(bn, pos);
    return r;
  }

 private:
  bool Better(double v, double r) const { return m_lowest ? v < r : v > r; }
  // The first value, then each better one of the later length - 1.
  void Scan(EL_RunState& s, int length, double& r, int& pos) const {
    int i = 0;
    ForEachValue(s, std::max(length, 1), [&](double v) {
      if (i == 0 || Better(v, r)) {
        r = v;
        pos = i;
      }
      ++i;
    });
  }

  bool m_lowest;
  EL_RunningRing<double> m_extremes;
  EL_RunningRing<int> m_positions;
};

class LinearRegValueFC : public EL_SeriesFunction {
 public:
  LinearRegValueFC() : EL_SeriesFunction("LINEARREGVALUEFC", true) {}
  void BeginRun(EL_RunState& s) override {
    EL_SeriesFunction::BeginRun(s);
    m_ready = false;
  }
  double Compute(EL_RunState& s) override {
    if (s.BarNumber() == 1 || !m_ready) SetUp(s);
    double sxy = 0, sy = 0;
    for (int i = 0; i < m_length; ++i) {
      const double y = ArgNumber(s, 0, i, nullptr);
      sxy += i * y;
      sy += y;
    }
    const double num = sxy * m_length - sy * m_sumX;
    const double slope = m_divisor == 0 ? 0 : num / m_divisor;
    const double intercept = (sy - slope * m_sumX) / m_length;
    return slope * m_offset + intercept;
  }

 private:
  void SetUp(EL_RunState& s) {
    const double length = ArgNumber(s, 1, 0, nullptr);
    if (length - 1 > s.CurrentBar()) throw EL_Exception_OutOfChart();
    const double target = ArgNumber(s, 2, 0, nullptr);
    m_length = length;
    m_sumX = length * (length - 1) * 0.5;
    m_sumX2 = length * (length - 1) * (2 * length - 1) / 6;
    m_divisor = m_sumX * m_sumX - length * m_sumX2;
    m_offset = length - 1 - target;
    m_ready = true;
  }

  double m_length = 0, m_sumX = 0, m_sumX2 = 0, m_divisor = 0, m_offset = 0;
  bool m_ready = false;  // set up in this run
};

// LOWEST and HIGHEST: a plain scan at the caller's offset, nothing kept.
class PlainExtreme : public EL_BuiltinWord {
 public:
  PlainExtreme(std::string_view name, bool lowest) : EL_BuiltinWord(name), m_lowest(lowest) {}
  void SetArgs(const std::vector<ELang_Expression*>& args) override {
    EL_BuiltinWord::SetArgs(args);
    if (!m_args.empty() && m_args[0]) m_args[0]->EnableHistory();
  }
  double GetNumber(EL_RunState& s, int n, EL_IndexList* ix) override {
    const int length = EL_ToInt(ArgNumber(s, 1, n, ix));
    if (length < 1) return ArgNumber(s, 0, n, ix);
    double r = ArgNumber(s, 0, n, m_lowest ? nullptr : ix);
    for (int i = 1; i < length; ++i) {
      const double v = ArgNumber(s, 0, n + i, ix);
      if (m_lowest ? v < r : v > r) r = v;
    }
    return r;
  }

 private:
  bool m_lowest;
};

// SUMMATION_A, LOWEST_A and HIGHEST_A over elements 1..count of an array.
class ArrayFold : public EL_BuiltinWord {
 public:
  enum Kind { Sum, Lowest, Highest };
  ArrayFold(std::string_view name, Kind kind) : EL_BuiltinWord(name), m_kind(kind) {}
  double GetNumber(EL_RunState& s, int n, EL_IndexList*) override {
    const int count = EL_ToInt(ArgNumber(s, 1, n, nullptr));
    auto element = [&](int i) {
      m_index.SetValues({i});
      return ArgNumber(s, 0, n, &m_index);
    };
    if (m_kind == Sum) {
      const std::vector<int>* dims = Arg(0) ? Arg(0)->ArrayDims() : nullptr;
      // Sizes hold the written size + 1 (index 0 exists), so the elements
      // 1..count exist only while count is below the first size.
      if (!dims || dims->empty() || static_cast<unsigned>(count) >= static_cast<unsigned>((*dims)[0])) return -1;
      double sum = 0;
      for (int i = 1; i <= count; ++i) sum += element(i);
      return sum;
    }
    double r = element(1);
    for (int i = 2; i <= count; ++i) {
      const double v = element(i);
      if (m_kind == Lowest ? v < r : v > r) r = v;
    }
    return r;
  }

 private:
  Kind m_kind;
  EL_IndexList m_index;
};

using Maker = std::function<std::unique_ptr<EL_Word>()>;

const std::map<std::string, Maker, std::less<>>& Makers() {
  static const std::map<std::string, Maker, std::less<>> makers = {
      {"ADVANCEDECLINEDIFF", [] { return std::make_unique<AdvanceDeclineDiff>(); }},
      {"AVERAGE", [] { return std::make_unique<Average>(); }},
      {"AVERAGEFC", [] { return std::make_unique<EL_RunningSum>("AVERAGEFC", true); }},
      {"XAVERAGE", [] { return std::make_unique<EL_ExponentialAverage>(); }},
      {"WAVERAGE", [] { return std::make_unique<WAverage>(); }},
      {"SUMMATION", [] { return std::make_unique<Summation>(); }},
      {"SUMMATIONFC", [] { return std::make_unique<EL_RunningSum>("SUMMATIONFC", false); }},
      {"SUMMATIONIF", [] { return std::make_unique<SummationIf>(); }},
      {"SUMMATION_A", [] { return std::make_unique<ArrayFold>("SUMMATION_A", ArrayFold::Sum); }},
      {"LOWEST", [] { return std::make_unique<PlainExtreme>("LOWEST", true); }},
      {"LOWESTFC", [] { return std::make_unique<RunningExtreme>("LOWESTFC", true); }},
      {"LOWEST_A", [] { return std::make_unique<ArrayFold>("LOWEST_A", ArrayFold::Lowest); }},
      {"HIGHEST", [] { return std::make_unique<PlainExtreme>("HIGHEST", false); }},
      {"HIGHESTFC", [] { return std::make_unique<RunningExtreme>("HIGHESTFC", false); }},
      {"HIGHEST_A", [] { return std::make_unique<ArrayFold>("HIGHEST_A", ArrayFold::Highest); }},
      {"STDDEV", [] { return std::make_unique<StdDev>(); }},
      {"LINEARREGVALUEFC", [] { return std::make_unique<LinearRegValueFC>(); }},
  };
  return makers;
}

}  // namespace

bool EL_IsSeriesBuiltin(std::string_view name) { return Makers().count(name) != 0; }

std::unique_ptr<EL_Word> EL_MakeSeriesBuiltin(std::string_view name) {
  const auto it = Makers().find(name);
  return it == Makers().end() ? nullptr : it->second();
}

}  // namespace script
