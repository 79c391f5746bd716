// corvant-probe cmdline: the program's command line as the terminal reads it.
#include <cstdio>

#include "shell/core/command_line.h"
#include "tools/corvant-probe/probe.h"

namespace {

// Both forms end as one string for ParseCommandLine: after --argv the remaining words go through
// CommandLineFromArgs, otherwise they are joined with single spaces, so repeated blanks between
// arguments are not kept. Having no words is a usage error.
int Cmdline(const probe::Args& args) {
  if (args.empty()) return probe::Usage("cmdline");
  std::string text;
  if (args[0] == "--argv") {
    text = CommandLineFromArgs(probe::Args(args.begin() + 1, args.end()));
  } else {
    for (const auto& a : args) text += (text.empty() ? "" : " ") + a;
  }
  const CommandLine cl = ParseCommandLine(text);
  std::printf("login=%s password=%s mode=%d several=%d online=%d\n", cl.login.c_str(), cl.password.c_str(),
              cl.mode, cl.severalInstances ? 1 : 0, cl.offline ? 0 : 1);
  return 0;
}

PROBE_COMMAND("cmdline", "TEXT\n--argv ARG...", Cmdline);

}  // namespace
