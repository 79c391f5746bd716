// The news view's text wrapping and headline list, and the price alerts'
// engine: strict comparisons, removal from the last triggered, deletion by
// id, and the subscriptions each alert holds.
#include <gtest/gtest.h>

#include <optional>

#include "data/tasks/news_stores.h"
#include "trading/core/news_headlines.h"
#include "trading/core/price_alerts.h"
#include "trading/core/text_print_source.h"

using namespace trading;

namespace {

// Starts again from the first row, so the result does not depend on how far the source was read
// before.
std::vector<std::string> Lines(TextPrintSource& source) {
  std::vector<std::string> lines;
  for (source.FirstRow(); source.HasRow(); source.NextRow()) lines.push_back(source.GetCellText(0));
  return lines;
}

// These are byte counts, which equal characters only for the plain Latin texts.
std::vector<std::size_t> Lengths(const std::vector<std::string>& lines) {
  std::vector<std::size_t> n;
  for (const auto& l : lines) n.push_back(l.size());
  return n;
}

}  // namespace

TEST(TextPrint, LinesBreakAtBlanksOrAtTheWidthAndLoseNothing) {
  const std::string a(200, 'a');
  // With no blank to break at, 200 letters are cut hard at the width: 80, 80 and 40. LineCount
  // still gives 1, as it counts the lines of the text and not the wrapped rows.
  TextPrintSource plain(a, 80);
  EXPECT_EQ(Lengths(Lines(plain)), (std::vector<std::size_t>{80, 80, 40}));
  EXPECT_EQ(plain.LineCount(), 1);

  // The break falls at the blank after 60 letters, and the blank itself is not printed. The 100
  // letters that follow are then cut into 80 and 20.
  TextPrintSource blank(std::string(60, 'b') + " " + std::string(100, 'c'), 80);
  EXPECT_EQ(Lengths(Lines(blank)), (std::vector<std::size_t>{60, 80, 20}));

  // Both kinds of line end are accepted, and an empty line stays as an empty row.
  TextPrintSource lines("one\r\ntwo\n\nthree", 80);
  EXPECT_EQ(Lines(lines), (std::vector<std::string>{"one", "two", "", "three"}));

  // Characters, not bytes, count: 90 Cyrillic letters are 80 and 10.
  std::string cyrillic;
  for (int i = 0; i < 90; ++i) cyrillic += "ж";
  NewsStoryPrintSource story("Заголовок", cyrillic);
  const auto wrapped = Lines(story);
  ASSERT_EQ(wrapped.size(), 2u);
  // Eighty letters of two UTF-8 bytes each. A wrap that counted bytes would have stopped after 40
  // letters.
  EXPECT_EQ(wrapped[0].size(), 160u);
  EXPECT_EQ(story.GetPageHeader(1), "Заголовок");
  EXPECT_EQ(story.GetTitle(), "NEWS_STORY");
}

