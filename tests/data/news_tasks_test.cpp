// The text tasks without a server: system messages and news headlines with
// their stores on disk, the text of a story and its file, and the tick feed
// of one instrument.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/data_manager.h"
#include "data/tasks/news_tasks.h"
#include "foundation/sound_settings.h"
#include "platform/paths/paths.h"
#include "platform/text/text.h"
#include "protocol/session_manager.h"
#include "tests/data/task_test_support.h"
#include "tests/support/recording_view.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::RecordingView;
namespace dt = datatest;
namespace ui = platform::ui;

std::filesystem::path Cache(const std::string& name) { return platform::paths::CacheFolder() / name; }

// The fixed time has 7 seconds, which the notice to the main window leaves out: it is expected as
// "2009-03-05 10:15".
QueryResponse::SYS_MESSAGES Message(int id, const char* text) {
  QueryResponse::SYS_MESSAGES m;
  m.id = id;
  m.contents = text;
  m.time = OleDateTime(2009, 3, 5, 10, 15, 7);
  return m;
}

QueryResponse::NEWS_HEADLINES Headline(int id, const char* text) {
  QueryResponse::NEWS_HEADLINES h;
  h.Id = id;
  h.Hd = text;
  h.St = 1;
  h.Date = OleDateTime(2009, 3, 5, 8, 0, 0);
  return h;
}

// What the messages a window got carried: texts (sent as std::string) or
// the size of a store.
struct Texts {
  // Guards items, since the window's callback fills it while the test body may be reading it on
  // another thread.
  std::mutex lock;
  std::vector<std::string> items;
  void Add(std::string text) {
    std::lock_guard guard(lock);
    items.push_back(std::move(text));
  }
  // Returns a copy, so the caller can compare it after the lock is released.
  std::vector<std::string> Items() {
    std::lock_guard guard(lock);
    return items;
  }
};

class NewsTasksTest : public ::testing::Test {
 protected:
  // The windows go first, while the loop they were created on still runs.
  void TearDown() override {
    for (ui::WindowHandle window : textWindows) ui::DestroyWindowHandle(window);
    loop->Stop();
  }

  // A window that records the texts it is sent (as std::string).
  ui::WindowHandle TextWindow(std::shared_ptr<Texts> texts) {
    // The callback holds its own share of texts, so the record stays valid for as long as the
    // window can receive a message.
    textWindows.push_back(ui::CreateWindowHandle(loop, [texts](ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam) {
      if (message == view_msg::kSysMessage) {
        if (const auto* notice = view_msg::PayloadOf<view_msg::SysMessageNotice>(lparam))
          texts->Add(notice->text + " @ " + notice->time);
      } else if (message == view_msg::kNewsStory) {
        const auto* text = view_msg::PayloadOf<std::string>(lparam);
        // The story's id comes in wparam and leads the text. A null payload is recorded as
        // "<refused>", which keeps it apart from an empty text: that one leaves just "13:".
        texts->Add(std::to_string(wparam) + ":" + (text ? *text : std::string("<refused>")));
      }
      return ui::LRESULT{1};
    }));
    return textWindows.back();
  }

  testsupport::ScopedHome home;
  std::shared_ptr<ui::ThreadMessageLoop> loop = ui::ThreadMessageLoop::Start();
  std::vector<ui::WindowHandle> textWindows;
};

}  // namespace

