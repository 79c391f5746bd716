#pragma once
// The shape every built-in word shares: its bound arguments read by
// position, the argument-count check, and the series base that keeps one
// value per bar so that a script can read a built-in's past values and the
// fast (FC) variants can update a running value.
#include <algorithm>
#include <string>
#include <vector>

#include "script/el_context.h"
#include "script/el_fast_eval.h"
#include "script/el_node.h"
#include "script/el_program.h"
#include "script/el_series_buffer.h"
#include "script/el_word.h"

namespace script {

// Throws the execution error "<display>: Arg count mismath - <expected>
// insted of <actual>" when the counts differ (the text is the system's own).
void EL_CheckArgCount(int expected, int actual, const char* displayName);

// A copy of a run state whose current bar is fixed: the series built-ins
// compute the bars they missed with it.
class EL_StateAtBar : public EL_RunState {
 public:
  EL_StateAtBar(const EL_RunState& state, int bar) : EL_RunState(state) {
    FixSkippedBars(state.SkippedBars());
    FixBar(bar);
  }
};

// Base of the plain built-ins: a name and a result type fixed when made,
// and the argument-count check. Arguments are read through the base (a
// missing one reads as 0, an empty text or false).
class EL_BuiltinWord : public EL_BuiltinFunction {
 public:
  explicit EL_BuiltinWord(std::string_view name, int resultType = EL_TypeNumber) : m_resultType(resultType) {
    SetName(name);
  }
  int ResultType() const override { return m_resultType; }
  // Keeps the arguments, and the compiled form of those worth one.
  void SetArgs(const std::vector<ELang_Expression*>& args) override;
  void CheckArgCount(int expected, const char* displayName) const {
    EL_CheckArgCount(expected, ArgCount(), displayName);
  }
  // The base's ArgNumber and ArgBool, with the operands el_fast_eval.h
  // reads inline read without a call.
  [[gnu::always_inline]] double ArgNumber(EL_RunState& state, int i, int barsAgo = 0,
                                          EL_IndexList* indices = nullptr) const {
    ELang_Expression* a = Arg(i);
    if (!a) return 0.0;
    if (const EL_Program* program = ProgramOf(m_numberPrograms, i, indices)) return program->Number(state, barsAgo);
    return EL_FastNumber(*a, state, barsAgo, indices);
  }
  [[gnu::always_inline]] bool ArgBool(EL_RunState& state, int i, int barsAgo = 0, EL_IndexList* indices = nullptr) const {
    ELang_Expression* a = Arg(i);
    if (!a) return false;
    if (const EL_Program* program = ProgramOf(m_boolPrograms, i, indices)) return program->Bool(state, barsAgo);
    return EL_FastBool(*a, state, barsAgo, indices);
  }

 protected:
  // The compiled form of argument i for a read without indices, if any.
  using Programs = std::vector<std::unique_ptr<EL_Program>>;
  static const EL_Program* ProgramOf(const Programs& programs, int i, const EL_IndexList* indices) {
    return !indices && static_cast<std::size_t>(i) < programs.size() ? programs[static_cast<std::size_t>(i)].get()
                                                                    : nullptr;
  }

  int m_resultType;
  // Per argument: its compiled form read as a number and read as true/false
  // (null for a single operand): a word may read an argument either way.
  Programs m_numberPrograms, m_boolPrograms;
};

// Base of the series built-ins: one value per bar in a 1024-bar cache.
class EL_SeriesFunction : public EL_BuiltinWord {
 public:
  // `historyOnFirst`: the first argument's past is read, so it must keep it.
  EL_SeriesFunction(std::string_view name, bool historyOnFirst)
      : EL_BuiltinWord(name), m_historyOnFirst(historyOnFirst) {
    m_seriesFunction = true;
  }
  void SetArgs(const std::vector<ELang_Expression*>& args) override;
  // Fills the cache up to the previous bar, then computes the current bar
  // (barsAgo < 1) or reads the cache. Final: compiled expressions call it
  // directly.
  double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) final;
  void BeginRun(EL_RunState&) override { m_cache.Clear(); }
  // The value at the state's current bar.
  virtual double Compute(EL_RunState& state) = 0;
  // Inline in GetNumber, the path of every bar of a run.
  [[gnu::always_inline]] inline double ComputeAndStore(EL_RunState& state, int bar);

 protected:
  // ComputeAndStore when storing the bar may throw (see there).
  [[gnu::noinline]] double ComputeAndStoreCatching(EL_RunState& state, int bar);
  // The bars missed before `cur` computed, then the value asked for.
  [[gnu::noinline]] double CatchUpAndRead(EL_RunState& state, int cur, int barsAgo);
  // value(i): the first argument i bars ago, no index list.
  [[gnu::always_inline]] double Value(EL_RunState& state, int barsAgo) const {
    if (m_firstProgram) return m_firstProgram->Number(state, barsAgo);
    return m_first ? EL_FastNumber(*m_first, state, barsAgo, nullptr) : 0.0;
  }
  // use(value(i)) for i = 0, 1, ... count - 1 in that order, the values read
  // a window at a time (a price's window in one call). The reads fail where
  // value(i) one by one would, before the values of their window are used.
  template <class Use>
  void ForEachValue(EL_RunState& state, int count, Use use) const {
    constexpr int kWindow = 64;
    double window[kWindow];
    ELang_Expression* first = Arg(0);
    for (int from = 0; from < count; from += kWindow) {
      const int n = count - from < kWindow ? count - from : kWindow;
      if (first) first->GetNumbers(state, from, n, window);
      else std::fill(window, window + n, 0.0);
      for (int k = 0; k < n; ++k) use(window[k]);
    }
  }
  // The cached value of an absolute bar.
  double Cached(int bar) const { return m_cache.Get(bar); }

