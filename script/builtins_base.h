#pragma once
// The shape every built-in word shares: its bound arguments read by
// position, the argument-count check, and the series base that keeps one
// value per bar so that a script can read a built-in's past values and the
// fast (FC) variants can update a running value.
#include <string>
#include <vector>

#include "script/el_node.h"
#include "script/el_series_buffer.h"

namespace script {

// Throws the execution error "<display>: Arg count mismath - <expected>
// insted of <actual>" when the counts differ (the text is the system's own).
void EL_CheckArgCount(int expected, int actual, const char* displayName);

// A copy of a run state whose current bar is fixed: the series built-ins
// compute the bars they missed with it.
class EL_StateAtBar : public EL_RunState {
 public:
  EL_StateAtBar(const EL_RunState& state, int bar) : EL_RunState(state), m_bar(bar), m_skipped(state.SkippedBars()) {}
  int CurrentBar() const override { return m_bar; }
  int SkippedBars() const override { return m_skipped; }

 private:
  int m_bar;
  int m_skipped;
};

// Base of the plain built-ins. The arguments belong to the call that bound
// them; a missing argument reads as 0, an empty text or false, so a short
// call never reads past the list.
class EL_BuiltinWord : public EL_Word {
 public:
  explicit EL_BuiltinWord(std::string_view name, int resultType = EL_TypeNumber) : m_resultType(resultType) {
    m_name = name;
  }
  void SetArgs(const std::vector<ELang_Expression*>& args) override { m_args = args; }
  int ResultType() const override { return m_resultType; }
  // A true/false word read as a number gives 1 or 0; a text word 0.
  double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;

  int ArgCount() const { return static_cast<int>(m_args.size()); }
  ELang_Expression* Arg(int i) const { return i >= 0 && i < ArgCount() ? m_args[static_cast<std::size_t>(i)] : nullptr; }
  double ArgNumber(EL_RunState& state, int i, int barsAgo, EL_IndexList* indices) const;
  std::string ArgString(EL_RunState& state, int i, int barsAgo, EL_IndexList* indices) const;
  bool ArgBool(EL_RunState& state, int i, int barsAgo, EL_IndexList* indices) const;
  void CheckArgCount(int expected, const char* displayName) const {
    EL_CheckArgCount(expected, ArgCount(), displayName);
  }

 protected:
  std::vector<ELang_Expression*> m_args;
  int m_resultType;
};

// Base of the series built-ins: one value per bar in a 1024-bar cache.
class EL_SeriesFunction : public EL_BuiltinWord {
 public:
  // `historyOnFirst`: the first argument's past is read, so it must keep it.
  EL_SeriesFunction(std::string_view name, bool historyOnFirst)
      : EL_BuiltinWord(name), m_historyOnFirst(historyOnFirst) {}
  void SetArgs(const std::vector<ELang_Expression*>& args) override;
  // Fills the cache up to the previous bar, then computes the current bar
  // (barsAgo < 1) or reads the cache.
  double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  void BeginRun(EL_RunState&) override { m_cache.Clear(); }
  // The value at the state's current bar.
  virtual double Compute(EL_RunState& state) = 0;
  double ComputeAndStore(EL_RunState& state, int bar);

 protected:
  // value(i): the first argument i bars ago, no index list.
  double Value(EL_RunState& state, int barsAgo) const { return ArgNumber(state, 0, barsAgo, nullptr); }
  // The cached value of an absolute bar.
  double Cached(int bar) const { return m_cache.Get(bar); }

  EL_SeriesBuffer<double> m_cache{1024, 0.0};
  bool m_historyOnFirst;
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