TEST_F(NewsTasksTest, StoresKeepTheirEntriesAcrossASaveAndALoad) {
  NewsStore news;
  // The two entries differ in every field, and the first header holds characters that XML
  // reserves, so a mixed-up field or a missing escape shows after loading.
  news.add(3, "Rates <up> & away", 1, OleDateTime(2009, 3, 5, 10, 15, 7));
  news.add(9, "Курс рубля", 2, OleDateTime(2010, 12, 31, 23, 59, 59));
  ASSERT_TRUE(news.save(Cache("NewsRU.xml")));
  const std::string file = testsupport::ReadFile(Cache("NewsRU.xml"));
  EXPECT_NE(file.find("Rates &lt;up&gt; &amp; away"), std::string::npos) << file;
  EXPECT_NE(file.find("<time>2009/03/05 10:15:07</time>"), std::string::npos) << file;
  NewsStore loaded;
  ASSERT_TRUE(loaded.load(Cache("NewsRU.xml")));
  ASSERT_EQ(loaded.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(loaded.at(i).id, news.at(i).id);
    EXPECT_EQ(loaded.at(i).header, news.at(i).header);
    EXPECT_EQ(loaded.at(i).state, news.at(i).state);
    EXPECT_EQ(loaded.at(i).time, news.at(i).time);
  }
  EXPECT_FALSE(loaded.load(Cache("missing.xml")));
  EXPECT_EQ(loaded.size(), 2u) << "a missing file leaves the store";

  // A file with gaps: the first child has another element name, the second has neither id nor
  // time, and the third has a time that cannot be parsed. None of them makes the load fail.
  testsupport::WriteFile(Cache("SysMessages.xml"),
                         "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<X>"
                         "<ENTRY id=\"4\"><contents>a</contents><time>2009/01/02 03:04:05</time></ENTRY>"
                         "<MSG><contents>b</contents></MSG>"
                         "<MSG id=\"6\"><contents>c</contents><time>not a date</time></MSG></X>");
  SysMessageStore messages;
  messages.add(1, "old", OleDateTime());
  // Loading replaces the content: with the old entry kept, the size would be 4 instead of 3.
  ASSERT_TRUE(messages.load(Cache("SysMessages.xml")));
  ASSERT_EQ(messages.size(), 3u) << "every child of the root, whatever its name";
  EXPECT_EQ(messages.at(0).contents, "a");
  EXPECT_EQ(messages.at(1).id, 0) << "no id";
  // An entry without a time gets the current one. GetDays counts in days, so 5.0 / 86400 allows a
  // difference of five seconds.
  EXPECT_NEAR(messages.at(1).time.GetDays(), OleDateTime::GetCurrentTime().GetDays(), 5.0 / 86400) << "no time";
  // An unreadable time is not replaced by the current one: the entry stays, with its time marked
  // invalid.
  EXPECT_EQ(messages.at(2).time.GetStatus(), OleDateTime::invalid);
  EXPECT_EQ(messages.lastId(), 6);
}

TEST_F(NewsTasksTest, SystemMessagesAboveTheLastIdJoinTheStoreAndGoToTheMainWindow) {
  const auto texts = std::make_shared<Texts>();
  const ui::WindowHandle mainWindow = TextWindow(texts);
  // The message carries the whole store, not just the new entries, so its size is recorded as the
  // row count.
  const auto view = std::make_unique<RecordingView>(loop, [](ui::UINT, ui::LPARAM lparam) {
    return static_cast<int>(view_msg::PayloadOf<SysMessageStore>(lparam)->size());
  });
  {
    SysMessageStore earlier;
    earlier.add(4, "four", OleDateTime(2009, 1, 1, 0, 0, 0));
    // The file must exist before the task is made, because the task is expected to have the stored
    // message right after construction.
    ASSERT_TRUE(earlier.save(Cache(SysMessagesTask::kStoreFile)));
  }
  {
    SysMessagesTask task(mainWindow);
    EXPECT_TRUE(task.hasData()) << "the stored messages";
    EXPECT_EQ(task.lastId(), 4);
    task.attach(view->handle());
    task.initNewViews();
    ASSERT_EQ(view->Count(), 1u);
    // A wparam of 1 marks the first data that a newly attached view gets.
    EXPECT_EQ(view->Messages()[0].wparam, 1u);
    EXPECT_EQ(view->Messages()[0].rows, 1);

    // The last id is 4 at first. 5 is above it and joins, then 7 is above 5 and joins, but 6 is
    // below 7 and is dropped. The store then holds 4, 5 and 7.
    ASSERT_TRUE(dt::Deliver(task, dt::TableOf({Message(5, "five"), Message(7, "seven"), Message(6, "six")})));
    EXPECT_EQ(task.lastId(), 7);
    // The main window gets one text for each new message. The stored "four" is not announced
    // again.
    EXPECT_EQ(texts->Items(), (std::vector<std::string>{"five @ 2009-03-05 10:15", "seven @ 2009-03-05 10:15"}))
        << "6 came after 7: not new";
    // The view gets one message for the whole reply, although two entries were added.
    ASSERT_EQ(view->Count(), 2u);
    EXPECT_EQ(view->Messages()[1].rows, 3);
    ASSERT_TRUE(dt::Deliver(task, dt::TableOf({Message(7, "seven")})));
    EXPECT_EQ(texts->Items().size(), 2u) << "a repeated message adds nothing";
  }
  // Made after the first task is destroyed, so what it holds can only come from the file. It has
  // no main window to notify.
  SysMessagesTask again(ui::kNoWindow);
  EXPECT_EQ(again.store().size(), 3u) << "saved when the task went";
  EXPECT_EQ(again.lastId(), 7);
}

