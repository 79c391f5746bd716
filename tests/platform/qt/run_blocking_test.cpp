#include "platform/qt/run_blocking.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/qt/gui_thread.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/window_messages.h"

using namespace std::chrono_literals;

TEST(RunBlocking, TheWorkRunsOffTheGuiThreadWhileTimersKeepFiring) {
  QWidget window;
  window.show();
  std::atomic<int> ticks{0};
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(10);
  std::thread::id workThread;
  // The work lasts until the GUI thread's timer has fired five times: it
  // can only end if the GUI thread goes on while the call waits for it.
  bool ticked = false;
  platform::qt::RunBlocking(
      [&] {
        workThread = std::this_thread::get_id();
        const auto giveUp = std::chrono::steady_clock::now() + 60s;
        while (ticks < 5 && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
        ticked = ticks >= 5;
      },
      &window);
  EXPECT_NE(workThread, std::this_thread::get_id());
  EXPECT_TRUE(ticked);
}

TEST(RunBlocking, TheWorksExceptionComesOutOfTheCall) {
  EXPECT_THROW(platform::qt::RunBlocking([] { throw std::runtime_error("lost"); }), std::runtime_error);
}

// The box machinery of the terminal (boxes on the GUI thread) with the
// scripted answers of the test: a worker's box during the wait is answered.
class GuiThreadBoxes : public platform::ui::DialogHandler {
 public:
  explicit GuiThreadBoxes(std::shared_ptr<platform::ui::ScriptedDialogs> answers) : answers_(std::move(answers)) {}
  platform::ui::FaultAnswer AskFault(const std::string& caption, const std::string& text) override {
    auto answer = platform::ui::FaultAnswer::Cancel;
    if (platform::ui::ShutdownBegun()) return answer;
    platform::qt::OnGuiThread([&] { answer = answers_->AskFault(caption, text); });
    return answer;
  }
  void ShowNotice(const std::string&, const std::string&, platform::ui::NoticeKind) override {}

 private:
  std::shared_ptr<platform::ui::ScriptedDialogs> answers_;
};

TEST(RunBlocking, AWorkersBoxDuringTheWaitIsAnsweredOnTheGuiThread) {
  auto answers = std::make_shared<platform::ui::ScriptedDialogs>();
  answers->QueueAnswers({platform::ui::FaultAnswer::Retry});
  auto previous = platform::ui::SetDialogHandler(std::make_shared<GuiThreadBoxes>(answers));
  platform::ui::FaultAnswer got = platform::ui::FaultAnswer::Cancel;
  platform::qt::RunBlocking([&] { got = platform::ui::AskFault("Worker Error", "during the wait"); });
  EXPECT_EQ(got, platform::ui::FaultAnswer::Retry);
  EXPECT_EQ(answers->FaultCount(), 1u);

  // Once the program shuts down the box is not asked: Cancel.
  platform::ui::BeginShutdown();
  platform::qt::RunBlocking([&] { got = platform::ui::AskFault("Worker Error", "at shut-down"); });
  platform::ui::ResetShutdown();
  EXPECT_EQ(got, platform::ui::FaultAnswer::Cancel);
  EXPECT_EQ(answers->FaultCount(), 1u);
  platform::ui::SetDialogHandler(previous);
}
