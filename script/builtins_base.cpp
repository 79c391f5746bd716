#include "script/builtins_base.h"

#include <algorithm>

#include "platform/text/text.h"

namespace script {

void EL_CheckArgCount(int expected, int actual, const char* displayName) {
  if (expected == actual) return;
  throw EL_Exception_ExecutionError(
      platform::text::FormatC("%s: Arg count mismath - %d insted of %d", displayName, expected, actual));
}

void EL_SeriesFunction::SetArgs(const std::vector<ELang_Expression*>& args) {
  EL_BuiltinFunction::SetArgs(args);
  if (m_historyOnFirst && !m_args.empty() && m_args[0]) m_args[0]->EnableHistory();
}

double EL_SeriesFunction::ComputeAndStore(EL_RunState& state, int bar) {
  double v;
  m_bar = bar;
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

}  // namespace script