TEST_F(NewsTasksTest, NewHeadlinesPlayTheNewsSoundOncePerReply) {
  dt::ScopedPlayer player;
  NewsTask task;
  EXPECT_FALSE(task.hasData());
  ASSERT_TRUE(dt::Deliver(task, dt::TableOf({Headline(1, "a"), Headline(2, "b"), Headline(3, "c")})));
  ASSERT_EQ(player.Played().size(), 1u);
  EXPECT_EQ(player.Played()[0].first, "sound\\news.wav");
  // The flags tell the player that the string is a file name and that the call returns without
  // waiting for the sound to end.
  EXPECT_EQ(player.Played()[0].second, platform::sound::SND_ASYNC | platform::sound::SND_FILENAME);
  ASSERT_TRUE(dt::Deliver(task, dt::TableOf({Headline(3, "c")})));
  EXPECT_EQ(player.Played().size(), 1u) << "nothing new: no sound";
  // The setting is global, so it is switched off for this one delivery and restored before the
  // checks.
  SoundSettings::Global().news = false;
  ASSERT_TRUE(dt::Deliver(task, dt::TableOf({Headline(4, "d")})));
  SoundSettings::Global().news = true;
  EXPECT_EQ(player.Played().size(), 1u) << "the news sound is off";
  // Four headlines: the repeated 3 was not added twice, and 4 was stored although its sound was
  // off.
  EXPECT_EQ(task.store().size(), 4u);

  task.execute();  // offline: counted
  EXPECT_FALSE(task.isDue());
  // The arrival of news makes the task due again after execute had cleared that, and the id passed
  // in is remembered.
  task.onNewsArrived(42);
  EXPECT_TRUE(task.isDue());
  EXPECT_EQ(task.lastReferenceId(), 42);
}

