#pragma once
// The bar loop of a script run: full and incremental runs over a chart, the
// per-bar exception policy, data-stream bookkeeping, the stop and live flags,
// and the context words CURRENTBAR and BARNUMBER. Hosts derive it (the
// indicator context, strategies) and supply the program run on each bar.
#include <array>
#include <atomic>
#include <functional>
#include <string>

#include "script/el_word.h"

namespace script {

class EL_OrderHost;

// How a run ended, for hosts and tools that report it.
struct EL_RunOutcome {
  enum Kind { Completed, Stopped, Failed };
  Kind kind = Completed;
  int bar = -1;          // the bar being evaluated when it ended (Stopped, Failed)
  std::string errorKind;  // the exception class, e.g. "EL_Exception_OutOfHistory"
  std::string text;       // an execution error's message
};

class EL_ExecutionContext : public EL_WordScope {
 public:
  static constexpr int MaxStreams = 50;

  EL_ExecutionContext();
  ~EL_ExecutionContext() override = default;

  // The program run on each bar; by default it only reports itself.
  virtual void ExecuteProgram(EL_RunState& state) { state.OnNode(nullptr); }

  virtual void BeginRun(EL_RunState& state);
  virtual void EndRun(EL_RunState& state) { m_running = false; }
  virtual void Reset(EL_RunState& state);
  virtual void EndFullRun(EL_RunState& state) { m_liveLastBar = false; }
  virtual void SetLiveMode(EL_RunState& state) { m_liveLastBar = true; }
  virtual void SyncStreams(EL_RunState& state) { m_streamCurrentBars[0] = m_currentBar; }
  virtual void OnBarOpen(EL_RunState& state, bool complete) {}
  virtual void OnBarClose(EL_RunState& state) {}
  virtual void OnBarPrices(EL_RunState& state, bool complete) {}
  // The strategy that takes order statements, when this context is one
  // (saves a cast on every order).
  virtual EL_OrderHost* OrderHost() { return nullptr; }

  // Every bar of the chart, from the first; the stop flag ends it between
  // bars and inside loops (EL_Exception_Stopped).
  void FullRun(EL_RunState& state);
  // After a full run: the bars that arrived since, then the last bar again.
  // Nothing before the first full run.
  void IncrementalRun(EL_RunState& state);
  // The program once, with the per-bar exception policy.
  void RunBar(EL_RunState& state);
  // Anything else run on a bar under the same policy (a strategy computes
  // its queued orders' prices this way).
  void RunBar(EL_RunState& state, const std::function<void(EL_RunState&)>& run);
  void CountSkippedBar(EL_RunState& state, int stream);

  // A full run that reports instead of throwing: errors go to the sink as
  // RunBar sends them, and the outcome says how the run ended.
  EL_RunOutcome GuardedFullRun(EL_RunState& state);
  EL_RunOutcome GuardedIncrementalRun(EL_RunState& state);

  // Safe from any thread.
  void RequestStop() { m_stop.store(true); }
  bool StopRequested() const { return m_stop.load(std::memory_order_relaxed); }
  // Throws EL_Exception_Stopped when a stop was asked for (loops call it).
  void CheckStop() const;

  int CurrentBar() const { return m_currentBar; }
  bool IsRunning() const { return m_running.load(std::memory_order_relaxed); }
  bool HasFullRun() const { return m_fullRunDone; }
  double Progress() const { return m_progress.load(std::memory_order_relaxed); }
  // Since the last Reset: bars whose program ran to its end, and bars ended
  // early by an exception the policy ignores (not counted as skipped).
  int EvaluatedBars() const { return m_evaluatedBars; }
  int IgnoredBars() const { return m_ignoredBars; }
  int StreamCurrentBar(int stream) const { return m_streamCurrentBars[Slot(stream)]; }
  int StreamFirstBar(int stream) const { return m_streamFirstBars[Slot(stream)]; }
  void SetStreamCurrentBar(int stream, int bar) { m_streamCurrentBars[Slot(stream)] = bar; }
  void SetStreamFirstBar(int stream, int bar) { m_streamFirstBars[Slot(stream)] = bar; }

  // Where an execution error's text goes before it ends the run; by default
  // the "Script Execution Error" box of the dialog seam.
  using ErrorSink = std::function<void(int bar, const std::string& text)>;
  void SetErrorSink(ErrorSink sink) { m_errorSink = std::move(sink); }

  // Read through EL_RunState by every evaluation.
  int m_currentBar = -1;
  int m_skippedBars = 0;
  bool m_liveLastBar = false;
  ELang_Script* m_script = nullptr;  // the script being run (not owned)

 protected:
  static int Slot(int stream) { return stream < 1 || stream > MaxStreams ? 0 : stream - 1; }

 private:
  EL_RunOutcome Guarded(EL_RunState& state, bool full);
  template <class Run>
  void RunBarWith(EL_RunState& state, const Run& run);
  void ReportError(const std::string& message);

  std::array<int, MaxStreams> m_streamCurrentBars{};
  std::array<int, MaxStreams> m_streamFirstBars{};
  std::atomic<bool> m_stop{false};
  // Written by the thread that runs the script, read by the GUI thread for
  // the chart's "Recalc NN%" label.
  std::atomic<bool> m_running{false};
  bool m_fullRunDone = false;
  std::atomic<double> m_progress{0};
  int m_evaluatedBars = 0;
  int m_ignoredBars = 0;
  ErrorSink m_errorSink;
};

// The class name of a script exception, for reports.
std::string EL_ExceptionKindName(const EL_Exception& e);

}  // namespace script
