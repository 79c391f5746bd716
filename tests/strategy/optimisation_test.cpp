/*
 * Runs parameter optimisations against a fake strategy whose profit is a plain function of its
 * bound inputs, so the best pass is known beforehand. A grid is built from input texts and stepped
 * by a worker thread: each pass binds its values, runs and is recorded, then the best values are
 * written as input texts and a final run is made with them. The fake logs its runs and bindings,
 * from which the tests check order, ties, failures and stops. A gate can hold one run, so that
 * stops, refusals and destruction meet a pass in progress without timing guesses. Results are read
 * only after the worker has been joined or waited for.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "strategy/optimisation.h"

namespace {

// A strategy whose pass money is a function of the values bound; it keeps
// every pass's bindings and the input texts.
class FakeTarget : public OptimisationTarget {
 public:
  using Values = std::map<std::string, double>;  // "SIGNAL.NAME" -> value

  // By default every pass earns 0, so all passes tie and the first remains the best.
  std::function<double(const Values&)> money = [](const Values&) { return 0.0; };
  int failAtRun = 0;                       // 1-based run that fails; 0 none
  std::function<void(int run)> duringRun;  // called inside each run

  // Changed only by a binding with `write` set or by a text binding. A missing key therefore shows
  // that the optimisation never wrote that input, even if passes ran with values for it.
  std::map<std::string, std::string> texts;
  // Carries over from run to run; a binding replaces just its own key.
  Values bound;
  std::vector<Values> runs;          // the bindings of every run, passes and the final run
  std::vector<bool> runsInPasses;    // whether each run lay between BeginPasses and EndPasses
  bool inPasses = false;
  bool optimising = false;
  std::vector<bool> runsOptimising;  // the optimising flag at every run

  bool BindInput(const std::string& signal, const std::string& name, double value, bool write) override {
    if (name == "MISSING") return false;
    bound[signal + "." + name] = value;
    if (write) texts[signal + "." + name] = FormatInputValue(value);
    return true;
  }
  bool BindInputText(const std::string& signal, const std::string& name, const std::string& text) override {
    texts[signal + "." + name] = text;
    return true;
  }
  bool RunPass(ProfitSummary& summary) override {
    // Logged before the failure check, so a failed run counts in `runs` although the grid records
    // no result for it.
    runs.push_back(bound);
    runsInPasses.push_back(inPasses);
    runsOptimising.push_back(optimising);
    const int run = static_cast<int>(runs.size());
    // Called after the logging and before the result is given, so a gate holds a run that is
    // already in `runs` but not yet in the grid.
    if (duringRun) duringRun(run);
    if (run == failAtRun) return false;
    summary.money = money(bound);
    summary.points = summary.money / 10;
    summary.events = run;
    return true;
  }
  void BeginPasses() override { inPasses = true; }
  void EndPasses() override { inPasses = false; }
  void SetOptimising(bool on) override { optimising = on; }
};

// Holds the target inside one run until released, so a test can act while
// a pass is in progress.
class RunGate {
 public:
  // The callback stored in the target keeps a pointer to this gate, so the gate must outlive every
  // run of the target.
  RunGate(FakeTarget& target, int run) {
    target.duringRun = [this, run](int r) {
      if (r != run) return;
      std::unique_lock lock(m_mutex);
      m_held = true;
      m_changed.notify_all();
      // The predicate keeps the run waiting through spurious wake-ups, and since the flag stays
      // set, a Release that comes first is not lost.
      m_changed.wait(lock, [this] { return m_released; });
    };
  }
  void WaitHeld() {
    // Returns only once the chosen run has begun; if that run never comes, this waits forever.
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_held; });
  }
  void Release() {
    {
      std::lock_guard lock(m_mutex);
      m_released = true;
    }
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false;
  bool m_released = false;
};

struct Outcome {
  // -1 stands for no announcement, which a real count of passes cannot be mistaken for.
  std::int64_t announced = -1;
  std::vector<std::int32_t> progress;
  int endedCount = 0;
  bool completed = false;
};

// Runs a whole optimisation on the worker and waits for its end.
Outcome Optimise(FakeTarget& target, OptimizationGrid& grid, std::function<void(OptimizationWorker&)> whileRunning = {}) {
  Outcome out;
  OptimizationWorker worker(target, grid);
  OptimizationWorker::Notices notices;
  // The notices write to `out` while the worker runs. Nothing here reads it before Join, which
  // makes those writes visible to this thread.
  notices.started = [&](std::int64_t n) { out.announced = n; };
  notices.progress = [&](std::int32_t done, const ProfitSummary&) { out.progress.push_back(done); };
  notices.ended = [&](bool completed) {
    ++out.endedCount;
    out.completed = completed;
  };
  worker.Start(notices);
  // Called on the test's own thread between Start and Join, the place to hold, stop and release a
  // run.
  if (whileRunning) whileRunning(worker);
  worker.Join();
  EXPECT_FALSE(worker.Optimising());
  EXPECT_EQ(worker.Completed(), out.completed);
  return out;
}

// The values of one input over the passes (the final run left out).
std::vector<double> PassValues(const FakeTarget& target, const OptimizationGrid& grid, const std::string& key) {
  std::vector<double> out;
  // Run i belongs to pass i + 1. Counting by the results leaves out a failed run as well as the
  // final one.
  for (std::size_t i = 0; i < grid.Results().size(); ++i) out.push_back(target.runs[i].at(key));
  return out;
}

TEST(Optimisation, ParseAndSuggestRanges) {
  struct Case {
    const char* text;
    bool isRange;
    double from, to, step;
  } cases[] = {
      {"5..20:5", true, 5, 20, 5},     {"20..5:-5", true, 20, 5, -5},  {"1..2:0.1", true, 1, 2, 0.1},
      {"7", false, 7, 10, 1},          {"0.5", false, 0.5, 1, 0.1},    {"250", false, 250, 1000, 1},
      {"-5", false, -5, 10, 1},        {"..3:1", false, 0, 1, 0.1},    {"1..3", false, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ParamRange r;
    // A text that is no complete range returns false but still fills in a suggestion: from its
    // number up to a power of ten, so "250" suggests 250..1000:1 and "7" suggests 7..10:1. Create
    // returns nothing for the same texts.
    EXPECT_EQ(r.Parse(c.text), c.isRange);
    EXPECT_DOUBLE_EQ(r.from, c.from);
    EXPECT_DOUBLE_EQ(r.to, c.to);
    EXPECT_DOUBLE_EQ(r.step, c.step);
    EXPECT_EQ(ParamRange::Create(c.text).has_value(), c.isRange);
  }
  EXPECT_EQ((ParamRange{0.5, 1, 0.1}.Format()), "0.5..1:0.1");
  EXPECT_EQ((ParamRange{250, 1000, 1}.Format()), "250..1000:1");
}

TEST(Optimisation, StepCountsReachTheEndAndMendBadSteps) {
  struct Case {
    ParamRange range;
    std::int64_t count;
    double last;
  } cases[] = {
      {{5, 20, 5}, 4, 20},
      {{20, 5, -5}, 4, 5},
      // Summing 0.1 ten times stays below 2; counting reaches 2 itself.
      {{1, 2, 0.1}, 11, 2},
      {{0, 1, 0.3}, 4, 0.9},
      // 0.3 / 0.1 is 2.9999999999999996: the count takes rounding slack.
      {{0, 0.3, 0.1}, 4, 0.3},
      {{5, 5, 1}, 1, 5},
      // A step of 0, or one leading away from the end: `from` alone.
      {{3, 8, 0}, 1, 3},
      {{1, 2, -1}, 1, 1},
      {{2, 1, 0.5}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range.Format());
    EXPECT_EQ(c.range.StepCount(), c.count);
    // The last value need not be the end: 0..1 by 0.3 has room for three whole steps, so four
    // values, the last 0.9.
    EXPECT_DOUBLE_EQ(c.range.ValueAt(c.count - 1), c.last);
  }
}

TEST(Optimisation, OneRangeRunsEveryValueAndKeepsTheBestAsText) {
  FakeTarget target;
  // Best at 15.
  target.money = [](const FakeTarget::Values& v) { return -(v.at("S.LEN") - 15) * (v.at("S.LEN") - 15); };
  OptimizationGrid grid;
  grid.Build({{"S", "LEN", "5..20:5"}, {"S", "K", "3"}}, target);
  ASSERT_EQ(grid.Parameters().size(), 1u);
  EXPECT_EQ(target.texts.at("S.K"), "3");  // a plain value is bound, not optimised

  const Outcome out = Optimise(target, grid);
  EXPECT_EQ(out.announced, 4);
  EXPECT_EQ(PassValues(target, grid, "S.LEN"), (std::vector<double>{5, 10, 15, 20}));
  // The last pass gives no progress notice: after 1, 2 and 3 comes the ended notice.
  EXPECT_EQ(out.progress, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_TRUE(out.completed);
  EXPECT_EQ(out.endedCount, 1);

  ASSERT_NE(grid.Best(), nullptr);
  EXPECT_EQ(grid.Best()->pass, 3);
  EXPECT_EQ(target.texts.at("S.LEN"), "15");
  // The final run shows the best pass, outside the passes.
  ASSERT_EQ(target.runs.size(), 5u);
  EXPECT_EQ(target.runs.back().at("S.LEN"), 15);
  EXPECT_EQ(target.runsInPasses, (std::vector<bool>{true, true, true, true, false}));
  // No run, the final one included, is a live one; the flag goes at the end.
  EXPECT_EQ(target.runsOptimising, std::vector<bool>(5, true));
  EXPECT_FALSE(target.optimising);
}

TEST(Optimisation, TenthStepsRunElevenPassesEndingAtTheEnd) {
  FakeTarget target;
  target.money = [](const FakeTarget::Values& v) { return v.at("S.LEN"); };
  OptimizationGrid grid;
  grid.Build({{"S", "LEN", "1..2:0.1"}}, target);
  const Outcome out = Optimise(target, grid);
  EXPECT_EQ(out.announced, 11);
  ASSERT_EQ(grid.Results().size(), 11u);
  // Compared exactly: the eleventh value is 2 itself, which also makes the written text a plain
  // "2". Money rises with the value, so this last pass is the best.
  EXPECT_EQ(grid.Results().back().values[0].value, 2);
  EXPECT_EQ(target.texts.at("S.LEN"), "2");
  EXPECT_TRUE(out.completed);
}

TEST(Optimisation, RangesRunAsAnOdometerInSignalAndNameOrder) {
  FakeTarget target;
  OptimizationGrid grid;
  // Names come unsorted; the signal order stays as given.
  grid.Build({{"T", "C", "0..1:1"}, {"S", "B", "10..30:10"}, {"S", "A", "1..2:1"}}, target);
  ASSERT_EQ(grid.Parameters().size(), 3u);
  EXPECT_EQ(grid.Parameters()[0].name, "C");
  EXPECT_EQ(grid.Parameters()[1].name, "A");
  EXPECT_EQ(grid.Parameters()[2].name, "B");

  const Outcome out = Optimise(target, grid);
  EXPECT_EQ(out.announced, 12);
  std::vector<std::vector<double>> seen;
  for (const PassResult& r : grid.Results()) {
    std::vector<double> values;
    for (const PassValue& v : r.values) values.push_back(v.value);
    seen.push_back(values);
  }
  const std::vector<std::vector<double>> expected = {
      {0, 1, 10}, {0, 1, 20}, {0, 1, 30}, {0, 2, 10}, {0, 2, 20}, {0, 2, 30},
      {1, 1, 10}, {1, 1, 20}, {1, 1, 30}, {1, 2, 10}, {1, 2, 20}, {1, 2, 30},
  };
  EXPECT_EQ(seen, expected);
  // What was recorded is what the passes ran with.
  EXPECT_EQ(PassValues(target, grid, "S.B"), (std::vector<double>{10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30}));
  for (std::size_t i = 0; i < grid.Results().size(); ++i) EXPECT_EQ(grid.Results()[i].pass, static_cast<int>(i + 1));
}

TEST(Optimisation, EqualMoneyKeepsTheEarlierBest) {
  struct Case {
    const char* name;
    std::vector<double> money;  // by pass
    int best;
  } cases[] = {
      {"all equal", {7, 7, 7, 7}, 1},
      {"tie after a lower one", {1, 9, 9, 2}, 2},
      {"a later higher one wins", {9, 1, 9.5, 9.5}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTarget target;
    // X runs from 1 to 4 and so picks the money of its own pass. In the last case 9.5 in pass 3
    // beats 9, and the equal 9.5 in pass 4 does not replace it.
    target.money = [&c](const FakeTarget::Values& v) { return c.money[static_cast<std::size_t>(v.at("S.X")) - 1]; };
    OptimizationGrid grid;
    grid.Build({{"S", "X", "1..4:1"}}, target);
    Optimise(target, grid);
    ASSERT_NE(grid.Best(), nullptr);
    EXPECT_EQ(grid.Best()->pass, c.best);
    EXPECT_EQ(target.texts.at("S.X"), std::to_string(c.best));
  }
}

TEST(Optimisation, WithoutRangesThereIsNoGrid) {
  FakeTarget target;
  OptimizationGrid grid;
  grid.Build({{"S", "LEN", "14"}, {"S", "K", "0.5"}}, target);
  EXPECT_TRUE(grid.Empty());
  EXPECT_EQ(target.texts.at("S.LEN"), "14");
}

TEST(Optimisation, AFailedPassEndsWithTheEarlierBestAndNoFinalRun) {
  FakeTarget target;
  target.money = [](const FakeTarget::Values& v) { return v.at("S.X"); };
  // Runs 1 and 2 are recorded and the third fails. X = 2 earned the most so far, so it is what
  // gets written, but unlike after a stop no final run follows.
  target.failAtRun = 3;
  OptimizationGrid grid;
  grid.Build({{"S", "X", "1..5:1"}}, target);
  const Outcome out = Optimise(target, grid);
  EXPECT_FALSE(out.completed);
  EXPECT_EQ(grid.Results().size(), 2u);
  EXPECT_EQ(target.texts.at("S.X"), "2");
  EXPECT_EQ(target.runs.size(), 3u);  // no final run
}

TEST(Optimisation, AFailedFirstPassAppliesNothing) {
  FakeTarget target;
  target.failAtRun = 1;
  OptimizationGrid grid;
  grid.Build({{"S", "X", "1..5:1"}}, target);
  const Outcome out = Optimise(target, grid);
  EXPECT_FALSE(out.completed);
  EXPECT_EQ(grid.Best(), nullptr);
  // The passes bind their values without writing texts, so with no best pass the user's input text
  // is left alone.
  EXPECT_EQ(target.texts.count("S.X"), 0u);
  EXPECT_EQ(target.runs.size(), 1u);
}

TEST(Optimisation, AStopFinishesThePassInProgressAndAppliesTheBestSoFar) {
  FakeTarget target;
  target.money = [](const FakeTarget::Values& v) { return v.at("S.X"); };
  RunGate gate(target, 2);
  OptimizationGrid grid;
  grid.Build({{"S", "X", "1..10:1"}}, target);
  // Pass 2 is held while the stop is asked for, so the worker meets the request exactly when that
  // pass ends. The pass is still recorded, and being the better of the two it supplies the final
  // run.
  const Outcome out = Optimise(target, grid, [&](OptimizationWorker& worker) {
    gate.WaitHeld();
    worker.RequestStop();
    gate.Release();
  });
  EXPECT_FALSE(out.completed);
  EXPECT_EQ(out.endedCount, 1);
  EXPECT_EQ(grid.Results().size(), 2u);
  EXPECT_EQ(target.texts.at("S.X"), "2");
  ASSERT_EQ(target.runs.size(), 3u);  // two passes and the final run
  EXPECT_EQ(target.runs.back().at("S.X"), 2);
}

TEST(Optimisation, AStrategyKeepsAGridOnlyWhileItsInputsHoldRanges) {
  FakeTarget target;
  StrategyOptimisation optimisation;
  EXPECT_FALSE(optimisation.Stop());
  using Begun = StrategyOptimisation::Begun;
  ASSERT_EQ(optimisation.Start({{"S", "X", "1..4:1"}}, target, {}), Begun::Optimising);
  // The grid belongs to the worker until the optimisation is over, so its results are read only
  // after this wait.
  optimisation.Wait();
  ASSERT_NE(optimisation.Grid(), nullptr);
  EXPECT_EQ(optimisation.Grid()->Results().size(), 4u);
  EXPECT_FALSE(optimisation.Optimising());
  EXPECT_FALSE(optimisation.Stop());

  // The next recalculation without a range is a plain one: no grid, no report.
  EXPECT_EQ(optimisation.Start({{"S", "X", "3"}}, target, {}), Begun::Plain);
  EXPECT_EQ(optimisation.Grid(), nullptr);
}

TEST(Optimisation, WhileOptimisingARecalculationIsRefusedAndAStopIsTaken) {
  FakeTarget target;
  // Declared before the optimisation, so it is destroyed after it and is still there for any run
  // in progress.
  RunGate gate(target, 1);
  StrategyOptimisation optimisation;
  // `completed` starts as true so that the false expected below can only come from the ended
  // notice.
  bool ended = false, completed = true;
  using Begun = StrategyOptimisation::Begun;
  const auto onEnd = [&](bool c) {
    ended = true;
    completed = c;
  };
  ASSERT_EQ(optimisation.Start({{"S", "X", "1..4:1"}}, target, {{}, {}, onEnd}), Begun::Optimising);
  gate.WaitHeld();
  EXPECT_TRUE(optimisation.Optimising());
  // A refused start leaves the running grid in place: the single result found at the end is for X
  // = 1 of the first range.
  EXPECT_EQ(optimisation.Start({{"S", "X", "1..9:1"}}, target, {}), Begun::Refused);
  EXPECT_TRUE(optimisation.Stop());
  gate.Release();
  optimisation.Wait();
  EXPECT_TRUE(ended);
  EXPECT_FALSE(completed);
  ASSERT_NE(optimisation.Grid(), nullptr);
  EXPECT_EQ(optimisation.Grid()->Results().size(), 1u);
  EXPECT_EQ(target.texts.at("S.X"), "1");
}

TEST(Optimisation, AStrategyGoingAwayEndsThePassesAfterTheOneInProgress) {
  FakeTarget target;
  RunGate gate(target, 1);
  auto optimisation = std::make_unique<StrategyOptimisation>();
  ASSERT_EQ(optimisation->Start({{"S", "X", "1..100:1"}}, target, {}), StrategyOptimisation::Begun::Optimising);
  gate.WaitHeld();
  // Fetched before the reset, which clears the owning pointer at once. The worker itself lives on
  // while the destructor waits for the held pass, so the pointer may be used until the gate opens.
  const OptimizationWorker* worker = optimisation->Worker();
  // The destructor waits for the worker, which waits for the gate. Run on this thread, it would
  // never reach the Release below.
  std::thread destroyer([&optimisation] { optimisation.reset(); });
  while (worker->IsRunning()) std::this_thread::yield();  // the stop was asked
  // Opened only after the stop has been asked for; any earlier, the worker could begin pass 2 and
  // the count of runs below would vary.
  gate.Release();
  destroyer.join();
  ASSERT_EQ(target.runs.size(), 2u);  // the pass in progress and the final run
  EXPECT_FALSE(target.optimising);
}

}  // namespace