TEST(Headlines, NewestOnTopMergedByTheLargestId) {
  NewsStore store;
  // The larger id carries the earlier time, so the order checked below can only come from the id.
  store.add(5, "Первая", 1, OleDateTime(2026, 12, 14, 9, 5, 0));
  store.add(7, "Вторая", 0, OleDateTime(2026, 12, 13, 23, 59, 0));
  HeadlineList list;
  // The callback tells which stories are already held. Headline 7 gets the story image from it,
  // while 5 keeps the image number it was stored with.
  list.Update(store, [](int id) { return id == 7; });
  ASSERT_EQ(list.Rows().size(), 2u);
  EXPECT_EQ(list.Rows()[0].id, 7);
  EXPECT_EQ(list.Rows()[0].image, HeadlineList::kStoryHere);
  EXPECT_EQ(list.Rows()[1].image, 1);
  EXPECT_EQ(list.Rows()[1].timeText, " 14.12 09:05");
  list.Update(store, nullptr);
  EXPECT_EQ(list.Rows().size(), 2u);  // nothing new
  // Only ids above the largest one listed are added, on top, so the older rows move down by one.
  store.add(9, "Третья", 0, OleDateTime(2026, 12, 14, 10, 0, 0));
  list.Update(store, nullptr);
  ASSERT_EQ(list.Rows().size(), 3u);
  EXPECT_EQ(list.Rows()[0].id, 9);
  // A stored image of 0 with no story held shows as no image.
  EXPECT_EQ(list.Rows()[0].image, -1);
  // The result is row positions, not ids: headlines 9 and 5 are of the 14th, and headline 7 in row
  // 1 is of the 13th.
  EXPECT_EQ(list.RowsOfDay(2026, 12, 14), (std::vector<int>{0, 2}));

  // Choosing a row whose story is not held returns the id to ask for and marks the row as asked.
  const auto choice = list.Choose(2);
  ASSERT_TRUE(choice && choice->storyId);
  EXPECT_EQ(*choice->storyId, 5);
  EXPECT_EQ(list.Rows()[2].image, HeadlineList::kStoryAsked);
  // An empty story does not count as arrived, so the row stays marked as asked until a text comes.
  list.StoryArrived(5, "");
  EXPECT_EQ(list.Rows()[2].image, HeadlineList::kStoryAsked);
  list.StoryArrived(5, "Текст");
  EXPECT_EQ(list.Rows()[2].image, HeadlineList::kStoryHere);
  // Three rows end at index 2, so a choice past them gives nothing.
  EXPECT_FALSE(list.Choose(3));

  NewsStore own;
  // Id 0 means there is no story to ask for; choosing the row returns the headline itself as the
  // text to show.
  own.add(0, "Без новости", 0, OleDateTime());
  HeadlineList zero;
  zero.Update(own, nullptr);
  const auto text = zero.Choose(0);
  ASSERT_TRUE(text);
  EXPECT_FALSE(text->storyId);
  EXPECT_EQ(text->text, "Без новости");

  EXPECT_EQ(HeadlineList::ClampFontSize(-5), 6);
  EXPECT_EQ(HeadlineList::ClampFontSize(14), 14);
  EXPECT_EQ(HeadlineList::ClampFontSize(2147483647), 96);
}

namespace {

class Alerts : public ::testing::Test {
 protected:
  // The first callback logs each subscription as "+" or "-" with the instrument, so a test can
  // check both the balance and the order. The second gives the names printed in an alert's
  // message.
  PriceAlerts alerts{[this](int instrument, bool on) { subscriptions.push_back((on ? "+" : "-") + std::to_string(instrument)); },
                     [](int instrument) { return instrument == 1 ? std::string("EUR|USD") : std::string("USD|JPY"); }};
  std::vector<std::string> subscriptions;

  // Each tuple is instrument, bid, ask. An instrument left out is simply not in that update.
  static Npp_Table<QueryResponse::TICK> Rates(std::initializer_list<std::tuple<int, double, double>> ticks) {
    Npp_Table<QueryResponse::TICK> table;
    for (const auto& [id, bid, ask] : ticks) {
      QueryResponse::TICK t;
      t.InstrumentId = id;
      t.Bid = bid;
      t.Ask = ask;
      table.pushBack(t);
    }
    return table;
  }
};

}  // namespace

