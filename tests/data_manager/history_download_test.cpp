// History downloads: which archives the planner starts for a store's gaps,
// downloads saved, imported and reported to the window in order with the
// download log's lines, the two slots per chart, missing archives, wrong
// answers and retries, broken files never kept, and a cancelled gate.
#include <thread>

#include "tests/data_manager/history_fixture.h"
#include "tests/data_manager/road_fixture.h"
#include "tests/support/canned_http_server.h"

using namespace historytest;
using namespace std::chrono_literals;

namespace {

// The two slots are taken on the test's own thread and held throughout, so whatever another thread
// gets from acquire() depends only on release() or cancel(). In got, 0 means the thread is still
// blocked, 1 that it was given a slot and 2 that it was refused.
TEST(HistoryDownloadGate, TwoSlotsAndACancelThatReleasesEveryWaiter) {
  HistoryDownloadGate gate;
  ASSERT_TRUE(gate.acquire());
  ASSERT_TRUE(gate.acquire());
  std::atomic<int> got{0};
  std::thread third([&] { got = gate.acquire() ? 1 : 2; });
  // A gate that works cannot fail here however slow the machine is. The pause only gives a wrongly
  // granted third slot time to show.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(got.load(), 0) << "no third slot";
  gate.release();
  third.join();
  EXPECT_EQ(got.load(), 1);

  // The third thread never gave back the slot it took, so the gate is full again. Whether cancel()
  // comes before or after this thread starts to wait, the answer is 2, so no pause is needed.
  std::thread waiting([&] { got = gate.acquire() ? 1 : 2; });
  gate.cancel();
  waiting.join();
  EXPECT_EQ(got.load(), 2) << "a cancelled gate gives no slot";
  EXPECT_FALSE(gate.acquire());
  gate.addCompleted();
  EXPECT_EQ(gate.completed(), 1);
}

TEST_F(HistoryDownloads, EachGapGetsTheArchivesThatCoverIt) {
  const struct {
    const char* what;
    int period;
    // Each pair is [from, to) and a to of 0 leaves the gap open. The case of 5 minute bars ends
    // exactly on 1 January 2008, so the first part of 2008 must not be asked for.
    std::vector<std::pair<std::int32_t, std::int32_t>> gaps;
    std::int32_t serverNow;
    // Listed in sorted order, because the tasks run side by side and the names asked are sorted
    // before they are compared.
    std::vector<std::string> files;
  } cases[] = {
      {"a closed gap",
       60,
       {{Time(2008, 2, 10), Time(2008, 5, 20)}},
       Time(2008, 8, 1),
       {"2008_1-EURUSD-1H.txt.zip", "2008_2-EURUSD-1H.txt.zip"}},
      {"an open gap stops before the part that is still growing",
       1440,
       {{Time(2006, 3, 1), 0}},
       Time(2008, 5, 1),
       {"2006_1-EURUSD-1D.txt.zip", "2007_1-EURUSD-1D.txt.zip"}},
      {"a gap that ends where a part begins",
       5,
       {{Time(2007, 11, 5), Time(2008, 1, 1)}},
       Time(2008, 8, 1),
       {"2007_4-EURUSD-5M.txt.zip"}},
      {"two gaps in one part: one task",
       60,
       {{Time(2008, 1, 5), Time(2008, 1, 9)}, {Time(2008, 2, 1), Time(2008, 2, 3)}},
       Time(2008, 8, 1),
       {"2008_1-EURUSD-1H.txt.zip"}},
      {"a gap in the current part", 1, {{Time(2008, 8, 1), 0}}, Time(2008, 8, 20), {}},
  };
  // Nothing is published here, so every request meets a missing archive. That is enough, as only
  // the names asked for matter.
  for (const auto& c : cases) {
    const std::size_t before = web.Requests().size();
    // The session is never connected, so the planner takes this time as the server's date and
    // leaves out the part that contains it. With May 2008 and daily bars, 2006 and 2007 are asked
    // for but 2008 is not.
    clock->SetWallTime(c.serverNow);
    const HandleArray events = PlanAndWait(*Gaps(c.period, c.gaps), c.period);
    EXPECT_EQ(events.size(), c.files.size()) << c.what;
    std::vector<std::string> asked = Asked();
    // The web server keeps the requests of the earlier cases too. Dropping the first `before`
    // names leaves those of this case.
    asked.erase(asked.begin(), asked.begin() + static_cast<std::ptrdiff_t>(before));
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, c.files) << c.what;
  }
  // Summed over the cases, 2 + 2 + 1 + 1 + 0 archives. A task whose archive is missing counts as
  // completed as well.
  EXPECT_EQ(gate->completed(), 6);
  EXPECT_EQ(HistoryDownloadTask::ActiveDownloads(), 0);
}

