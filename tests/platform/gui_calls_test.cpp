/*
 * Checks how work from other threads reaches the GUI thread, then file filters and dialogs. A
 * worker calling CallOnGuiThread posts to the loop and blocks until the GUI thread serves the call
 * from a wait, or until shutdown refuses it. The loop, the shutdown state and the dialog handler
 * are shared by the whole process, so tests that change them put them back.
 */
#include "platform/ui/gui_calls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/ui/dialogs.h"
#include "platform/ui/file_filter.h"

namespace ui = platform::ui;

namespace {

// The test's own thread plays the GUI thread; posts are only counted, so a
// call runs only when the "GUI thread" serves it from one of its waits.
class FakeGuiLoop : public ui::MessageLoop {
 public:
  bool InLoopThread() const override { return std::this_thread::get_id() == m_gui; }
  // Reports success but drops the function, so a call that runs in a worker test must have been
  // served by a wait and not by the post.
  bool Post(std::function<void()>) override {
    ++posts;
    return true;
  }
  std::atomic<int> posts{0};

 private:
  // Taken when the object is built, so the loop has to be created on the thread that is to count
  // as the GUI thread.
  std::thread::id m_gui = std::this_thread::get_id();
};

class GuiCalls : public ::testing::Test {
 protected:
  void SetUp() override { ui::SetGuiLoop(loop); }
  // Without the reset, a shutdown begun in one test would have later tests' calls refused.
  void TearDown() override {
    ui::SetGuiLoop(nullptr);
    ui::ResetShutdown();
  }
  std::shared_ptr<FakeGuiLoop> loop = std::make_shared<FakeGuiLoop>();
};

}  // namespace

TEST_F(GuiCalls, RunAtOnceOnTheGuiThreadAndWithoutAGui) {
  int runs = 0;
  EXPECT_TRUE(ui::CallOnGuiThread([&] { ++runs; }));
  ui::SetGuiLoop(nullptr);
  EXPECT_TRUE(ui::CallOnGuiThread([&] { ++runs; }));
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(loop->posts, 0);
}