TEST_F(Alerts, AnAlertTriggersOnceStrictlyBeyondItsLevel) {
  alerts.Add(1, true, "1.2000", false);
  // An ask equal to the level is not beyond it, so nothing fires.
  EXPECT_TRUE(alerts.Check(Rates({{1, 1.1990, 1.2000}})).empty());
  EXPECT_TRUE(alerts.Check(Rates({{2, 150, 151}})).empty());  // not in the update: it waits
  // The ask of 1.2001 is above the level and the bid of 1.1991 is not: an alert for above goes by
  // the larger side.
  const auto fired = alerts.Check(Rates({{1, 1.1991, 1.2001}}));
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].line1, "Рынок Выше");
  EXPECT_EQ(fired[0].line2, "EUR|USD 1.2");
  EXPECT_TRUE(alerts.Alerts().empty());
  // The alert gave back its subscription when it fired, so the next, higher rate finds nothing to
  // trigger.
  EXPECT_EQ(subscriptions, (std::vector<std::string>{"+1", "-1"}));
  EXPECT_TRUE(alerts.Check(Rates({{1, 1.3, 1.31}})).empty());

  // Below compares the smaller side; a decimal comma is a point.
  alerts.Add(1, false, "1.1000", false);
  alerts.Add(2, true, " 0,015", true);
  EXPECT_EQ(alerts.Check(Rates({{1, 1.1000, 1.1003}})).size(), 0u);
  // The bid of 1.0999 is under 1.1 while the ask is still over it, and 0.02 is over 0.015. Both
  // are reported in the order they were added, although they are removed in reverse.
  const auto both = alerts.Check(Rates({{1, 1.0999, 1.1002}, {2, 0.01, 0.02}}));
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].line1, "Рынок Ниже");
  EXPECT_TRUE(both[1].alert.openOrder);
  // Removed from the last triggered to the first.
  EXPECT_EQ(subscriptions, (std::vector<std::string>{"+1", "-1", "+1", "+2", "-2", "-1"}));
}

TEST_F(Alerts, AThresholdThatIsNoPositivePriceAddsNothing) {
  struct Case {
    const char* text;
    std::optional<double> level;
  };
  // Text left over after a number refuses the whole entry, so "1.09abc" is not taken as 1.09.
  // Blanks around the number and a decimal comma are accepted.
  for (const Case& c : {Case{"", std::nullopt}, Case{"abc", std::nullopt}, Case{"-1", std::nullopt},
                        Case{"0", std::nullopt}, Case{"1.09abc", std::nullopt}, Case{"1,0900", 1.09},
                        Case{" 1.2 ", 1.2}}) {
    SCOPED_TRACE(c.text);
    // Accepted alerts stay in the list from one case to the next, so the size is compared with the
    // one just before and not with zero.
    const std::size_t before = alerts.Alerts().size();
    const int id = alerts.Add(1, true, c.text, false);
    if (!c.level) {
      EXPECT_EQ(id, -1);
      EXPECT_EQ(alerts.Alerts().size(), before);
      continue;
    }
    ASSERT_GE(id, 0);
    EXPECT_DOUBLE_EQ(alerts.Alerts().back().threshold, *c.level);
  }
  // Only the two accepted alerts subscribed; nothing fired below them.
  EXPECT_EQ(subscriptions, (std::vector<std::string>{"+1", "+1"}));
  EXPECT_TRUE(alerts.Check(Rates({{1, 1.05, 1.06}})).empty());
}

TEST_F(Alerts, DeleteRemovesTheAlertOfTheChosenRowsId) {
  const int first = alerts.Add(1, true, "1.2", false);
  const int second = alerts.Add(2, true, "200", false);
  const int third = alerts.Add(1, true, "1.5", false);
  EXPECT_LT(first, second);
  // A rate of 1.3 is beyond 1.2 but not 1.5, so of the two alerts on instrument 1 only the first
  // fires.
  alerts.Check(Rates({{1, 1.3, 1.3}}));  // the first goes: the rows move up
  ASSERT_EQ(alerts.Alerts().size(), 2u);
  // The row of the third alert is now row 1: deleting by its id removes it.
  EXPECT_TRUE(alerts.Delete(third));
  ASSERT_EQ(alerts.Alerts().size(), 1u);
  EXPECT_EQ(alerts.Alerts()[0].id, second);
  // An id already deleted is refused and does not fall on another alert.
  EXPECT_FALSE(alerts.Delete(third));
  // The deleted alert gave back its own subscription to instrument 1, the second "-1" in the log.
  EXPECT_EQ(subscriptions.back(), "-1");
}