TEST_F(HistoryDownloads, AnInstrumentWithoutANamePlansNothing) {
  const auto store = Gaps(60, {{Time(2008, 2, 10), Time(2008, 5, 20)}});
  // The fixture registers instrument 1 alone, so 77 has no name from which a file name could be
  // built. The planner returns no events instead of starting a task that would fail.
  EXPECT_TRUE(HistoryDownloadPlanner::instance().plan(*store, 77, 60, view->handle(), gate, context).empty());
  EXPECT_TRUE(web.Requests().empty());
}

TEST_F(HistoryDownloads, AnArchiveIsSavedImportedAndReportedInOrder) {
  Publish("2008_1-EURUSD-1H.txt.zip", 2008, 1, 4);
  const auto size = std::filesystem::file_size(charts.path() / "2008_1-EURUSD-1H.txt.zip");
  PlanAndWait(*Gaps(60, {{Time(2008, 2, 10), Time(2008, 3, 20)}}));

  using namespace view_msg;
  // The address when it answered and when the reading ended, then the
  // bytes, the import and the end.
  EXPECT_EQ(MessageIds(), (std::vector<platform::ui::UINT>{kDownloadOpened, kDownloadEnded, kDownloadBytes,
                                                           kImportStarted, kImportEnded, kDownloadFinished}));
  const auto messages = view->Messages();
  // DownloadBytes gives the view's `rows` a meaning per message: the length of the address for
  // opened and ended, the byte count for kDownloadBytes, and -1 for the others.
  const int urlLength = static_cast<int>(Url("2008_1-EURUSD-1H.txt.zip").size());
  EXPECT_EQ(messages[0].rows, urlLength);
  EXPECT_EQ(messages[1].rows, urlLength);
  EXPECT_EQ(messages[1].wparam, size);
  EXPECT_EQ(messages[2].rows, static_cast<int>(size));
  EXPECT_EQ(messages[3].wparam, 1u) << "one download active while it imports";
  EXPECT_EQ(messages[5].wparam, 0u) << "none after it";

  const std::string local = History("2008_1-EURUSD-1H.txt.zip").string();
  const std::string url = Url("2008_1-EURUSD-1H.txt.zip");
  EXPECT_EQ(Log(), "\r\nAbout to download: " + url + "\r\n-Download start: " + url + "\r\n--Downloaded(Bytes): " +
                       std::to_string(size) + "\r\n--File downloaded OK: " + local + "\r\n--File saved OK: " + local);
  EXPECT_EQ(testsupport::ReadFile(local), testsupport::ReadFile(charts.path() / "2008_1-EURUSD-1H.txt.zip"));
  // The range asked for is the whole quarter although the gap was only 10 February to 20 March:
  // the archive is imported entire, not cut to the gap.
  const auto stored =
      repository.retrieve({1, 60, OleDateTime(2008, 1, 1, 0, 0, 0), OleDateTime(2008, 4, 1, 0, 0, 0), false}, true);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->isComplete());
  // Three months of 28 days with a bar every six hours: 3 * 28 * 4 = 336.
  EXPECT_EQ(stored->block(0)->size(), 3 * 28 * 4);
  EXPECT_TRUE(Boxes().empty());

  // The next chart finds the copy in HISTORY: no download, no byte count.
  LogFile::instance().Restart();
  // The planner works from the gaps it is handed, not from what the repository holds, so the same
  // gap starts a task again. The request count must stay where it is now.
  const auto requests = web.Requests().size();
  // A new view starts with no messages. The old one would still list the six of the first
  // download.
  view = std::make_unique<testsupport::RecordingView>(loop, DownloadBytes);
  PlanAndWait(*Gaps(60, {{Time(2008, 2, 10), Time(2008, 3, 20)}}));
  EXPECT_EQ(web.Requests().size(), requests);
  EXPECT_EQ(MessageIds(), (std::vector<platform::ui::UINT>{kImportStarted, kImportEnded, kDownloadFinished}));
  EXPECT_EQ(Log(), "\r\nAbout to download: " + url + "\r\n-File already downloaded: " + url);
}

