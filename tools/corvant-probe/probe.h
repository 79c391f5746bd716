#pragma once
// Sub-commands of corvant-probe. Each file defines its commands and
// registers them with PROBE_COMMAND; main() dispatches on the first word.
#include <string>
#include <vector>

#include "tools/common/cli_args.h"

namespace probe {

using Args = std::vector<std::string>;
using Handler = int (*)(const Args& args);  // args after the sub-command's name

struct Command {
  const char* name;  // one word, or two ("chart box") for one form of a shared sub-command
  const char* usage;  // one line per form, without the program name
  Handler handler;
};

bool Register(const Command& command);

// Small argument helpers: "--name value" options and flags.
using cli::HasFlag;
using cli::Option;
using cli::Positional;
inline long long IntOption(const Args& args, const std::string& name, long long fallback) {
  return cli::IntOption(args, name, fallback, "corvant-probe");
}

int Usage(const char* command);  // prints the command's usage, returns 2

}  // namespace probe

#define PROBE_CONCAT2(a, b) a##b
#define PROBE_CONCAT(a, b) PROBE_CONCAT2(a, b)
#define PROBE_COMMAND(name, usage, handler) \
  static const bool PROBE_CONCAT(probe_registered_, __LINE__) = ::probe::Register({name, usage, handler})
