#include "strategy/debug_snapshot.h"

#include <cstdio>
#include <new>

#include "foundation/localized_text.h"
#include "script/el_context.h"
#include "script/el_exceptions.h"
#include "script/el_parser.h"
#include "script/el_script.h"
#include "script/el_word.h"

namespace debug_snapshot {

namespace {

std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Why a value cannot be read, in its cell: "<...>", which no number shows.
std::string Unreadable(const std::string& reason) { return "<" + reason + ">"; }

template <typename Read>
std::string Guarded(Read read) {
  try {
    return read();
  } catch (const script::EL_Exception_ExecutionError& e) {
    return Unreadable(e.Message());
  } catch (const script::EL_Exception_OutOfFunction&) {
    return Unreadable(LocalizedText("до первого бара", "before the first bar"));
  } catch (const script::EL_Exception_OutOfHistory&) {
    return Unreadable(LocalizedText("вне хранимой истории", "out of the stored history"));
  } catch (const script::EL_Exception_NotInHistoryYet&) {
    return Unreadable(LocalizedText("еще не вычислено на этом баре", "not computed on this bar yet"));
  } catch (const script::EL_Exception_NotImplemented&) {
    return Unreadable(LocalizedText("не поддерживается", "not supported"));
  } catch (const std::bad_alloc&) {
    return Unreadable(LocalizedText("не хватает памяти", "out of memory"));
  } catch (...) {
    return Unreadable(LocalizedText("не читается", "cannot be read"));
  }
}

}  // namespace

script::ELang_Script* CurrentScript(const script::EL_RunState& state) {
  return dynamic_cast<script::ELang_Script*>(state.CurrentFunction());
}

std::vector<Row> Locals(script::EL_RunState& state, const script::ELang_Script& script) {
  std::vector<Row> rows;
  for (const auto& [name, variable] : script.Variables())
    rows.push_back({name, Guarded([&, &variable = variable] { return variable->ValueText(state); })});
  return rows;
}

std::vector<Row> Arguments(script::EL_RunState& state, const script::ELang_Script& script) {
  std::vector<Row> rows;
  for (const auto& [name, input] : script.Inputs())
    rows.push_back({name, Guarded([&, &input = input] { return input->DisplayText(state); })});
  return rows;
}

BarFields Fields(script::EL_RunState& state) {
  BarFields fields;
  fields.currentBar = std::to_string(state.BarNumber());
  fields.maxBarsBack = std::to_string(state.SkippedBars());
  const script::EL_ChartScope* chart = state.m_chart;
  const int bar = state.CurrentBar();
  if (!chart || bar < 0 || bar >= chart->BarCount()) return fields;
  fields.open = Guarded([&] { return Number(chart->Open(bar)); });
  fields.close = Guarded([&] { return Number(chart->Close(bar)); });
  fields.high = Guarded([&] { return Number(chart->High(bar)); });
  fields.low = Guarded([&] { return Number(chart->Low(bar)); });
  fields.volume = Guarded([&] { return Number(chart->Volume(bar)); });
  fields.time = Guarded([&] { return chart->GetBarDateTime(bar).Format("%Y/%m/%d   %H ч  %M мин  %S сек"); });
  return fields;
}

std::string Evaluate(script::EL_RunState stopped, const std::string& text) {
  stopped.m_hook = nullptr;
  script::EL_ExprPtr expression;
  try {
    if (stopped.m_context) expression = script::EL_ParseWatchExpression(*stopped.m_context, text);
  } catch (...) {
    return LocalizedText("Неверное выражение", "Wrong Expression");
  }
  if (!expression) return LocalizedText("Ошибка компиляции", "Compilation Error");
  try {
    stopped.m_context->m_script->BindWatchCalls(stopped);
    switch (expression->ResultType()) {
      case script::EL_TypeBool: return expression->GetBool(stopped, 0, nullptr) ? "true" : "false";
      case script::EL_TypeText: return expression->GetString(stopped, 0, nullptr);
      default: return Number(expression->GetNumber(stopped, 0, nullptr));
    }
  } catch (const script::EL_Exception_ExecutionError& e) {
    return e.Message();
  } catch (...) {
    return LocalizedText("Ошибка вычисления", "Execution Error");
  }
}

}  // namespace debug_snapshot