TEST_F(HistoryDownloads, NeverMoreThanTwoDownloadsOfOneChartAtATime) {
  // Part n covers the months [3n - 2, 3n + 1): part 1 is 1 to 3 and part 4 is 10 to 12.
  for (int part = 1; part <= 4; ++part)
    Publish("2007_" + std::to_string(part) + "-EURUSD-1H.txt.zip", 2007, 3 * part - 2, 3 * part + 1);
  // The delay makes requests overlap. Without it quick replies could keep the peak below two, and
  // the exact check of MaxInFlight would fail although the gate works.
  web.SetReplyDelay(150ms);
  PlanAndWait(*Gaps(60, {{Time(2007, 1, 1), Time(2008, 1, 1)}}));
  EXPECT_EQ(web.Requests().size(), 4u);
  EXPECT_EQ(web.MaxInFlight(), 2);
  const auto stored =
      repository.retrieve({1, 60, OleDateTime(2007, 1, 1, 0, 0, 0), OleDateTime(2008, 1, 1, 0, 0, 0), false}, false);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->isComplete()) << "all four imported";
}

TEST_F(HistoryDownloads, AnOldMissingArchiveIsMarkedEmptyARecentOneOnlyLogged) {
  // The fixture's clock stands at 1 August 2008, so the first quarter asked for ended three years
  // ago and the second only a month ago. Neither archive is published.
  PlanAndWait(*Gaps(60, {{Time(2005, 4, 1), Time(2005, 7, 1)}, {Time(2008, 4, 1), Time(2008, 7, 1)}}));
  std::vector<std::string> asked = Asked();
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"2005_2-EURUSD-1H.txt.zip", "2008_2-EURUSD-1H.txt.zip"}));
  const auto old =
      repository.retrieve({1, 60, OleDateTime(2005, 4, 1, 0, 0, 0), OleDateTime(2005, 7, 1, 0, 0, 0), false}, false);
  ASSERT_TRUE(old);
  // A range can be complete without holding a bar: complete means that nothing is left to fetch,
  // which keeps later charts from planning this archive again.
  EXPECT_TRUE(old->isComplete()) << "recorded as empty: never asked for again";
  const auto recent =
      repository.retrieve({1, 60, OleDateTime(2008, 4, 1, 0, 0, 0), OleDateTime(2008, 7, 1, 0, 0, 0), false}, false);
  ASSERT_TRUE(recent);
  EXPECT_TRUE(recent->isEmpty()) << "may still be published";
  const std::string log = Log();
  EXPECT_NE(log.find("--File NOT FOUND: " + History("2005_2-EURUSD-1H.txt.zip").string()), std::string::npos) << log;
  EXPECT_NE(log.find("--File NOT FOUND: " + History("2008_2-EURUSD-1H.txt.zip").string()), std::string::npos) << log;
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(std::filesystem::exists(History("2005_2-EURUSD-1H.txt.zip")));
}

