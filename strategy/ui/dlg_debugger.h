#pragma once
// Dlg_Debugger: runs a chart script (an indicator's or a strategy's) step by
// step on its host's worker. The worker stops before each statement and
// waits on a semaphore that the step buttons release; everything the dialog
// shows is copied on the worker and handed to the dialog through a locked
// queue that a queued call empties, so the worker never waits for the
// interface thread and stopping can join it there. Watch expressions are evaluated on a copy of the stopped
// state without the hook.
#include <QDialog>
#include <QTimer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "script/el_node.h"
#include "script/el_run_state.h"
#include "script/script_run_target.h"
#include "strategy/debug_snapshot.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace debugger_id {
inline constexpr int kStepOver = 1259;
inline constexpr int kStepInto = 1260;
inline constexpr int kStepOut = 1261;
inline constexpr int kStack = 1262;
inline constexpr int kCurrentBar = 1263;
inline constexpr int kMaxBarsBack = 1264;
inline constexpr int kLocals = 1265;
inline constexpr int kArguments = 1266;
inline constexpr int kCode = 1267;
inline constexpr int kExpression = 1268;
inline constexpr int kResult = 1269;
inline constexpr int kEvaluate = 1270;
inline constexpr int kOpen = 1271;
inline constexpr int kClose = 1272;
inline constexpr int kHigh = 1006;
inline constexpr int kLow = 1273;
inline constexpr int kVolume = 1071;
inline constexpr int kTime = 1041;
}  // namespace debugger_id

class Dlg_Debugger : public QDialog, public script::EL_DebugHook {
  Q_OBJECT
 public:
  enum class Phase { NotStarted, Running, Stopped, Ended };

  // The run state is copied; the copy gets this dialog as its hook.
  Dlg_Debugger(const script::EL_RunState& state, script::ScriptRunTarget& target, QWidget* parent = nullptr);
  ~Dlg_Debugger() override;

  // Starts the debugging run (showing the dialog does it too).
  void Start();
  Phase RunPhase() const;

  // The buttons.
  void StepOver();
  void StepInto();
  void StepOut();
  void Evaluate();
  // "Остановить отладку", Escape and closing: lets the run finish without
  // stops, stops it and closes once the worker has ended.
  void reject() override;

  QListWidget* Code() const { return m_code; }
  QListWidget* Stack() const { return m_stack; }
  QTreeWidget* Locals() const { return m_locals; }
  QTreeWidget* Arguments() const { return m_arguments; }
  QLineEdit* Field(int id) const;
  QLineEdit* Expression() const { return m_expression; }
  QLineEdit* Result() const { return m_result; }
  // Painted red (MAX BARS BACK) and blue (CURRENT BAR) now.
  bool ShortfallShown() const { return m_shortfallShown; }
  bool NewBarShown() const { return m_newBarShown; }

  // --- EL_DebugHook, on the worker ---
  bool OnNode(script::EL_RunState& state, const script::ELang_Node* node) override;
  void OnCall(script::EL_RunState& state, const std::string& function, bool entering) override;
  void OnReturn(script::EL_RunState& state, script::EL_Word* function) override;
  bool StepsOver() override { return m_stepOver.load() != 0; }
  void OnError() override;
  void OnNewBar() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Resumes a stopped worker once (a second press before it stops again does nothing).
  void Resume();
  // A call run on the interface thread later; dropped when the dialog is
  // gone. The calls wait in m_updates under m_updatesLock, and the queued
  // call that runs them carries nothing itself, so all a worker hands over
  // passes through that lock.
  template <typename F>
  void Post(F f);
  Q_INVOKABLE void ShowUpdates();
  static bool Set(std::atomic<int>& flag) {
    int zero = 0;
    return flag.compare_exchange_strong(zero, 1);
  }
  static bool Clear(std::atomic<int>& flag) {
    int one = 1;
    return flag.compare_exchange_strong(one, 0);
  }
  void ShowRows(QTreeWidget* list, const std::vector<debug_snapshot::Row>& rows, bool valuesOnly);
  void ShowFields(const debug_snapshot::BarFields& fields);
  void PaintFlags();
  void UpdateButtons();
  const script::EL_TreeDump* ListingOf(script::ELang_Script* script);

  script::EL_RunState m_runState;
  script::ScriptRunTarget& m_target;
  // The five flags: the hook does nothing; calls run without stops; the
  // end of the current body clears `suspended`; "MAX BARS BACK" red;
  // "CURRENT BAR" blue.
  std::atomic<int> m_suspended{0}, m_stepOver{0}, m_stepOut{0}, m_shortfall{0}, m_newBar{0};
  std::binary_semaphore m_resume{0};
  // The stopped worker's state (null while it runs) and whether it was
  // released already; under m_lock.
  std::mutex m_updatesLock;
  std::vector<std::function<void()>> m_updates;
  mutable std::mutex m_lock;
  script::EL_RunState* m_current = nullptr;
  bool m_released = false;
  std::atomic<bool> m_started{false};
  // Worker only: the listings made so far and the one shown.
  std::map<const script::ELang_Script*, std::unique_ptr<script::EL_TreeDump>> m_listings;
  const script::EL_TreeDump* m_shown = nullptr;

  QListWidget* m_code;
  QListWidget* m_stack;
  QTreeWidget* m_locals;
  QTreeWidget* m_arguments;
  QLineEdit* m_expression;
  QLineEdit* m_result;
  QPushButton* m_steps[3];
  std::map<int, QLineEdit*> m_fields;
  bool m_shortfallShown = false, m_newBarShown = false;
  // The step button whose keys wait on the code while a step runs (-1: none).
  int m_keysOnStep = -1;
  // Stopping: the thread that waits for the worker, and the timer that
  // closes the dialog once it has.
  std::thread m_stopper;
  std::atomic<bool> m_stopped{false};
  QTimer m_closer;
  QTimer m_phasePoll;
  bool m_closing = false;
};