  EL_SeriesBuffer<double> m_cache{1024, 0.0};
  // The first argument and its compiled form (ArgNumber's of argument 0),
  // read on every bar.
  ELang_Expression* m_first = nullptr;
  const EL_Program* m_firstProgram = nullptr;
  // The bar Compute is asked for (its state's current bar), until Compute
  // evaluates arguments: a nested evaluation of the word may change it.
  int m_bar = -1;
  bool m_historyOnFirst;
};

// XAVERAGE, the exponential average: the series built-in whose bar a
// compiled expression computes inline (InlineSeries 1), reading the first
// argument itself between BeginInline and FinishInline.
class EL_ExponentialAverage final : public EL_SeriesFunction {
 public:
  EL_ExponentialAverage() : EL_SeriesFunction("XAVERAGE", true) { m_inlineSeries = 1; }
  double Compute(EL_RunState& s) override;
  // GetNumber(state, 0, nullptr) in two halves. BeginInline starts the bar
  // as ComputeAndStore does, when the bar is the next one kept (else false,
  // nothing done); the caller then evaluates the first argument, and
  // FinishInline computes and stores the bar from its value.
  bool BeginInline(int bar) {
    if (!m_cache.IsNextBar(bar)) return false;
    m_bar = bar;
    m_cache.Push(m_cache.DefaultValue());
    return true;
  }
  // The arithmetic is compiled with the script library (builtins_base.cpp).
  double FinishInline(EL_RunState& s, int bar, double first);

 private:
  // Compute of `bar` once its read of the first argument gave x.
  double Next(EL_RunState& s, int bar, double x);

  double m_factor = 0;
};

// The running sum of AVERAGEFC (window fixed at set-up) and SUMMATIONFC
// (window read every bar).
class EL_RunningSum final : public EL_SeriesFunction {
 public:
  EL_RunningSum(std::string_view name, bool average) : EL_SeriesFunction(name, true), m_average(average) {
    if (average) m_inlineSeries = 2;
  }
  void BeginRun(EL_RunState& s) override {
    EL_SeriesFunction::BeginRun(s);
    m_sums.Clear();
  }
  double Compute(EL_RunState& s) override;

  // AVERAGEFC's GetNumber(state, 0, nullptr) in three parts, on the bars
  // whose sum follows the one before: BeginInline starts the bar as
  // ComputeAndStore does and answers the bars ago Compute reads the value
  // leaving the window at in `at` (else false, nothing done); the caller then
  // evaluates the first argument there and at 0, and FinishInline computes
  // and stores the bar from the two values.
  bool BeginInline(EL_RunState& s, int bar, int& at) {
    const int bn = s.BarNumber();
    if (!m_average || bn == 1 || !m_sums.Holds(bn - 1) || !m_cache.IsNextBar(bar)) return false;
    m_bar = bar;
    m_cache.Push(m_cache.DefaultValue());
    at = m_length;
    return true;
  }
  double FinishInline(EL_RunState& s, int bar, double d, double a);

 private:
  // The sums of the newest bar number and the one before it, as a ring of
  // two would keep them (a skipped bar number reads as 0), stored inline:
  // every bar of a run stores one.
  struct LastTwo {
    bool Holds(int bar) const { return bar >= 0 && bar <= newest && newest - bar <= 1; }
    double Get(int bar) const { return bar == newest ? current : previous; }  // a bar it holds
    void Set(int bar, double value) {
      if (bar > newest) {
        previous = bar - 1 == newest ? current : 0.0;
        current = value;
        newest = bar;
      } else if (bar == newest) {
        current = value;
      } else if (bar >= 0 && bar == newest - 1) {
        previous = value;
      } else {
        throw EL_Exception_OutOfHistory();
      }
    }
    void Clear() { newest = -1; }

    int newest = -1;
    double current = 0;
    double previous = 0;
  };

  bool m_average;
  int m_length = -1;
  LastTwo m_sums;
};

// A ring of running values indexed by bar number, holding the previous and
// the current one.
template <typename T>
class EL_RunningRing : public EL_SeriesBuffer<T> {
 public:
  EL_RunningRing() : EL_SeriesBuffer<T>(2, T()) {}
  // True when the bar number's value was stored and is still kept.
  bool Holds(int barNumber) const {
    return barNumber >= 0 && barNumber <= this->m_newestBar && this->m_newestBar - barNumber <= this->m_lastSlot;
  }
};

}  // namespace script