TEST_F(HistoryDownloads, WrongAnswersAndRetries) {
  const std::string name = "2008_1-EURUSD-1H.txt.zip";
  const std::string path = History(name).string();
  // Published only to obtain the bytes of a valid archive. In the cases below the body hook
  // answers in place of the file.
  const std::string goodZip = [&] {
    Publish(name, 2008, 1, 2);
    return testsupport::ReadFile(charts.path() / name);
  }();
  const struct {
    const char* what;
    // Nine empty strings and the archive serve requests 1 to 9 and 10. With a single entry the
    // index stays at 0, so each retry gets the same answer.
    std::vector<std::string> answers;  // one per request; the last one repeats
    std::size_t requests;
    std::vector<std::string> boxes;
    std::vector<std::string> logged;
    bool saved;
  } cases[] = {
      {"a one-byte answer",
       {"P"},
       1,
       {"Неправильный формат файла:" + path},
       {"\r\n--Wrong file format: " + path + "\r\nP"},
       false},
      {"control characters of a wrong answer stay out of the log",
       {"X\r\nAbout to download: fake"},
       1,
       {"Неправильный формат файла:" + path},
       {"\r\nX..About to download: fake"},
       false},
      {"nine empty answers, then the archive",
       {"", "", "", "", "", "", "", "", "", goodZip},
       10,
       {},
       {"-Failed to download file: " + path + " Attempt: 9", "--File saved OK: " + path},
       true},
      {"ten empty answers",
       {""},
       10,
       {"Не удалось скачать файл:" + name + ". Попыток 10"},
       {"-Failed to download file: " + path + " Attempt: 10"},
       false},
  };
  for (const auto& c : cases) {
    std::atomic<std::size_t> n{0};
    // The hook holds n and c by reference, which is sound only because PlanAndWait returns after
    // every task has ended. The test's thread is waiting there while the hook runs on another,
    // hence the atomic count.
    web.SetBodyHook([&](const dealer::WebRequest&) -> std::optional<std::string> {
      const std::size_t i = n++;
      return c.answers[std::min(i, c.answers.size() - 1)];
    });
    // Log, boxes and saved file start afresh for each case. Otherwise a line or box of the case
    // before could satisfy or spoil the checks of this one.
    LogFile::instance().Restart();
    dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
    platform::ui::SetDialogHandler(dialogs);
    // The third case saves the archive. Left in HISTORY, it would be used by the fourth, which
    // would then send no request at all.
    std::filesystem::remove(History(name));
    PlanAndWait(*Gaps(60, {{Time(2008, 1, 1), Time(2008, 2, 1)}}));
    EXPECT_EQ(n.load(), c.requests) << c.what;
    EXPECT_EQ(Boxes(), c.boxes) << c.what;
    const std::string log = Log();
    for (const auto& line : c.logged) EXPECT_NE(log.find(line), std::string::npos) << c.what << ": " << log;
    EXPECT_EQ(std::filesystem::exists(History(name)), c.saved) << c.what;
  }
  // The hook still refers to variables of the last turn of the loop, which are gone, while the
  // server runs on until TearDown.
  web.SetBodyHook(nullptr);
}

