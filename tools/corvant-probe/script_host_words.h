#pragma once
// What "script run" and "script eval" prepare: the scripts folder with its
// system library, whose functions are the known function names, FILE's
// folder, and PRINT's output.
#include "script/el_word.h"
#include "strategy/gpp_chart_scope.h"
#include "tools/corvant-probe/probe.h"

namespace probe_script {

// Before a script is read: the scripts folder is --function-dir (else the
// program folder's "SCRIPTS"); it gets the program's system library when it
// has none; the known function names are then its functions and the
// folder's (as in the terminal); and FILE opens names under --files-dir
// (default: the program folder's "FILES").
void PrepareBuiltins(const probe::Args& args);
// The chart's PRINT output: lines appended to --output FILE, else standard
// error lines "print: TEXT".
void AttachPrint(const probe::Args& args, Gpp_ChartScope& chart);

}  // namespace probe_script
