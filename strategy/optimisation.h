#pragma once
// Strategy optimisation: when input texts of a strategy's signals hold ranges
// ("from..to:step"), a recalculation runs the back-test once for every
// combination of the range values, keeps each pass's summary, applies the best
// pass to the inputs and runs once more so that the strategy shows it.
//
// The grid talks to the strategy only through `OptimisationTarget`, so the
// same grid drives the terminal's strategy, the probe's back-test and test
// fakes alike.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/threads/worker_thread.h"

// The range of one optimised input.
struct ParamRange {
  double from = 1;
  double to = 10;
  double step = 1;

  // "from..to:step". Any other text leaves the suggested range for its number
  // in the range and returns false.
  bool Parse(std::string_view text);
  // The starting range offered for an input holding the single value x.
  void Suggest(double x);
  // "%g..%g:%g".
  std::string Format() const;
  // A range when the text is one.
  static std::optional<ParamRange> Create(std::string_view text);

  // How many values the range runs through: from + k * step for
  // k < StepCount. A step of 0, or one leading away from `to`, runs `from`
  // alone.
  std::int64_t StepCount() const;
  double ValueAt(std::int64_t k) const { return k == 0 ? from : from + static_cast<double>(k) * step; }
};

// "%g" of a value, the text an optimised input gets.
std::string FormatInputValue(double value);

// The money and points of a pass and the number of trade events it left in
// the position book.
struct ProfitSummary {
  double money = 0;
  double points = 0;
  std::int32_t events = 0;
};

// What the grid needs of a strategy.
class OptimisationTarget {
 public:
  virtual ~OptimisationTarget() = default;
  // Binds a value to a signal's input for the next passes; with `write` the
  // input's text becomes the value's text as well. False when the signal has
  // no such input.
  virtual bool BindInput(const std::string& signal, const std::string& name, double value, bool write) = 0;
  // Binds an input text that is not a range (a plain value); false when the
  // signal has no such input or the text is no value.
  virtual bool BindInputText(const std::string& signal, const std::string& name, const std::string& text) = 0;
  // One complete back-test with the values bound; false when it failed.
  virtual bool RunPass(ProfitSummary& summary) = 0;
  // Around the passes (the final run lies outside): drawing words create
  // nothing while a strategy is only being measured.
  virtual void BeginPasses() {}
  virtual void EndPasses() {}
  // From the start of an optimisation to its end, the final run included:
  // the strategy sends no orders and refuses edits and other runs meanwhile.
  virtual void SetOptimising(bool) {}
};

// One input text of a signal, as the strategy holds it.
struct InputText {
  std::string signal;
  std::string name;
  std::string text;
};

// One optimised input.
struct GridParameter {
  std::string name;
  std::string signal;
  double value = 0;
  ParamRange range;
  std::int64_t index = 0;  // the value is range.ValueAt(index)

  std::int64_t StepCount() const { return range.StepCount(); }
  void Restart(OptimisationTarget& target);
  // The next value of the range; false (nothing bound) past its end.
  bool Step(OptimisationTarget& target);
  bool Bind(OptimisationTarget& target, bool write) const { return target.BindInput(signal, name, value, write); }
};

struct PassValue {
  std::string name;
  std::string signal;
  double value = 0;
};

struct PassResult {
  std::vector<PassValue> values;  // one per grid parameter, in parameter order
  std::int32_t pass = 0;          // 1 for the first pass
  ProfitSummary summary;
};

class OptimizationGrid {
 public:
  // Parameters from the input texts, in signal order (the order signals
  // first appear in `texts`) and, within a signal, by input name. Texts that
  // are ranges become parameters; the others are bound to their inputs
  // (ignored when that fails).
  void Build(const std::vector<InputText>& texts, OptimisationTarget& target);
  bool Empty() const { return m_parameters.empty(); }

  // Product of the parameters' step counts (saturating).
  std::int64_t PassCount() const;
  // Pass counter to 0 and every parameter bound to its first value.
  void Reset(OptimisationTarget& target);
  // The next combination, the last parameter moving fastest; false after
  // the last one.
  bool Advance(OptimisationTarget& target);
  // Keeps the summary of the pass just run; a pass becomes the best only
  // with strictly more money, so among equals the earliest stays best.
  void RecordPass(const ProfitSummary& summary);
  // The best values become the inputs' texts and bindings; false without a
  // best pass.
  bool ApplyBest(OptimisationTarget& target) const;