TEST_F(NewsTasksTest, AStoryIsJoinedFromItsLinesAndServedFromItsFileNextTime) {
  const auto texts = std::make_shared<Texts>();
  const ui::WindowHandle window = TextWindow(texts);
  QueryResponse::NEWS_BODY first, second;
  // A tag is split across the two records. Joined they read "a", a line end, "<br>b", so tags can
  // be handled only after the join. The line end and the tag together give one line break, and
  // each line is indented by five spaces.
  first.Body = "a\r\n<b";
  second.Body = "r>b";
  {
    NewsStoryTask task(Npp_NewsStoryParams(12));
    EXPECT_TRUE(task.isDue());
    EXPECT_TRUE(task.canDelete()) << "the first detach of any window deletes it";
    task.attach(window);
    ASSERT_TRUE(dt::Deliver(task, dt::TableOf({first, second})));
    EXPECT_EQ(task.text(), "     a\r\n     b");
  }
  EXPECT_EQ(texts->Items(), (std::vector<std::string>{"12:     a\r\n     b"}));
  // The file name is built from the story's id, so story 12 is found again as N12.txt.
  ASSERT_TRUE(std::filesystem::exists(Cache("N12.txt")));
  SessionManager offline;
  DataManager manager(std::make_shared<ManualDataClock>(), &offline);
  EXPECT_TRUE(manager.NewsStoryFileExists(12));
  EXPECT_FALSE(manager.NewsStoryFileExists(13));

  // A second task for the same story has its text at once, without a reply. It must match what the
  // first task produced, so the indent is not applied a second time.
  NewsStoryTask stored(Npp_NewsStoryParams(12));
  EXPECT_FALSE(stored.isDue()) << "served from its file";
  EXPECT_TRUE(stored.hasData());
  EXPECT_EQ(stored.text(), "     a\r\n     b");

  // Story 13 has no file, so this task has to ask the server.
  NewsStoryTask refused(Npp_NewsStoryParams(13));
  refused.attach(window);
  EXPECT_FALSE(refused.execute()) << "offline: cannot be sent";
  // The answer is an empty text and not a null payload, which the window would have recorded as
  // "13:<refused>".
  EXPECT_EQ(texts->Items().back(), "13:") << "the window still gets an answer";
}

TEST_F(NewsTasksTest, ATickWindowGetsTimeBidAndAskOfItsInstrumentsLatestTick) {
  struct Values {
    std::mutex lock;
    std::vector<std::string> seen;
  };
  const auto values = std::make_shared<Values>();
  const auto window = ui::CreateWindowHandle(loop, [values](ui::UINT, ui::WPARAM wparam, ui::LPARAM lparam) {
    const auto* tick = view_msg::PayloadOf<view_msg::TickPrices>(lparam);
    const std::string text = tick ? tick->time.Format("%H:%M:%S") + platform::text::FormatC(" %.4f %.4f", tick->bid, tick->ask)
                                  : "<refused>";
    std::lock_guard guard(values->lock);
    values->seen.push_back(std::to_string(wparam) + "=" + text);
    return ui::LRESULT{1};
  });
  TickTask task(Npp_TickParams(3));
  task.attach(window);
  // No tick has arrived yet, so the new view must get nothing: the final check allows a single
  // message in all.
  task.initNewViews();
  EXPECT_TRUE(task.matches(ViewTaskKey(Npp_TickParams(3), task_kind::kTick)));
  EXPECT_FALSE(task.matches(ViewTaskKey(Npp_TickParams(4), task_kind::kTick)));
  const auto tick = [](int id, double bid, int second) {
    QueryResponse::TICK t;
    t.InstrumentId = id;
    t.Bid = bid;
    // The ask is derived from the bid, so a bid of 1.3 must show as 1.3000 1.3003. The second of
    // the time tells the ticks of one instrument apart.
    t.Ask = bid + 0.0003;
    t.Time = OleDateTime(2009, 3, 5, 10, 0, second);
    return t;
  };
  const auto others = dt::TableOf({tick(1, 1.1, 1)});
  // This table has no tick of instrument 3, so the window must stay silent.
  task.notifyFreshRates(&others, &others);
  // Two ticks of instrument 3 surround one of instrument 1. Only the later one, from second 3, may
  // reach the window.
  const auto mine = dt::TableOf({tick(3, 1.2, 2), tick(1, 1.1, 2), tick(3, 1.3, 3)});
  task.notifyFreshRates(&mine, &mine);
  // This window is not in textWindows, so TearDown would not destroy it.
  ui::DestroyWindowHandle(window);
  std::lock_guard guard(values->lock);
  EXPECT_EQ(values->seen, (std::vector<std::string>{"0=10:00:03 1.3000 1.3003"}));
}
