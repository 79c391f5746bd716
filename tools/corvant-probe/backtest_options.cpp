/*
 * Turns the command line of the back-test commands into a BacktestOptions. The arguments are
 * checked first, then the bars file is loaded, then the numeric settings are filled in, and the
 * built-ins are prepared last. A caller should use the options only when the result is 0, because
 * a failure leaves them partly filled.
 */
#include "tools/corvant-probe/backtest_options.h"

#include <cstdio>
#include <cstdlib>

#include "tools/corvant-probe/bars_file.h"
#include "tools/corvant-probe/script_host_words.h"

namespace probe_script {

bool ReadPairs(const probe::Args& args, const char* command, const std::string& option,
               std::vector<std::pair<std::string, std::string>>& out) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    // Stepping onto the value means it is not itself tested as an option. An option at the very
    // end, with no value after it, is passed over.
    if (args[i] != option) continue;
    const std::string& pair = args[++i];
    const auto eq = pair.find('=');
    if (eq == std::string::npos || eq == 0) {
      std::fprintf(stderr, "corvant-probe %s: %s wants SIGNAL.NAME=VALUE, not '%s'\n", command, option.c_str(),
                   pair.c_str());
      return false;
    }
    // The split is at the first '=', so "S.N=a=b" gives "S.N" and "a=b". An empty value is
    // accepted, an empty name is not.
    out.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
  }
  return true;
}

int ReadBacktestOptions(const probe::Args& args, const char* command, const std::vector<std::string>& valued,
                        BacktestOptions& options) {
  std::vector<std::string> withValue = {"--signal",     "--pips",       "--lot-units", "--mode",
                                        "--pyramiding", "--buy-spread", "--sell-spread", "--input",
                                        "--function-dir", "--files-dir"};
  // Positional must know every option that takes a value; one left out here would have its value
  // counted as a second bars file and end in the usage text.
  withValue.insert(withValue.end(), valued.begin(), valued.end());
  const auto rest = probe::Positional(args, withValue);
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--signal") options.signals.push_back(args[++i]);
  if (rest.size() != 1 || options.signals.empty()) return probe::Usage(command);
  if (!ReadPairs(args, command, "--input", options.inputs)) return 2;

  std::string error;
  if (!probe::ReadBarsFile(rest[0], options.bars, error)) {
    std::fprintf(stderr, "corvant-probe %s: %s\n", command, error.c_str());
    return 1;
  }
  options.pips = std::strtod(probe::Option(args, "--pips", "0.0001").c_str(), nullptr);
  options.lotUnits = std::strtod(probe::Option(args, "--lot-units", "100000").c_str(), nullptr);
  options.mode = static_cast<int>(probe::IntOption(args, "--mode", 0));
  options.pyramiding = static_cast<int>(probe::IntOption(args, "--pyramiding", 0));
  options.buySpread = static_cast<int>(probe::IntOption(args, "--buy-spread", 0));
  options.sellSpread = static_cast<int>(probe::IntOption(args, "--sell-spread", 0));
  options.functionDir = probe::Option(args, "--function-dir");
  PrepareBuiltins(args);
  return 0;
}

}  // namespace probe_script