TEST_F(HistoryDownloads, NoBrokenOrPartialFileIsKept) {
  const std::string name = "2008_1-EURUSD-1H.txt.zip";
  Publish(name, 2008, 1, 2);
  // A copy left broken in HISTORY is deleted and the archive fetched again.
  testsupport::WriteFile(History(name), "PK broken copy");
  PlanAndWait(*Gaps(60, {{Time(2008, 1, 1), Time(2008, 2, 1)}}));
  // Exactly one request shows that the broken copy was not accepted as already downloaded, and
  // that the fetch in its place succeeded at once.
  EXPECT_EQ(web.Requests().size(), 1u);
  EXPECT_EQ(testsupport::ReadFile(History(name)), testsupport::ReadFile(charts.path() / name));
  EXPECT_TRUE(Boxes().empty()) << "fetched again: nothing to tell";
  EXPECT_NE(Log().find("--Broken file deleted: " + History(name).string()), std::string::npos) << Log();

  // A damaged archive from the server is not kept either.
  const std::string damaged = "2008_2-EURUSD-1H.txt.zip";
  // The reply opens with a zip signature, so it is not turned away as a wrong format and fails
  // only at the import, as the box text shows. The space after \x04 also ends the hex escape,
  // which would otherwise swallow the letter c.
  web.SetBodyHook([](const dealer::WebRequest&) -> std::optional<std::string> { return "PK\x03\x04 cut off"; });
  PlanAndWait(*Gaps(60, {{Time(2008, 4, 1), Time(2008, 5, 1)}}));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Не удалось импортировать файл:" + History(damaged).string()});
  EXPECT_FALSE(std::filesystem::exists(History(damaged)));

  // A download that breaks off saves nothing.
  const std::string cut = "2008_3-EURUSD-1H.txt.zip";
  Publish(cut, 2008, 7, 10);
  web.SetBodyHook(nullptr);
  web.SetStallAfter(100);
  // At the fixture's date the third quarter of 2008 is still growing and would not be planned.
  // Moving the clock to January 2009 makes it a finished part.
  clock->SetWallTime(Time(2009, 1, 5));
  // PlanAndWait cannot be used: the stalled reply ends only when the server is stopped below,
  // after the request is seen in flight.
  HandleArray events = HistoryDownloadPlanner::instance().plan(*Gaps(60, {{Time(2008, 7, 1), Time(2008, 7, 20)}}), 1,
                                                               60, view->handle(), gate, context);
  ASSERT_EQ(events.size(), 1u);
  while (web.InFlight() == 0) std::this_thread::sleep_for(5ms);
  web.Stop();
  ASSERT_TRUE(events[0]->Wait(kWait));
  EXPECT_NE(Log().find("--File download FAILED: " + Url(cut)), std::string::npos) << Log();
  EXPECT_NE(Log().find("--Downloaded(Bytes): 100"), std::string::npos) << Log();
  std::vector<std::filesystem::path> kept;
  // Listing the whole folder, rather than testing for one name, also catches temporary files left
  // under other names.
  for (const auto& entry : std::filesystem::directory_iterator(platform::paths::HistoryFolder()))
    kept.push_back(entry.path());
  EXPECT_EQ(kept, std::vector<std::filesystem::path>{History(name)}) << "only the good archive";
}

