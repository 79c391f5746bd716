#pragma once
// The options of the probe's back-test commands (script backtest, script
// optimise): the signals, the bars file and the strategy's settings.
#include <string>
#include <utility>
#include <vector>

#include "strategy/backtest.h"
#include "tools/corvant-probe/probe.h"

// Those options as a usage text names them.
#define PROBE_BACKTEST_OPTIONS                                                                            \
  "[--pips 0.0001] [--lot-units 100000] [--mode N] [--pyramiding N] [--buy-spread PIPS] [--sell-spread PIPS] " \
  "[--input SIGNAL.NAME=VALUE]... [--function-dir DIR] [--files-dir DIR]"

namespace probe_script {

// Every "NAME=VALUE" of a repeated option, in order; false after printing why.
bool ReadPairs(const probe::Args& args, const char* command, const std::string& option,
               std::vector<std::pair<std::string, std::string>>& out);

// --signal FILE..., the one bars file, --pips, --lot-units, --mode,
// --pyramiding, --buy-spread, --sell-spread, --input SIGNAL.NAME=VALUE...,
// --function-dir (and --files-dir, with the built-ins made known to the
// parser). `valued` names the command's own options that take a value.
// Returns 0, or the exit status after printing why: 2 for the usage or a bad
// pair, 1 for a bars file that cannot be read.
int ReadBacktestOptions(const probe::Args& args, const char* command, const std::vector<std::string>& valued,
                        BacktestOptions& options);

}  // namespace probe_script
