#pragma once
// A benchmark's yardstick measured in the same run: the time of one call of
// the anchor (the same work done the plainest way), and the benchmark's own
// time per iteration against it as the counter "ratio" (with "anchor_us"),
// so that a figure can be judged on a loaded machine whose absolute times
// are inflated.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace bench {

// The median of five rounds of at least 50 ms each, in microseconds per call.
inline double AnchorMicros(const std::function<void()>& anchor) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> rounds;
  for (int round = 0; round < 5; ++round) {
    long calls = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
      anchor();
      ++calls;
      elapsed = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    } while (elapsed < 50000);
    rounds.push_back(elapsed / static_cast<double>(calls));
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
}

// Times the benchmark's loop by the wall clock (start it before the loop).
class LoopClock {
 public:
  LoopClock() : m_start(std::chrono::steady_clock::now()) {}
  double MicrosPerIteration(const benchmark::State& state) const {
    const double total = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - m_start).count();
    return total / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  }

 private:
  std::chrono::steady_clock::time_point m_start;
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
