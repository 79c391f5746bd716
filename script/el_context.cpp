/*
 * Runs a script over the bars of a chart and decides what a script exception costs: the bar or the
 * whole run. FullRun resets the counters and walks up from bar 0, while IncrementalRun goes on
 * from m_currentBar and so needs a full run that returned normally. Both work on a copy of the
 * caller's state and send their bars through RunBarWith, which absorbs some exception kinds and
 * lets the others end the run. The guarded forms catch those and describe them in an
 * EL_RunOutcome.
 */
#include "script/el_context.h"

#include <new>

#include "platform/ui/dialogs.h"
#include "script/el_node.h"

namespace script {

namespace {

class CurrentBarWord : public EL_BuiltinFunction {
 public:
  double GetNumber(EL_RunState& state, int, EL_IndexList*) override { return state.BarNumber(); }
};

// Unlike CURRENTBAR, this word follows barsAgo: with BarNumber() at 120 and barsAgo 5, CURRENTBAR
// still gives 120 and this gives 115.
class BarNumberWord : public EL_BuiltinFunction {
 public:
  double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList*) override {
    return state.BarNumber() - barsAgo;
  }
};

}  // namespace

EL_ExecutionContext::EL_ExecutionContext() {
  RegisterWord("CURRENTBAR", [] { return std::make_unique<CurrentBarWord>(); });
  RegisterWord("BARNUMBER", [] { return std::make_unique<BarNumberWord>(); });
}

void EL_ExecutionContext::BeginRun(EL_RunState& state) {
  state.m_context = this;
  state.SetCurrentFunction(nullptr, false);
  m_running = true;
  m_progress = 0;
}

void EL_ExecutionContext::Reset(EL_RunState&) {
  m_currentBar = 0;
  m_streamCurrentBars.fill(0);
  m_streamFirstBars.fill(0);
  m_skippedBars = 0;
  m_liveLastBar = false;
  // Clears a stop left from an earlier run; otherwise FullRun's loop would end before its first
  // bar.
  m_stop.store(false);
  m_evaluatedBars = 0;
  m_ignoredBars = 0;
}

void EL_ExecutionContext::CheckStop() const {
  if (StopRequested()) throw EL_Exception_Stopped();
}

// The first-bar entry grows for the given stream alone (stream 1 is entry 0), while m_skippedBars
// is one count shared by the streams.
void EL_ExecutionContext::CountSkippedBar(EL_RunState& state, int stream) {
  ++m_skippedBars;
  ++m_streamFirstBars[Slot(stream)];
  state.NotifyError();
}

void EL_ExecutionContext::RunBar(EL_RunState& state) {
  RunBarWith(state, [this](EL_RunState& s) { ExecuteProgram(s); });
}

void EL_ExecutionContext::RunBar(EL_RunState& state, const std::function<void(EL_RunState&)>& run) {
  RunBarWith(state, run);
}

// The script exceptions named here are siblings under EL_Exception, so the order of their handlers
// does not matter. The first two count the bar as skipped, the next three as ignored, and
// m_evaluatedBars grows only when run returns. Out-of-history, not-implemented and stop exceptions
// have no handler and end the run.
template <class Run>
void EL_ExecutionContext::RunBarWith(EL_RunState& state, const Run& run) {
  try {
    run(state);
    ++m_evaluatedBars;
  } catch (const EL_Exception_OutOfChart&) {
    CountSkippedBar(state, 1);
  } catch (const EL_Exception_OutOfFunction&) {
    CountSkippedBar(state, 1);
  } catch (const EL_Exception_BeyondTheChart&) {
    ++m_ignoredBars;
  } catch (const EL_Exception_OutOfIndicator&) {
    ++m_ignoredBars;
  } catch (const EL_Exception_NotInHistoryYet&) {
    ++m_ignoredBars;
  } catch (const EL_Exception_ExecutionError& e) {
    ReportError(e.Message());
    throw;
  } catch (const std::bad_alloc&) {
    // A script that asks for more memory than there is ends its own run.
    const EL_Exception_ExecutionError error("Out Of Memory");
    ReportError(error.Message());
    throw error;
  }
}

void EL_ExecutionContext::ReportError(const std::string& message) {
  if (m_errorSink) m_errorSink(m_currentBar, message);
  else platform::ui::ShowNotice("Script Execution Error", message, platform::ui::NoticeKind::Error);
}

