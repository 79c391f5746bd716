#pragma once
// What "script run" and "script eval" add for the built-ins: their names as
// known function names, FILE's folder, and PRINT's output.
#include "script/el_word.h"
#include "strategy/gpp_chart_scope.h"
#include "tools/corvant-probe/probe.h"

namespace probe_script {

// After the function folder is read, before the script is: the built-ins'
// names become known function names (the program's system library makes
// them known), and FILE opens names under --files-dir (default: the program
// folder's "FILES").
void PrepareBuiltins(const probe::Args& args);
// The chart's PRINT output: lines appended to --output FILE, else standard
// error lines "print: TEXT".
void AttachPrint(const probe::Args& args, Gpp_ChartScope& chart);

}  // namespace probe_script
