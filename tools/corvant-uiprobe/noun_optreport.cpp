// corvant-uiprobe optreport: a strategy of the scripts folder on a headless
// chart, optimised over a bars file as the chart runs it: the chart window
// prints the optimiser's messages, the priority dialog gets the steps first
// (or --priority), then the report opens when the optimisation ended with
// every pass; last the inputs' texts.
#include <QApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <cstdio>
#include <memory>

#include "platform/qt/qt_message_loop.h"
#include "platform/text/text.h"
#include "platform/ui/program_messages.h"
#include "platform/ui/window_messages.h"
#include "script/el_script.h"
#include "strategy/script_host_ui.h"
#include "strategy/stand_in_script_chart.h"
#include "strategy/trading_strategy.h"
#include "strategy/ui/dlg_strategy_opt_priority.h"
#include "strategy/ui/dlg_strategy_optimization_report.h"
#include "tools/corvant-probe/bars_file.h"
#include "tools/corvant-uiprobe/uiprobe.h"

namespace {

namespace ui = platform::ui;

// Runs a strategy's optimisation on a headless chart, from reading the bars to printing the final
// inputs. OptReport() installs OptimisationDialogs as the script host's user interface, gives the
// chart a window whose callback prints messages, and starts the strategy. The optimiser's
// questions and its report then come back through that interface, where the session's steps answer
// them. This loop keeps events flowing until the condition holds or the time is up, since messages
// and dialogs need a live event loop.
void RunEventsUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
  // One more pass delivers what was posted just as the condition came true.
  QApplication::processEvents();
}

// The dialogs of the optimisation, driven by the session's steps.
class OptimisationDialogs : public ScriptHostUi {
 public:
  OptimisationDialogs(uiprobe::Session& session, int priority) : m_session(session), m_priority(priority) {}
  int ChooseOptimisationPriority(int initial) override {
    Dlg_StrategyOptPriority dialog(initial);
    // A negative priority leaves the dialog's initial choice alone. OptReport() refuses values
    // above 2, which keeps the index inside ids.
    if (m_priority >= 0) {
      const char* ids[3] = {"1233", "1234", "1235"};
      if (auto* button = dialog.findChild<QRadioButton*>(ids[m_priority])) button->setChecked(true);
    }
    // Runs after the preset, so the steps can still change the choice.
    m_session.RunStepsOn(&dialog);
    // A dialog left open is accepted, so the optimisation goes on with the button that is checked.
    if (dialog.isVisible()) dialog.accept();
    std::printf("priority %d\n", dialog.Choice());
    return dialog.Choice();
  }
  void ShowOptimizationReport(const std::string& strategy, const OptimizationGrid& grid) override {
    Dlg_Strategy_OptimizationReport dialog(strategy, grid);
    std::printf("report %s\n", strategy.c_str());
    m_session.RunStepsOn(&dialog);
    // If the steps closed the report, there is no open window left to conclude on.
    if (!dialog.isVisible()) return;
    m_session.Conclude(&dialog);
    dialog.reject();
  }

 private:
  uiprobe::Session& m_session;
  int m_priority;
};

