// corvant-probe log: writes diagnostic-log lines from several threads.
#include <cstdio>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "tools/corvant-probe/probe.h"

namespace {

int LogCommand(const probe::Args& args) {
  const long long threads = probe::IntOption(args, "--threads", 1);
  const long long count = probe::IntOption(args, "--count", 1);
  if (threads < 1 || count < 0) return probe::Usage("log");
  // The log's console copy (standard error in the probe) only with --echo.
  if (!probe::HasFlag(args, "--echo")) SetLogConsole(nullptr);
  std::vector<std::thread> workers;
  for (long long t = 0; t < threads; ++t)
    workers.emplace_back([t, count] {
      for (long long i = 0; i < count; ++i) Log("probe thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  for (auto& w : workers) w.join();
  std::fflush(stdout);
  std::fprintf(stderr, "%lld lines written to %s\n", threads * count, LogPath().c_str());
  return 0;
}

PROBE_COMMAND("log", "[--threads N] [--count M] [--echo]   (N threads log M lines each)", LogCommand);

}  // namespace
