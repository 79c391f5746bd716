/*
 * Turns range texts into a grid of input values and tries the combinations one by one on a worker
 * thread. StrategyOptimisation builds the grid and starts the worker; the worker resets the grid,
 * then each Run back-tests the bound values, records the summary and advances to the next
 * combination. When the passes end, the best values are bound and, unless a pass failed, run once
 * more. The grid has no lock: it is left to the worker while the passes run, and a new
 * optimisation joins the old worker before it replaces the grid.
 */
#include "strategy/optimisation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/log.h"
#include "platform/text/text.h"

namespace {

// Rounding slack of the pass count: (2 - 1) / 0.1 is 9.999999999999998, and
// 1..2:0.1 must still reach 2.
constexpr double kCountSlack = 1e-9;

}  // namespace

bool ParamRange::Parse(std::string_view text) {
  const auto dots = text.find("..");
  const auto colon = text.find(':');
  if (dots != std::string_view::npos && colon != std::string_view::npos && dots > 0 && colon > 0) {
    using platform::text::AtoF;
    from = AtoF(text.substr(0, dots));
    // With nothing between the separators, or with the colon first, the upper bound is 0; the test
    // also keeps the unsigned length from wrapping. "1..:2" becomes 1..0:2, which StepCount
    // reduces to the single value 1.
    to = colon > dots + 2 ? AtoF(text.substr(dots + 2, colon - dots - 2)) : 0;
    step = AtoF(text.substr(colon + 1));
    return true;
  }
  Suggest(platform::text::AtoF(text));
  return false;
}

void ParamRange::Suggest(double x) {
  from = x;
  // Handled apart because log10 of 0 is minus infinity. 0.25 is offered as 0.25..1:0.1.
  if (std::fabs(x) < 1) {
    to = 1;
    step = 0.1;
    return;
  }
  step = 1;
  // The next power of ten at or above |x|, as a whole number.
  const double power = std::ceil(std::pow(10.0, std::ceil(std::log10(std::fabs(x)))));
  constexpr double kLargest = static_cast<double>(std::numeric_limits<std::int32_t>::max());
  // For 250 the logarithm is about 2.4, rounded up to 3, so the range is 250..1000:1. A power that
  // is not finite or exceeds the 32-bit maximum is replaced by that maximum.
  to = std::isfinite(power) && power <= kLargest ? power : kLargest;
}

std::string ParamRange::Format() const { return platform::text::FormatC("%g..%g:%g", from, to, step); }

std::optional<ParamRange> ParamRange::Create(std::string_view text) {
  ParamRange range;
  if (!range.Parse(text)) return std::nullopt;
  return range;
}

std::int64_t ParamRange::StepCount() const {
  // Counted, not walked with value += step: a sum of steps drifts below `to`
  // and loses the last value the count announced.
  const double steps = (to - from) / step;
  // A step of 0 has already made the quotient infinite or not a number, which floating point
  // allows to be tested afterwards. 10..1:1 gives -9 and so a single value. The result is at least
  // 1 in every case, and PassCount relies on that when it divides by it.
  if (step == 0 || !std::isfinite(steps) || steps < 0) return 1;
  const double whole = std::floor(steps + kCountSlack);
  constexpr double kMost = 9.0e18;  // below the largest 64-bit integer
  // Both ends count, hence the 1 added: 1..2:0.1 has 10 whole steps and 11 values. The cap is
  // tested before the cast because converting a double too large for the integer type is
  // undefined.
  return whole >= kMost ? static_cast<std::int64_t>(kMost) : static_cast<std::int64_t>(whole) + 1;
}

std::string FormatInputValue(double value) { return platform::text::FormatC("%g", value); }

void GridParameter::Restart(OptimisationTarget& target) {
  index = 0;
  value = range.ValueAt(0);
  Bind(target, false);
}

bool GridParameter::Step(OptimisationTarget& target) {
  // At the end of the range the last value stays bound until Advance restarts the parameter.
  if (index + 1 >= StepCount()) return false;
  ++index;
  value = range.ValueAt(index);
  Bind(target, false);
  return true;
}

