#include "strategy/debug_snapshot.h"

#include <cstdio>
#include <new>

#include "foundation/localized_text.h"
#include "platform/text/text.h"
#include "script/el_context.h"
#include "script/el_exceptions.h"
#include "script/el_parser.h"
#include "script/el_script.h"
#include "script/el_word.h"

namespace debug_snapshot {

namespace {

// A number as the chart shows it: "%g" with the chart's decimal separator.
std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return platform::text::ShownDecimal(text);
}

// A value text of the script ("%g" numbers in the "C" format; a series or
// an array as its values joined by ",", "..." for more) as the debugger
// shows it: each number with the chart's decimal separator, the values of
// a list apart by "; ", so that a comma inside a number stays readable.
std::string ShownValues(const std::string& cText) {
  std::string shown;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t comma = cText.find(',', begin);
    if (begin != 0) shown += "; ";
    const std::string item = cText.substr(begin, comma == std::string::npos ? comma : comma - begin);
    shown += item == "..." ? item : platform::text::ShownDecimal(item);
    if (comma == std::string::npos) return shown;
    begin = comma + 1;
  }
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
    rows.push_back({name, Guarded([&, &variable = variable] {
                      const std::string text = variable->ValueText(state);
                      return variable->ResultType() == script::EL_TypeText ? text : ShownValues(text);
                    })});
  return rows;
}

std::vector<Row> Arguments(script::EL_RunState& state, const script::ELang_Script& script) {
  std::vector<Row> rows;
  for (const auto& [name, input] : script.Inputs())
    rows.push_back({name, Guarded([&, &input = input] {
                      const std::string text = input->DisplayText(state);
                      // A value (of a literal or a name) is shown as numbers are; an
                      // expression's text is the script's own.
                      const script::ELang_Expression* bound = input->Expression();
                      const bool value = bound && bound->IsPlainValue() && input->ResultType() != script::EL_TypeText;
                      return value ? ShownValues(text) : text;
                    })});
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