TEST_F(GuiCalls, AGuiWaitServesAWorkersCallOnTheGuiThread) {
  std::atomic<bool> ranOnGui{false};
  // The async policy forces a real second thread; a deferred task would run inside get() on this
  // thread and never cross over.
  auto worker = std::async(std::launch::async, [&] {
    return ui::CallOnGuiThread([&] { ranOnGui = loop->InLoopThread(); });
  });
  // The zero-length wait only polls, leaving this thread free to serve. Calling get() first would
  // deadlock, with the worker waiting for this thread and this thread for the worker.
  ui::WaitServingGuiCalls([&] { return worker.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  EXPECT_TRUE(worker.get());
  EXPECT_TRUE(ranOnGui);
  EXPECT_EQ(loop->posts, 1);
}

TEST_F(GuiCalls, ShutdownReleasesAWaitingCallerUnrunAndRefusesLaterOnes) {
  std::atomic<bool> ran{false};
  auto worker = std::async(std::launch::async, [&] { return ui::CallOnGuiThread([&] { ran = true; }); });
  while (loop->posts == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The loop above waited for the post, so shutdown meets a caller already under way rather than
  // one that has yet to call.
  ui::BeginShutdown();
  ASSERT_EQ(worker.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_FALSE(worker.get());
  EXPECT_EQ(ui::ServeGuiCalls(), 0u);  // it was withdrawn, nothing is left to serve
  // Nobody serves calls here, so this returns only because the call is refused outright.
  auto later = std::async(std::launch::async, [&] { return ui::CallOnGuiThread([&] { ran = true; }); });
  EXPECT_FALSE(later.get());
  EXPECT_FALSE(ran);
}

TEST_F(GuiCalls, CallsFromSeveralWorkersAreAllServed) {
  std::atomic<int> runs{0};
  std::vector<std::future<bool>> workers;
  for (int i = 0; i < 8; ++i)
    workers.push_back(std::async(std::launch::async, [&] {
      bool all = true;
      // The call stands left of && so that it still runs after an earlier failure; 8 workers times
      // 20 calls make the 160 expected.
      for (int j = 0; j < 20; ++j) all = ui::CallOnGuiThread([&] { ++runs; }) && all;
      return all;
    }));
  ui::WaitServingGuiCalls([&] {
    for (auto& w : workers)
      if (w.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    return true;
  });
  for (auto& w : workers) EXPECT_TRUE(w.get());
  EXPECT_EQ(runs, 160);
}

TEST(FileFilter, TheCallersFiltersBecomeNameFilters) {
  struct Case {
    const char* filter;
    // A filter is label and pattern pairs split by |. The patterns, joined by spaces, are added in
    // brackets unless the label already ends with them. "*.*" turns into "*", so "All files (*.*)"
    // gains " (*)", and a label without a pattern gets "(*)" too.
    std::vector<std::string> expected;
  } cases[] = {
      {"Screens (*.scr)|*.scr||", {"Screens (*.scr)"}},
      {"Text (*.txt)|*.txt|All files (*.*)|*.*||", {"Text (*.txt)", "All files (*.*) (*)"}},
      {"Pictures|*.png;*.gif||", {"Pictures (*.png *.gif)"}},
      {"Scripts (*.a;*.b)|*.a;*.b||", {"Scripts (*.a;*.b) (*.a *.b)"}},
      {"Just a name", {"Just a name (*)"}},
      {"", {}},
      {"||", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ui::NameFilters(ui::ParseFileFilter(c.filter)), c.expected) << c.filter;
}

TEST(Dialogs, QuestionsAndFileDialogsRefuseWithoutAnAnswer) {
  ui::HeadlessDialogs headless;
  // With nobody to ask, the answer is the one that declines: No, Cancel, or no file name.
  EXPECT_EQ(headless.AskQuestion("c", "t", ui::QuestionButtons::YesNo, ui::BoxIcon::Question), ui::BoxAnswer::No);
  EXPECT_EQ(headless.AskQuestion("c", "t", ui::QuestionButtons::OkCancel, ui::BoxIcon::Warning),
            ui::BoxAnswer::Cancel);
  EXPECT_FALSE(headless.AskFileName({}).has_value());

  auto scripted = std::make_shared<ui::ScriptedDialogs>();
  auto previous = ui::SetDialogHandler(scripted);
  // One answer is queued for two questions, so the second finds the queue empty and falls back to
  // No; the file answers below run out the same way.
  scripted->QueueQuestionAnswers({ui::BoxAnswer::Yes});
  scripted->QueueFileAnswers({std::string("/tmp/a.scr")});
  EXPECT_EQ(ui::AskQuestion("Corvant Pro", "Save?", ui::QuestionButtons::YesNo), ui::BoxAnswer::Yes);
  EXPECT_EQ(ui::AskQuestion("Corvant Pro", "Again?", ui::QuestionButtons::YesNo), ui::BoxAnswer::No);
  ui::FileDialogRequest save;
  save.save = true;
  save.filter = "Screens (*.scr)|*.scr||";
  EXPECT_EQ(ui::AskFileName(save), std::optional<std::string>("/tmp/a.scr"));
  EXPECT_FALSE(ui::AskFileName(save).has_value());
  const auto records = scripted->Records();
  // Questions and file requests are recorded in separate lists, so the two file dialogs do not add
  // to this count.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(records[0].question);
  EXPECT_EQ(records[1].questionAnswer, ui::BoxAnswer::No);
  ASSERT_EQ(scripted->FileRecords().size(), 2u);
  EXPECT_EQ(scripted->FileRecords()[0].request.filter, "Screens (*.scr)|*.scr||");
  ui::SetDialogHandler(previous);
}
