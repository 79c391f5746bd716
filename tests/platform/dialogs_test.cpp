#include "platform/ui/dialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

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

// A file dialog asked without a start folder opens in the program folder,
// not in whatever folder the process was started from; one that names its
// folder keeps it.
TEST(Dialogs, AFileDialogWithoutAStartFolderStartsInTheProgramFolder) {
  testsupport::ScopedHome home;
  auto scripted = std::make_shared<ui::ScriptedDialogs>();
  auto previous = ui::SetDialogHandler(scripted);
  ui::FileDialogRequest open;
  open.filter = "Screens (*.scr)|*.scr||";
  ui::FileDialogRequest save = open;
  save.save = true;
  save.initialDir = "/srv/screens/";
  EXPECT_FALSE(ui::AskFileName(open).has_value());
  EXPECT_FALSE(ui::AskFileName(save).has_value());
  ui::SetDialogHandler(previous);
  const auto files = scripted->FileRecords();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(std::filesystem::path(files[0].request.initialDir), home.path());
  EXPECT_EQ(files[0].request.filter, open.filter);
  EXPECT_EQ(files[1].request.initialDir, "/srv/screens/");
}

// A posted notice never holds its caller: while the first box stays open
// the caller goes on and posts more. Those of its caption are shown after
// it, in order; one of another caption waits for nothing.
TEST(Dialogs, PostedNoticesDoNotHoldTheirCaller) {
  auto held = std::make_shared<ui::ScriptedDialogs>();
  held->HoldNotices();
  auto previous = ui::SetDialogHandler(held);
  ui::PostNotice("A", "first", ui::NoticeKind::Error);
  ui::PostNotice("A", "third");
  ui::PostNotice("B", "second");
  // The first boxes of both captions are up and stay up.
  for (int i = 0; i < 500 && held->Records().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto records = held->Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(std::set<std::string>({records[0].text, records[1].text}), (std::set<std::string>{"first", "second"}));
  EXPECT_FALSE(ui::WaitForPostedNotices(50));
  held->CloseNotices();
  EXPECT_TRUE(ui::WaitForPostedNotices(5000));
  records = held->Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2].text, "third");
  EXPECT_EQ(records[2].caption, "A");
  for (const auto& r : records) {
    EXPECT_EQ(r.kind, r.text == "first" ? ui::NoticeKind::Error : ui::NoticeKind::Information);
  }
  ui::SetDialogHandler(previous);
}
