/*
 * Builds the failure texts for data streams and lines another chart's bars up with the script's
 * current time.
 */
#include "chart/data_stream_switch.h"

#include <cstdio>

#include "foundation/localized_text.h"
#include "script/el_context.h"
#include "script/el_word.h"

namespace {

std::string WithNumber(const std::string& text, int n) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%s %d", text.c_str(), n);
  return buffer;
}

}  // namespace

std::string Gpp_UndefinedStreamText(int n) {
  return WithNumber(LocalizedText("На странице не определен поток данных ", "Undefined data stream #"), n);
}

std::string Gpp_CannotAttachStreamText(int n) {
  return WithNumber(LocalizedText("Не могу подключится к потоку данных ", "Cant't attach to data stream #"), n);
}

script::EL_RunState& Gpp_AlignDataStream(script::EL_RunState& state, int n, script::EL_ChartScope& other) {
  script::EL_ChartScope* own = state.m_chart;
  script::EL_ExecutionContext* context = state.m_context;
  state.m_chart = &other;
  // Without a context there is no cursor to move; only the chart is switched.
  if (!context) return state;
  const int a = context->m_currentBar;
  const double t = own ? own->GetBarDateTime(a).GetDays() : 0.0;
  int c = context->StreamCurrentBar(n);
  const int count = other.BarCount();
  while (c < count && other.GetBarDateTime(c).GetDays() <= t) ++c;
  // The loop stops one past the wanted bar. With bars at 9:00, 10:00 and 11:00 and an own time of
  // 10:30, c stops at 2 and becomes 1. If even the first bar is later, c stays 0.
  if (c > 0) --c;
  context->SetStreamCurrentBar(n, c);
  context->m_currentBar = c;
  // The mark is set anew on the script's first bar, and never stays above the cursor.
  if (a == 0 || c < context->StreamFirstBar(n)) context->SetStreamFirstBar(n, c);
  context->m_skippedBars = context->StreamFirstBar(n);
  return state;
}