void OptimizationGrid::Build(const std::vector<InputText>& texts, OptimisationTarget& target) {
  m_parameters.clear();
  m_results.clear();
  m_best = -1;
  m_passCounter = 0;
  // Signals keep the order they come in; within a signal the inputs go by
  // name, as the strategy's input texts are kept.
  std::vector<std::string> signals;
  for (const InputText& input : texts)
    if (std::find(signals.begin(), signals.end(), input.signal) == signals.end()) signals.push_back(input.signal);
  std::vector<InputText> ordered(texts);
  // Signals compare by the position of their first appearance: inputs arriving for signals B, A, B
  // end up with both of B's ahead of A's.
  std::stable_sort(ordered.begin(), ordered.end(), [&signals](const InputText& a, const InputText& b) {
    const auto sa = std::find(signals.begin(), signals.end(), a.signal) - signals.begin();
    const auto sb = std::find(signals.begin(), signals.end(), b.signal) - signals.begin();
    return sa != sb ? sa < sb : a.name < b.name;
  });
  for (const InputText& input : ordered) {
    if (auto range = ParamRange::Create(input.text)) {
      GridParameter parameter;
      parameter.name = input.name;
      parameter.signal = input.signal;
      parameter.range = *range;
      parameter.value = range->from;
      m_parameters.push_back(std::move(parameter));
    } else {
      target.BindInputText(input.signal, input.name, input.text);
    }
  }
}

std::int64_t OptimizationGrid::PassCount() const {
  std::int64_t count = 1;
  for (const GridParameter& p : m_parameters) {
    const std::int64_t n = p.StepCount();
    // Dividing the maximum first shows whether the product would overflow without computing it.
    // Parameters with 11 and 5 values make 55 passes.
    count = count > std::numeric_limits<std::int64_t>::max() / n ? std::numeric_limits<std::int64_t>::max()
                                                                  : count * n;
  }
  return count;
}

void OptimizationGrid::Reset(OptimisationTarget& target) {
  // Recorded results and the best index are left alone here; only Build clears them.
  m_passCounter = 0;
  for (GridParameter& p : m_parameters) p.Restart(target);
}

bool OptimizationGrid::Advance(OptimisationTarget& target) {
  // Counts like an odometer from the right. With ranges 1..2:1 and 1..3:1, the pass (1, 3) is
  // followed by (2, 1): the last parameter cannot step, the first one does, and those after it
  // start over. When none can step, nothing is bound and the pass counter stays as it is.
  for (std::size_t i = m_parameters.size(); i-- > 0;) {
    if (!m_parameters[i].Step(target)) continue;
    for (std::size_t j = i + 1; j < m_parameters.size(); ++j) m_parameters[j].Restart(target);
    ++m_passCounter;
    return true;
  }
  return false;
}

void OptimizationGrid::RecordPass(const ProfitSummary& summary) {
  PassResult result;
  result.pass = static_cast<std::int32_t>(m_results.size() + 1);
  result.summary = summary;
  result.values.reserve(m_parameters.size());
  // The values are read from the parameters as they stand, so a pass must be recorded before
  // Advance moves them on.
  for (const GridParameter& p : m_parameters) result.values.push_back({p.name, p.signal, p.value});
  // m_best takes the index this result is about to get, as the push_back comes after.
  if (m_best < 0 || summary.money > m_results[static_cast<std::size_t>(m_best)].summary.money)
    m_best = static_cast<int>(m_results.size());
  m_results.push_back(std::move(result));
}

bool OptimizationGrid::ApplyBest(OptimisationTarget& target) const {
  const PassResult* best = Best();
  if (!best) return false;
  for (const PassValue& v : best->values) target.BindInput(v.signal, v.name, v.value, true);
  return true;
}

int OptimisationPriority(int choice) {
  switch (choice) {
    case 0: return -15;  // idle
    case 2: return 15;   // time critical
    default: return 0;
  }
}