// A charts folder whose address carries a user name and password: the
// download log names the address without them.
TEST_F(HistoryDownloads, TheLogNeverShowsCredentialsOfTheAddress) {
  const std::string name = "2008_1-EURUSD-1H.txt.zip";
  Publish(name, 2008, 1, 2);
  WebFolders folders = WebFolders::Current();
  const std::string plain = web.Url("/charts/");
  ASSERT_TRUE(folders.SetChartsFolder("http://trader:s3cret@" + plain.substr(7)));
  WebFolders::SetCurrent(folders);
  PlanAndWait(*Gaps(60, {{Time(2008, 1, 1), Time(2008, 2, 1)}}));
  const std::string log = Log();
  // Url(name) is built from the web server's plain address, so the line is found only if the log
  // left the user part out.
  EXPECT_NE(log.find("About to download: " + Url(name)), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
  EXPECT_EQ(log.find("trader"), std::string::npos) << log;
}

// A reply longer than the cap fails the download and leaves nothing behind,
// not even the temporary file it was streamed into.
TEST_F(HistoryDownloads, AnArchiveAboveTheCapFailsAndLeavesNoFile) {
  const std::string name = "2008_1-EURUSD-1H.txt.zip";
  // The cap is static and shared by all downloads of the process, so it has to be put back for the
  // tests that follow.
  const std::uint64_t previous = HistoryDownloadTask::maxDownloadBytes();
  HistoryDownloadTask::setMaxDownloadBytes(1u << 20);
  web.SetBodyHook([](const dealer::WebRequest&) -> std::optional<std::string> {
    // 2 + 1048576 + 100 bytes, 102 over the cap. The leading PK keeps the reply from being refused
    // for its format, so the failure comes from the length.
    return "PK" + std::string((1u << 20) + 100, 'x');
  });
  PlanAndWait(*Gaps(60, {{Time(2008, 1, 1), Time(2008, 2, 1)}}));
  HistoryDownloadTask::setMaxDownloadBytes(previous);
  web.SetBodyHook(nullptr);
  EXPECT_NE(Log().find("--File download FAILED: " + Url(name)), std::string::npos) << Log();
  EXPECT_TRUE(std::filesystem::is_empty(platform::paths::HistoryFolder()));
}

TEST_F(HistoryDownloads, ACancelledGateEndsEveryTaskWithoutAFile) {
  for (int part = 1; part <= 4; ++part)
    Publish("2007_" + std::to_string(part) + "-EURUSD-1H.txt.zip", 2007, 3 * part - 2, 3 * part + 1);
  // Three times as long as kWait, so tasks that end within the waits below were ended by the
  // cancel and not by a reply.
  web.SetReplyDelay(30000ms);
  const HandleArray events = HistoryDownloadPlanner::instance().plan(*Gaps(60, {{Time(2007, 1, 1), Time(2008, 1, 1)}}),
                                                                     1, 60, view->handle(), gate, context);
  ASSERT_EQ(events.size(), 4u);
  while (web.InFlight() < 2) std::this_thread::sleep_for(5ms);
  gate->cancel();
  for (const auto& event : events) EXPECT_TRUE(event->Wait(kWait));
  EXPECT_TRUE(HistoryDownloadTask::Alive().waitForNone(kWait));
  // Cancelled tasks are counted too, both those cut off in a request and those that never got a
  // slot.
  EXPECT_EQ(gate->completed(), 4);
  EXPECT_EQ(web.Requests().size(), 2u) << "the two waiting for a slot never asked";
  EXPECT_TRUE(std::filesystem::is_empty(platform::paths::HistoryFolder()));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(HistoryDownloadTask::ActiveDownloads(), 0);
}

// A chart closed while its archive pours in without a pause: the download
// stops at once, far below the cap it would otherwise run to, and leaves no
// file.
TEST_F(HistoryDownloads, AClosedChartStopsADownloadTheServerKeepsFeeding) {
  // The header gives no Content-Length, so the client cannot tell beforehand how long the body
  // will be and has to keep reading.
  testsupport::CannedHttpServer endless(
      {{"/charts/2007_1-EURUSD-1H.txt.zip", {"HTTP/1.1 200 OK\r\n\r\nPK", false, std::string(4096, 'z'), -1}}});
  WebFolders folders = WebFolders::Current();
  ASSERT_TRUE(folders.SetChartsFolder(endless.Url("/charts/")));
  WebFolders::SetCurrent(folders);
  const HandleArray events = HistoryDownloadPlanner::instance().plan(*Gaps(60, {{Time(2007, 1, 1), Time(2007, 2, 1)}}),
                                                                     1, 60, view->handle(), gate, context);
  ASSERT_EQ(events.size(), 1u);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
  while (endless.Sent() < (1u << 20) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  // Cancelling only after 1 MiB has gone out makes sure that a running transfer is stopped, not
  // one that had yet to begin.
  ASSERT_GE(endless.Sent(), 1u << 20) << "the download never began";
  gate->cancel();
  const bool ended = events[0]->Wait(kWait);
  if (!ended) endless.CutAll();  // so that the test itself ends
  EXPECT_TRUE(ended) << "the download ran on";
  EXPECT_TRUE(HistoryDownloadTask::Alive().waitForNone(kWait));
  // Reaching the cap would end the task as well. Staying under a quarter of it shows that the
  // cancel did it.
  EXPECT_LT(endless.Sent(), HistoryDownloadTask::maxDownloadBytes() / 4) << "read on after the chart went";
  EXPECT_TRUE(std::filesystem::is_empty(platform::paths::HistoryFolder()));
  EXPECT_TRUE(Boxes().empty());
}

// The server's date, when it answers query 3002; the clock's otherwise.
class ServerDate : public roadtest::Road {
 public:
  ServerDate() : Road(R"(row 3002 Time="2007-06-15 10:30:00")") {}
};

TEST_F(ServerDate, ComesFromTheServerElseFromTheClock) {
  HistoryDownloadContext context;
  context.session = &session;
  context.clock = clock.get();
  EXPECT_EQ(HistoryDownloadPlanner::serverDate(context).Format("%Y-%m-%d %H:%M"), "2007-06-15 10:30");
  // The same context is used again, so the lost connection is the only difference between the two
  // answers.
  session.Disconnect();
  EXPECT_EQ(HistoryDownloadPlanner::serverDate(context).Format("%Y-%m-%d %H:%M"), "2009-03-04 12:00");
}

}  // namespace
