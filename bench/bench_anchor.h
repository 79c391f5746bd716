#pragma once
// A benchmark's yardstick measured in the same run: the time of one call of
// the anchor (the same work done the plainest way), and the benchmark's own
// time per iteration against it as the counter "ratio" (with "anchor_us"),
// so that a figure can be judged on a loaded machine whose absolute times
// are inflated.
//
// Both sides are timed by the CPU time of the process, not the wall clock:
// on a machine shared with other work the time a process waits for a CPU
// would otherwise count for whichever side was unlucky.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace bench {

// The CPU time used by this process so far, in microseconds.
inline double CpuMicros() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// The median of five rounds of at least 50 ms each, in microseconds per call.
inline double AnchorMicros(const std::function<void()>& anchor) {
  std::vector<double> rounds;
  for (int round = 0; round < 5; ++round) {
    long calls = 0;
    const double start = CpuMicros();
    double elapsed = 0;
    do {
      anchor();
      ++calls;
      elapsed = CpuMicros() - start;
    } while (elapsed < 50000);
    rounds.push_back(elapsed / static_cast<double>(calls));
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
}

// Times the benchmark's loop by the same clock (start it before the loop).
class LoopClock {
 public:
  LoopClock() : m_start(CpuMicros()) {}
  double MicrosPerIteration(const benchmark::State& state) const {
    const double total = CpuMicros() - m_start;
    return total / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  }

 private:
  double m_start;
};

// "ratio": our time over the anchor's (goals "at most N times").
inline void ReportRatio(benchmark::State& state, double oursMicros, double anchorMicros) {
  state.counters["anchor_us"] = anchorMicros;
  state.counters["ratio"] = anchorMicros > 0 ? oursMicros / anchorMicros : 0;
}
// "speed_ratio": the anchor's time over ours, our speed as a share of the
// anchor's (goals "at least N").
inline void ReportSpeedRatio(benchmark::State& state, double oursMicros, double anchorMicros) {
  state.counters["anchor_us"] = anchorMicros;
  state.counters["speed_ratio"] = oursMicros > 0 ? anchorMicros / oursMicros : 0;
}

}  // namespace bench