OptimizationWorker::OptimizationWorker(OptimisationTarget& target, OptimizationGrid& grid)
    : WorkerThread("Strategy Optimization"), m_target(target), m_grid(grid) {}

// Stopped here and not left to the base destructor: by then the overrides and the members they use
// would be gone.
OptimizationWorker::~OptimizationWorker() { Stop(); }

void OptimizationWorker::Start(Notices notices, int priority) {
  if (IsRunning()) return;
  m_notices = std::move(notices);
  m_completed = false;
  m_failed = false;
  m_final.reset();
  // Set before the thread starts, since OnExit clears it on that thread; set later, it could stay
  // true after a very short run.
  m_optimising = true;
  m_target.SetOptimising(true);
  if (m_notices.started) m_notices.started(m_grid.PassCount());
  WorkerThread::Start(priority);
  if (HasThread()) return;
  // No thread could be made (logged by the base): end as a stop before any pass.
  m_target.SetOptimising(false);
  m_optimising = false;
  if (m_notices.ended) m_notices.ended(false);
}

void OptimizationWorker::OnStart() {
  m_target.BeginPasses();
  m_grid.Reset(m_target);
}

// One pass per call. Returning without RequestStop leaves the combination just bound for the next
// call. A failed pass is not recorded, so it can never become the best.
void OptimizationWorker::Run() {
  ProfitSummary summary;
  if (!m_target.RunPass(summary)) {
    m_failed = true;
    m_completed = false;
    RequestStop();
    return;
  }
  m_grid.RecordPass(summary);
  if (m_grid.Advance(m_target)) {
    // Sent only when another combination follows; after the last pass the end notice comes
    // instead. Best() cannot be null here because a pass was just recorded.
    if (m_notices.progress) m_notices.progress(m_grid.PassesDone(), m_grid.Best()->summary);
    return;
  }
  m_completed = true;
  RequestStop();
}

void OptimizationWorker::OnExit() {
  m_target.EndPasses();
  // The best pass is applied even after a stop or a failure; only a failure
  // skips the final run (the strategy is switched off then).
  if (m_grid.ApplyBest(m_target) && !m_failed) {
    try {
      ProfitSummary summary;
      if (m_target.RunPass(summary)) m_final = summary;
    } catch (...) {
      Log("Strategy Optimization: the run with the best values failed");
    }
  }
  m_target.SetOptimising(false);
  // m_final is not atomic. It is written before this flag is cleared, so a reader that sees
  // Optimising() turn false finds the final summary in place.
  m_optimising = false;
  if (m_notices.ended) m_notices.ended(m_completed.load());
}

// m_worker is declared after m_grid and is therefore destroyed first, while the grid it refers to
// still exists.
StrategyOptimisation::~StrategyOptimisation() {
  // Going away: the passes end after the one in progress.
  if (m_worker) m_worker->Stop();
}

StrategyOptimisation::Begun StrategyOptimisation::Start(const std::vector<InputText>& texts,
                                                        OptimisationTarget& target,
                                                        OptimizationWorker::Notices notices, int priority) {
  // Optimising() turns false just before the end notice, so the old thread may still be sending
  // that notice when this test lets the call through.
  if (Optimising()) return Begun::Refused;
  // The old worker reads the old grid until it has ended.
  Wait();
  m_worker.reset();
  m_grid = std::make_unique<OptimizationGrid>();
  m_grid->Build(texts, target);
  // Build has already bound the plain texts at this point, even though no grid is kept.
  if (m_grid->Empty()) {
    m_grid.reset();
    return Begun::Plain;
  }
  m_worker = std::make_unique<OptimizationWorker>(target, *m_grid);
  m_worker->Start(std::move(notices), priority);
  return Begun::Optimising;
}

bool StrategyOptimisation::Stop() {
  if (!Optimising()) return false;
  m_worker->RequestStop();
  return true;
}

void StrategyOptimisation::Wait() {
  if (m_worker) m_worker->Join();
}