void EL_ExecutionContext::FullRun(EL_RunState& given) {
  EL_RunState local = given;
  BeginRun(local);
  Reset(local);
  // A run that throws leaves this false, and IncrementalRun then does nothing until a later full
  // run returns.
  m_fullRunDone = false;
  const int count = local.BarCount();
  for (m_currentBar = 0; !StopRequested() && m_currentBar < count; ++m_currentBar) {
    given.NotifyNewBar();
    SyncStreams(given);
    // The last bar may still change, so it gets neither OnBarPrices nor OnBarClose here;
    // IncrementalRun sends them later.
    const bool complete = !local.IsLastBar();
    OnBarOpen(local, complete);
    if (complete) OnBarPrices(local, true);
    RunBar(local);
    if (complete) OnBarClose(local);
    // Shown while a run goes on: every 64 bars is often enough, and a
    // division less per bar is felt by the short scripts. The last bar's
    // share stays when the run ends.
    if ((m_currentBar & 63) == 0 || m_currentBar + 1 == count) m_progress = m_currentBar * 100.0 / count;
  }
  // The loop ends one past the last bar it ran. Stepping back gives 199 after 200 bars, and -1 for
  // an empty chart, which IncrementalRun turns away.
  --m_currentBar;
  m_fullRunDone = true;
  EndFullRun(local);
  EndRun(local);
}

void EL_ExecutionContext::IncrementalRun(EL_RunState& given) {
  // Before a full run there is no bar to continue from (and a strategy no
  // book yet): nothing to do.
  if (!m_fullRunDone || m_currentBar < 0) return;
  EL_RunState local = given;
  BeginRun(local);
  SetLiveMode(local);
  if (m_currentBar + 1 < local.BarCount()) {
    // The bar that used to be last is run once more before it is closed. From bar 99 with 102 bars
    // now, 99 and 100 are run and closed here, while 101 is opened here and run after the branch.
    while (m_currentBar + 1 < local.BarCount()) {
      CheckStop();
      SyncStreams(given);
      RunBar(local);
      OnBarClose(local);
      ++m_currentBar;
      OnBarOpen(local, false);
    }
  } else {
    OnBarPrices(local, false);
  }
  SyncStreams(given);
  RunBar(local);
  EndRun(local);
}

EL_RunOutcome EL_ExecutionContext::GuardedFullRun(EL_RunState& state) { return Guarded(state, true); }
EL_RunOutcome EL_ExecutionContext::GuardedIncrementalRun(EL_RunState& state) { return Guarded(state, false); }

EL_RunOutcome EL_ExecutionContext::Guarded(EL_RunState& state, bool full) {
  EL_RunOutcome outcome;
  try {
    if (full) FullRun(state);
    else IncrementalRun(state);
    if (StopRequested()) {
      outcome.kind = EL_RunOutcome::Stopped;
      // FullRun has stepped back to the last bar it ran, so the bar it stopped before is one
      // higher: 42 when bar 41 was the last to run.
      outcome.bar = m_currentBar + 1;
    }
    return outcome;
  } catch (const EL_Exception_Stopped&) {
    outcome.kind = EL_RunOutcome::Stopped;
  } catch (const EL_Exception& e) {
    outcome.kind = EL_RunOutcome::Failed;
    outcome.errorKind = EL_ExceptionKindName(e);
    if (const auto* error = dynamic_cast<const EL_Exception_ExecutionError*>(&e)) outcome.text = error->Message();
  }
  // The exception kept the run from reaching EndRun, so the flag is cleared here; otherwise
  // IsRunning would stay true.
  m_running = false;
  outcome.bar = m_currentBar;
  return outcome;
}

// No kind in el_exceptions.h derives from another, so the tests can stand in any order. A kind
// missing from this list is reported as plain EL_Exception.
std::string EL_ExceptionKindName(const EL_Exception& e) {
  if (dynamic_cast<const EL_Exception_ExecutionError*>(&e)) return "EL_Exception_ExecutionError";
  if (dynamic_cast<const EL_Exception_OutOfHistory*>(&e)) return "EL_Exception_OutOfHistory";
  if (dynamic_cast<const EL_Exception_NotImplemented*>(&e)) return "EL_Exception_NotImplemented";
  if (dynamic_cast<const EL_Exception_OutOfChart*>(&e)) return "EL_Exception_OutOfChart";
  if (dynamic_cast<const EL_Exception_BeyondTheChart*>(&e)) return "EL_Exception_BeyondTheChart";
  if (dynamic_cast<const EL_Exception_OutOfIndicator*>(&e)) return "EL_Exception_OutOfIndicator";
  if (dynamic_cast<const EL_Exception_NotInHistoryYet*>(&e)) return "EL_Exception_NotInHistoryYet";
  if (dynamic_cast<const EL_Exception_OutOfFunction*>(&e)) return "EL_Exception_OutOfFunction";
  if (dynamic_cast<const EL_Exception_Stopped*>(&e)) return "EL_Exception_Stopped";
  return "EL_Exception";
}

}  // namespace script
