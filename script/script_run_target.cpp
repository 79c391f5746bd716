#include "script/script_run_target.h"

#include "foundation/localized_text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/gui_calls.h"
#include "resources/string_ids.h"
#include "script/builtins_text.h"

namespace script {

RecalcAllWorker::~RecalcAllWorker() { Stop(); }

void RecalcAllWorker::Run() { m_host.RunFull(m_state); }

void RecalcAllWorker::OnExit() { m_host.OnFullRunEnded(); }

ScriptRunTarget::ScriptRunTarget() : m_worker(*this) {}

ScriptRunTarget::~ScriptRunTarget() { StopWorker(); }

void ScriptRunTarget::StopWorker() {
  if (m_worker.HasThread()) StopRun();
}

void ScriptRunTarget::StartRecalc(EL_RunState& state) {
  if (m_worker.IsRunning()) return;
  m_stopRequested = false;
  m_worker.SetState(state);
  m_worker.StartOnce(0);
}

void ScriptRunTarget::RunFull(EL_RunState& state) { RunBody(state, true); }

void ScriptRunTarget::RunIncremental(EL_RunState& state) { RunBody(state, false); }

void ScriptRunTarget::RunBody(EL_RunState& state, bool full) {
  if (m_failed) return;
  bool failed = false;
  {
    std::lock_guard run(m_runLock);
    m_runShift = PrepareRun(state);
    try {
      if (full) PerformFullRun(state);
      else PerformIncrementalRun(state);
    } catch (const EL_Exception_Stopped&) {
      // Stopped on request: not a failure.
    } catch (...) {
      failed = true;
    }
    // Files a script opened and never printed to end with the run.
    EL_ScriptFiles::CloseRun(state.m_context);
  }
  // The box waits for the user: never while holding the run lock. (A GUI
  // thread stopping the worker serves the box while it waits.)
  if (failed) ReportFailure();
}

void ScriptRunTarget::ReportFailure() {
  m_failed = true;
  platform::ui::ShowNotice(HostName(), RuResString(IDS_SCRIPT_RUN_FAILED).GetText(),
                           platform::ui::NoticeKind::Error);
}

void ScriptRunTarget::UnderRunLock(const std::function<void()>& read) {
  std::unique_lock lock(m_runLock, std::defer_lock);
  // A run holding the lock may wait for a box on the GUI thread.
  platform::ui::WaitServingGuiCalls([&] { return lock.try_lock(); });
  read();
}

void ScriptRunTarget::StopRun() {
  if (!m_worker.HasThread()) return;
  if (m_worker.IsRunning()) {
    m_stopRequested = true;
    // A run clears its context's stop flag as it begins, so a request made
    // before the worker got that far would be lost and the join below would
    // wait for an endless script for good: the request is made again until
    // the step has ended.
    platform::ui::WaitServingGuiCalls([this] {
      if (!m_worker.IsRunning()) return true;
      RequestStop();
      return false;
    });
  }
  m_worker.Join();
}

}  // namespace script
