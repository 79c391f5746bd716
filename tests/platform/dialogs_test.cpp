#include "platform/ui/dialogs.h"

#include <gtest/gtest.h>

#include <thread>

namespace ui = platform::ui;

TEST(Dialogs, ScriptedAnswersInOrderThenDefaultAndRecordsWhatWasAsked) {
  auto scripted = std::make_shared<ui::ScriptedDialogs>(ui::FaultAnswer::Cancel);
  auto previous = ui::SetDialogHandler(scripted);
  scripted->QueueAnswers({ui::FaultAnswer::Retry, ui::FaultAnswer::Retry});

  EXPECT_EQ(ui::AskFault("Worker Error", "a"), ui::FaultAnswer::Retry);
  EXPECT_EQ(ui::AskFault("Worker Error", "b"), ui::FaultAnswer::Retry);
  EXPECT_EQ(ui::AskFault("Worker Error", "c"), ui::FaultAnswer::Cancel);
  ui::ShowNotice("Corvant Pro", "hello", ui::NoticeKind::Warning);

  const auto records = scripted->Records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_TRUE(records[0].fault);
  EXPECT_EQ(records[2].text, "c");
  EXPECT_EQ(records[2].answer, ui::FaultAnswer::Cancel);
  EXPECT_FALSE(records[3].fault);
  EXPECT_EQ(records[3].kind, ui::NoticeKind::Warning);
  EXPECT_EQ(scripted->FaultCount(), 3u);

  EXPECT_EQ(ui::SetDialogHandler(previous), scripted);
}

TEST(Dialogs, WorkersCanWaitForAnswersFromOtherThreads) {
  auto scripted = std::make_shared<ui::ScriptedDialogs>(ui::FaultAnswer::Retry);
  auto previous = ui::SetDialogHandler(scripted);
  std::thread worker([] {
    for (int i = 0; i < 3; ++i) ui::AskFault("Worker Error", "step");
  });
  EXPECT_TRUE(scripted->WaitForFaults(3, 5000));
  worker.join();
  ui::SetDialogHandler(previous);
}