  std::int32_t PassesDone() const { return m_passCounter; }
  const std::vector<GridParameter>& Parameters() const { return m_parameters; }
  const std::vector<PassResult>& Results() const { return m_results; }
  // Null until a pass was recorded.
  const PassResult* Best() const { return m_best < 0 ? nullptr : &m_results[static_cast<std::size_t>(m_best)]; }

 private:
  std::int32_t m_passCounter = 0;
  std::vector<GridParameter> m_parameters;
  std::vector<PassResult> m_results;
  int m_best = -1;
};

// The worker thread priority of the optimisation priority dialog's choice
// (0 the weakest of three).
int OptimisationPriority(int choice);

// Runs the passes of a grid on its own thread ("Strategy Optimization"),
// then applies the best pass and runs the target once more. Stop (or
// RequestStop) lets the pass in progress finish. The owner keeps the
// target and the grid alive until the worker has ended and joins it.
class OptimizationWorker : public WorkerThread {
 public:
  // All called on the worker thread except `started`, which Start calls on
  // the caller's before the thread runs. Progress and the best summary come
  // by value: nothing of the grid is shared while the passes run.
  struct Notices {
    std::function<void(std::int64_t passCount)> started;
    std::function<void(std::int32_t passesDone, const ProfitSummary& best)> progress;
    // completed: every combination ran (false when stopped or failed).
    std::function<void(bool completed)> ended;
  };

  OptimizationWorker(OptimisationTarget& target, OptimizationGrid& grid);
  ~OptimizationWorker() override;

  // Announces the pass count, then starts the passes.
  void Start(Notices notices, int priority = 0);

  // Set from Start until just before the end notice.
  bool Optimising() const { return m_optimising.load(); }
  // After the end: every combination ran; a pass failed; the final run's
  // summary (none when the final run was skipped or failed).
  bool Completed() const { return m_completed.load(); }
  bool PassFailed() const { return m_failed.load(); }
  const std::optional<ProfitSummary>& FinalRun() const { return m_final; }

 protected:
  void OnStart() override;
  void Run() override;
  void OnExit() override;

 private:
  using WorkerThread::Start;

  OptimisationTarget& m_target;
  OptimizationGrid& m_grid;
  Notices m_notices;
  std::atomic<bool> m_optimising{false};
  std::atomic<bool> m_completed{false};
  std::atomic<bool> m_failed{false};
  std::optional<ProfitSummary> m_final;
};

// What a strategy keeps of its optimisation: the grid from one recalculation
// to the next (the report reads it) and the worker while the passes run.
class StrategyOptimisation {
 public:
  StrategyOptimisation() = default;
  StrategyOptimisation(const StrategyOptimisation&) = delete;
  StrategyOptimisation& operator=(const StrategyOptimisation&) = delete;
  // Stops the passes (the one in progress finishes) and waits for the worker.
  ~StrategyOptimisation();

  enum class Begun {
    Optimising,  // some text is a range: the passes run on the worker
    Plain,       // no range: no grid is kept, the caller runs a plain recalculation
    Refused,     // an optimisation is running; its grid stays
  };
  // A recalculation: the previous grid goes and a new one is built from the
  // texts.
  Begun Start(const std::vector<InputText>& texts, OptimisationTarget& target, OptimizationWorker::Notices notices,
              int priority = 0);
  // Asks the passes to end after the one in progress; whether a stop was
  // requested (only while optimising).
  bool Stop();
  // Waits for the worker to end (its end notice has been sent then).
  void Wait();

  bool Optimising() const { return m_worker && m_worker->Optimising(); }
  // The grid of the last optimisation (read it once the worker ended); null
  // after a plain recalculation.
  const OptimizationGrid* Grid() const { return m_grid.get(); }
  const OptimizationWorker* Worker() const { return m_worker.get(); }

 private:
  std::unique_ptr<OptimizationGrid> m_grid;
  std::unique_ptr<OptimizationWorker> m_worker;
};
