#include "script/builtins_base.h"

#include <algorithm>

#include "platform/text/text.h"
#include "script/el_numeric.h"

namespace script {

void EL_CheckArgCount(int expected, int actual, const char* displayName) {
  if (expected == actual) return;
  throw EL_Exception_ExecutionError(
      platform::text::FormatC("%s: Arg count mismath - %d insted of %d", displayName, expected, actual));
}

void EL_BuiltinWord::SetArgs(const std::vector<ELang_Expression*>& args) {
  EL_BuiltinFunction::SetArgs(args);
  m_numberPrograms.clear();
  m_boolPrograms.clear();
  for (ELang_Expression* arg : m_args) {
    m_numberPrograms.push_back(arg ? EL_Program::CompileNumber(*arg) : nullptr);
    m_boolPrograms.push_back(arg ? EL_Program::CompileBool(*arg) : nullptr);
  }
}

void EL_SeriesFunction::SetArgs(const std::vector<ELang_Expression*>& args) {
  EL_BuiltinWord::SetArgs(args);
  m_first = Arg(0);
  m_firstProgram = m_first ? m_numberPrograms[0].get() : nullptr;
  if (m_historyOnFirst && !m_args.empty() && m_args[0]) m_args[0]->EnableHistory();
}

double EL_SeriesFunction::ComputeAndStore(EL_RunState& state, int bar) {
  m_bar = bar;
  if (!m_cache.IsNextBar(bar)) return ComputeAndStoreCatching(state, bar);
  // The next bar, as a run computes them, holds the default until its value
  // is there: a bar that fails keeps it while the exception passes, uncaught
  // (the bars a run skips at its start each leave this way). Compute reads
  // only earlier bars of the cache.
  m_cache.Push(m_cache.DefaultValue());
  const double v = Compute(state);
  if (m_cache.NewestBar() == bar) m_cache.SetNewest(v);
  else m_cache.Store(bar, v);
  return v;
}

double EL_SeriesFunction::ComputeAndStoreCatching(EL_RunState& state, int bar) {
  // A bar other than the next one, or the ring's first: storing it may
  // throw (a bar the ring no longer keeps, the ring's allocation), and that
  // exception replaces the one passing.
  double v;
  try {
    v = Compute(state);
  } catch (...) {
    m_cache.StoreDefault(bar);
    throw;
  }
  m_cache.Store(bar, v);
  return v;
}

double EL_SeriesFunction::GetNumber(EL_RunState& state, int barsAgo, EL_IndexList*) {
  const int cur = state.CurrentBar();
  // Bar after bar, as a run reads it.
  if (barsAgo < 1 && m_cache.NewestBar() + 1 >= cur) return ComputeAndStore(state, cur);
  return CatchUpAndRead(state, cur, barsAgo);
}

double EL_SeriesFunction::CatchUpAndRead(EL_RunState& state, int cur, int barsAgo) {
  if (m_cache.NewestBar() + 1 < cur) {
    for (int i = std::max(state.FirstBar(), m_cache.NewestBar() + 1); i < cur; ++i) {
      EL_StateAtBar at(state, i);
      try {
        ComputeAndStore(at, i);
      } catch (const EL_Exception_OutOfChart&) {
        // The bar keeps the default 0.
      }
    }
  }
  if (barsAgo < 1) return ComputeAndStore(state, cur);
  const int b = cur - barsAgo;
  if (b < 0) throw EL_Exception_OutOfFunction();
  return m_cache.Get(b);
}

// ---- the series built-ins computed inline by compiled expressions

// Used only here, inline in both.
[[gnu::always_inline]] inline double EL_ExponentialAverage::Next(EL_RunState& s, int bar, double x) {
  if (bar - s.SkippedBars() + 1 < 2) {  // the bar number
    m_factor = 2 / (ArgNumber(s, 1, 0, nullptr) + 1);
    return x;
  }
  // The bar before is the one before the newest: this bar was stored (as
  // the default) before Compute, or is being recomputed in place.
  return EL_Add(EL_Multiply(1 - m_factor, m_cache.GetBeforeNewest(bar - 1)), EL_Multiply(m_factor, x));
}

double EL_ExponentialAverage::Compute(EL_RunState& s) {
  const int bar = m_bar;
  return Next(s, bar, Value(s, 0));
}

double EL_ExponentialAverage::FinishInline(EL_RunState& s, int bar, double first) {
  const double v = Next(s, bar, first);
  if (m_cache.NewestBar() == bar) m_cache.SetNewest(v);
  else m_cache.Store(bar, v);
  return v;
}

double EL_RunningSum::Compute(EL_RunState& s) {
  const int bn = s.BarNumber();
  if (!m_average) m_length = EL_ToInt(ArgNumber(s, 1, 0, nullptr));
  double sum;
  if (bn == 1 || !m_sums.Holds(bn - 1)) {
    if (m_average) m_length = EL_ToInt(ArgNumber(s, 1, 0, nullptr));
    sum = 0;
    ForEachValue(s, m_length, [&sum](double v) { sum = EL_Add(sum, v); });
  } else {
    const double d = Value(s, m_length);
    const double p = m_sums.Get(bn - 1);
    const double a = Value(s, 0);
    sum = EL_Add(p, a) - d;
  }
  m_sums.Set(bn, sum);
  if (!m_average) return sum;
  return m_length < 1 ? 0 : sum / m_length;
}

double EL_RunningSum::FinishInline(EL_RunState& s, int bar, double d, double a) {
  const int bn = s.BarNumber();
  const double p = m_sums.Get(bn - 1);
  const double sum = EL_Add(p, a) - d;
  m_sums.Set(bn, sum);
  const double v = m_length < 1 ? 0 : sum / m_length;
  if (m_cache.NewestBar() == bar) m_cache.SetNewest(v);
  else m_cache.Store(bar, v);
  return v;
}

}  // namespace script
