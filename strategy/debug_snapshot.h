#pragma once
// What the script debugger shows of a stopped run, read on the run's own
// thread (the variables, inputs and bar of the current script) or, for a
// watch expression, on a copy of the stopped state without the debugger's
// hook, so a watch that calls a user function never stops in it.
#include <string>
#include <vector>

#include "script/el_run_state.h"

namespace script {
class ELang_Script;
}

namespace debug_snapshot {

struct Row {
  std::string name;
  std::string value;
};

// The bar fields: "CURRENT BAR", "MAX BARS BACK", O, C, H, L, V, T.
struct BarFields {
  std::string currentBar, maxBarsBack, open, close, high, low, volume, time;
};

// The script whose body runs now (the main script or a user function), or
// null between bars.
script::ELang_Script* CurrentScript(const script::EL_RunState& state);
// Each value text is read under a catch: one that cannot be read says why
// between angle brackets ("<вне хранимой истории>", an execution error's
// own message). Numbers show the chart's decimal separator, and the values
// of a series or an array are apart by "; " ("0,0028; 0,002; ...").
std::vector<Row> Locals(script::EL_RunState& state, const script::ELang_Script& script);
std::vector<Row> Arguments(script::EL_RunState& state, const script::ELang_Script& script);
// The prices and volume "%g" with the chart's decimal separator.
BarFields Fields(script::EL_RunState& state);

// The text of a watch expression's value in the stopped state (copied, the
// hook taken off): "true"/"false", the text, or the number "%g" with the
// chart's decimal separator; or what went wrong ("Неверное выражение",
// "Ошибка компиляции", the run error's own message, "Ошибка вычисления").
std::string Evaluate(script::EL_RunState stopped, const std::string& text);

}  // namespace debug_snapshot