int OptReport(uiprobe::Session& session) {
  const auto& args = session.args();
  const auto positional = uiprobe::Positional(args, {"--bars", "--input", "--priority"});
  if (positional.size() != 1) return uiprobe::UsageError("optreport", "wants the strategy's NAME");
  std::vector<Gpp_Bar> bars;
  std::string error;
  if (!probe::ReadBarsFile(uiprobe::Option(args, "--bars"), bars, error)) return uiprobe::UsageError("optreport", error);
  const int priority = static_cast<int>(uiprobe::IntOption(args, "--priority", -1));
  if (priority > 2) return uiprobe::UsageError("optreport", "--priority wants 0, 1 or 2");

  OptimisationDialogs dialogs(session, priority);
  // Kept to be put back at the end, because dialogs is a local of this function.
  ScriptHostUi* previousUi = Gpp_SetScriptHostUi(&dialogs);
  int status = 0;
  {
    // This inner block destroys the chart, and the strategy it has taken over, while dialogs is
    // still installed.
    Gpp_StandInScriptChart chart(bars, Gpp_SmallestBarStep(bars));
    TradingStrategy* strategy = nullptr;
    bool ended = false;
    const ui::WindowHandle window =
        ui::CreateWindowHandle(platform::qt::QtMessageLoop::Gui(), [&](ui::UINT message, ui::WPARAM w, ui::LPARAM) {
          // Printed as an offset, so WM_USER + 223 shows as 223.
          std::printf("message %u w=%d\n", message - ui::WM_USER, static_cast<int>(w));
          if (message == ui::msg::kOptimisationEnded) {
            ended = true;
            // The report opens from inside the callback, and only for a nonzero w; strategy is
            // null until the chart has it.
            if (w && strategy) strategy->showOptimizationReport();
          }
          return ui::LRESULT{0};
        });
    chart.host().windowHandle = window;
    auto placed = std::make_unique<TradingStrategy>(positional[0], &chart.graph());
    if (!placed->LoadSignals()) {
      status = uiprobe::UsageError("optreport", "no strategy " + positional[0] + " in the scripts folder");
    } else {
      // The signals' input texts as the Inputs page sets them.
      for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "--input") continue;
        const std::string& pair = args[i + 1];
        const auto dot = pair.find('.'), eq = pair.find('=');
        StrategySignal* signal = nullptr;
        // In "SIG.LEN=10" the dot is at 3 and the equals sign at 7, which gives signal SIG, input
        // LEN and text 10. "A=1.5" is refused, as its only dot comes after the equals sign.
        if (dot != std::string::npos && eq != std::string::npos && dot < eq)
          signal = placed->FindSignal(platform::text::UpperCase(pair.substr(0, dot)));
        if (!signal) {
          status = uiprobe::UsageError("optreport", "--input " + pair + " names no signal");
          break;
        }
        // Names are upper-cased for the lookup, but the text is stored as typed.
        signal->InputTexts()[platform::text::UpperCase(pair.substr(dot + 1, eq - dot - 1))] = pair.substr(eq + 1);
      }
    }
    if (status == 0) {
      // Taken before the move below empties placed; the callback and the waits use this pointer
      // while the chart holds the strategy.
      strategy = placed.get();
      chart.graph().setStrategy(std::move(placed));
      strategy->Run(chart.runState());
      // Ends on the end message, or when the strategy is idle without a grid and so has nothing to
      // optimise; 120 seconds is the limit.
      RunEventsUntil([&] { return ended || (strategy->isIdle() && !strategy->optimizationGrid()); }, 120000);
      strategy->waitForOptimization();
      strategy->WaitForRun();
      // The condition stays false, so this runs events for the full 50 ms and lets messages sent
      // late still reach the window.
      RunEventsUntil([&] { return false; }, 50);
      for (const auto& signal : strategy->Signals())
        for (const auto& [name, text] : signal->InputTexts())
          std::printf("input %s.%s=%s\n", signal->Name().c_str(), name.c_str(), text.c_str());
    }
    // The callback refers to ended and strategy, so the window must go before the block ends.
    ui::DestroyWindowHandle(window);
  }
  Gpp_SetScriptHostUi(previousUi);
  // A usage error wins; otherwise 2 tells that the session failed.
  return status ? status : (session.Failed() ? 2 : 0);
}

}  // namespace

UIPROBE_NOUN("optreport",
             "optreport NAME --bars FILE.csv [--input SIGNAL.NAME=TEXT]... [--priority 0|1|2]: strategy NAME of the "
             "scripts folder optimised on a headless chart; prints message 222|223|224 w=N as the chart window gets "
             "them, priority N, report NAME (the steps go to the priority dialog, then to the report; --dump: "
             "the report's controls and row 415: CELL|... per row; --png, --pixel: its picture), then input "
             "SIGNAL.NAME=TEXT",
             OptReport);
