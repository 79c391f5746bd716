// Task parameters: their XML inside a view's element, the defaults of
// missing values, the equality rules by which views share tasks, and keys.
#include "data/tasks/task_params.h"

#include <gtest/gtest.h>

#include <memory>

#include "data/tasks/scheduler_task.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/writer.h"
#include "tests/support/test_support.h"

namespace {

// Puts the XML header before the text and takes ownership of the tree, which the parser returns as
// a raw pointer.
std::unique_ptr<XML_Parser::Tag> Parse(const std::string& text) {
  return std::unique_ptr<XML_Parser::Tag>(
      XML_Parser::Parser().ParseString("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n" + text));
}

// Writes the parameters inside a "View" element and parses the file back.
std::unique_ptr<XML_Parser::Tag> SaveInView(std::initializer_list<const Npp_TaskParams*> params) {
  // The folder lives until the function returns, and the file is parsed before that. The checks
  // are EXPECT because ASSERT cannot be used in a function that returns a value; callers test the
  // returned pointer instead.
  testsupport::TempDir dir;
  XML_Parser::Writer writer;
  EXPECT_TRUE(writer.Open(dir.path() / "view.xml"));
  writer.OpenElement("View");
  for (const Npp_TaskParams* p : params) p->writeXml(writer);
  writer.CloseElement("View");
  EXPECT_TRUE(writer.Close());
  return std::unique_ptr<XML_Parser::Tag>(XML_Parser::Parser().ParseFile(dir.path() / "view.xml"));
}

}  // namespace

TEST(TaskParams, EachClassReadsBackWhatItWrote) {
  Npp_ChartParams chart;
  chart.m_instrument = 4;
  chart.m_period = 60;
  chart.m_barsCount = 300;
  chart.m_isHistorical = 1;
  chart.m_from = OleDateTime(2009, 1, 2, 3, 4, 5);
  chart.m_to = OleDateTime(2009, 2, 3, 4, 5, 6);
  chart.m_isUpTillNow = 1;
  const Npp_TickParams tick(7);
  const Npp_ChatParam chat(12, "Торговля <&> \"FX\"", true);
  const Npp_ChatUsersParam users(13);
  Npp_SettledParams settled;
  settled.filter().Volume().Set(5, 50);
  const Npp_NewsStoryParams story(99);

  // The parameter sets are written side by side in one element, so each class must pick out its
  // own when it reads back.
  const auto view = SaveInView({&chart, &tick, &chat, &users, &settled, &story});
  ASSERT_TRUE(view);

  Npp_ChartParams chartBack;
  chartBack.readXml(*view);
  EXPECT_TRUE(chartBack.isEqual(chart));
  // Checked separately because isEqual ignores the bar count of a historical chart, and the end
  // date when the chart runs up till now.
  EXPECT_EQ(chartBack.m_barsCount, 300);
  EXPECT_EQ(chartBack.m_to, chart.m_to);
  Npp_TickParams tickBack;
  tickBack.readXml(*view);
  EXPECT_EQ(tickBack.m_instrument, 7);
  Npp_ChatParam chatBack;
  chatBack.readXml(*view);
  EXPECT_EQ(chatBack.m_roomId, 12);
  EXPECT_EQ(chatBack.m_roomName, chat.m_roomName);
  EXPECT_TRUE(chatBack.m_isOwnedByUser);
  Npp_ChatUsersParam usersBack;
  usersBack.readXml(*view);
  EXPECT_EQ(usersBack.m_roomId, 13);
  Npp_SettledParams settledBack;
  settledBack.readXml(*view);
  EXPECT_EQ(settledBack.filter().Volume().To(), 50);
  // Starts with 5 rather than the 99 written above, so a value taken from the file would be
  // noticed.
  Npp_NewsStoryParams storyBack(5);
  storyBack.readXml(*view);
  EXPECT_EQ(storyBack.m_storyId, 5) << "a story id is not saved";
}

TEST(TaskParams, MissingElementsAndValuesTakeTheirDefaults) {
  Npp_ChartParams chart;
  EXPECT_EQ(chart.m_period, -1);
  EXPECT_EQ(chart.m_barsCount, 560);
  EXPECT_FALSE(chart.isValid());
  // The element is there but two values are missing, and they differ in their defaults: the bar
  // count reads 560, while the period changes from the constructor's -1 to 0 and so makes the
  // parameters valid.
  chart.readXml(*Parse("<View><ChartParams><Instrument>3</Instrument></ChartParams></View>"));
  EXPECT_EQ(chart.m_barsCount, 560);
  EXPECT_EQ(chart.m_period, 0) << "a missing period reads 0";
  EXPECT_TRUE(chart.isValid()) << "0 is a valid period";

  Npp_TickParams tick(8);
  tick.readXml(*Parse("<View><ChartParams><Instrument>3</Instrument></ChartParams></View>"));
  EXPECT_EQ(tick.m_instrument, 8) << "no TickParams element: unchanged";
  EXPECT_FALSE(Npp_TickParams().isValid());

  // An element that is present but incomplete resets what it lacks: the name becomes empty and the
  // ownership flag false. This differs from a missing element, which leaves the object as it was.
  Npp_ChatParam chat(4, "room", true);
  chat.readXml(*Parse("<View><ChatParams><RoomId>6</RoomId></ChatParams></View>"));
  EXPECT_EQ(chat.m_roomName, "");
  EXPECT_FALSE(chat.m_isOwnedByUser);
}

TEST(TaskParams, ChartEquality) {
  Npp_ChartParams live;
  live.m_instrument = 1;
  live.m_period = 15;
  Npp_ChartParams history = live;
  history.m_isHistorical = 1;
  history.m_from = OleDateTime(2009, 1, 1, 0, 0, 0);
  history.m_to = OleDateTime(2009, 2, 1, 0, 0, 0);

  // Each case is one change with the answer expected for a live and for a historical chart. Live
  // charts compare the bar count and ignore the dates and the up-till-now flag; historical ones do
  // the reverse.
  struct Case {
    const char* what;
    void (*change)(Npp_ChartParams&);
    bool liveEqual, historyEqual;
  } cases[] = {
      {"nothing", [](Npp_ChartParams&) {}, true, true},
      {"instrument", [](Npp_ChartParams& p) { p.m_instrument = 2; }, false, false},
      {"period", [](Npp_ChartParams& p) { p.m_period = 60; }, false, false},
      {"bar count", [](Npp_ChartParams& p) { p.m_barsCount = 100; }, false, true},
      {"from", [](Npp_ChartParams& p) { p.m_from = OleDateTime(2008, 1, 1, 0, 0, 0); }, true, false},
      {"to", [](Npp_ChartParams& p) { p.m_to = OleDateTime(2010, 1, 1, 0, 0, 0); }, true, false},
      {"up till now", [](Npp_ChartParams& p) { p.m_isUpTillNow = 1; }, true, false},
  };
  for (const Case& c : cases) {
    // Fresh copies for every case, so that one change does not carry over into the next
    // comparison.
    Npp_ChartParams l = live, h = history;
    c.change(l);
    c.change(h);
    EXPECT_EQ(live.isEqual(l), c.liveEqual) << c.what;
    EXPECT_EQ(history.isEqual(h), c.historyEqual) << c.what;
  }
  Npp_ChartParams a = history, b = history;
  a.m_isUpTillNow = b.m_isUpTillNow = 1;
  b.m_to = OleDateTime(2011, 1, 1, 0, 0, 0);
  EXPECT_TRUE(a.isEqual(b)) << "up till now: the to dates do not count";
  // With the flag set on both sides, a chart that is historical still differs from one that is
  // live.
  b.m_isHistorical = 0;
  EXPECT_FALSE(a.isEqual(b));
}

TEST(TaskParams, KeysOwnTheirCopyAndAnswerOnlyForTheirKind) {
  Npp_TickParams tick(3);
  ViewTaskKey key(tick, task_kind::kTick);
  // Had the key kept a reference to the view's object, the next check would read 4 instead of 3.
  tick.m_instrument = 4;  // the view changes its own parameters afterwards
  ASSERT_TRUE(key.paramsAs<Npp_TickParams>(task_kind::kTick));
  EXPECT_EQ(key.paramsAs<Npp_TickParams>(task_kind::kTick)->m_instrument, 3);
  EXPECT_EQ(key.paramsAs<Npp_TickParams>(task_kind::kChart), nullptr) << "a tick key is no chart key";
  EXPECT_EQ(ViewTaskKey(Npp_ChartParams(), task_kind::kChart).paramsAs<Npp_TickParams>(task_kind::kTick), nullptr);
  // The clone has a parameter object of its own, at another address, so the two keys do not depend
  // on each other's lifetime.
  const ViewTaskKey copy = key.Clone();
  EXPECT_NE(copy.params(), key.params());
  EXPECT_TRUE(ViewTaskKey().empty());
  EXPECT_EQ(ViewTaskKey().kind(), task_kind::kNone);
}

TEST(TaskParams, PermanentKindsCreateNoTaskAndPendingOrdersStartAtTheBeginning) {
  EXPECT_EQ(Npp_RatesParam().createTask(1), nullptr);
  EXPECT_EQ(Npp_SysMsgParams().createTask(1), nullptr);
  EXPECT_EQ(Npp_GTCOrdersParam().filter().Period().GetFrom(), ProgramBeginningDate());
  EXPECT_EQ(ProgramBeginningDate().Format("%Y-%m-%d %H:%M:%S"), "1998-05-22 00:00:00");
  // createTask returns a raw pointer that the caller owns, hence the unique_ptr.
  const std::unique_ptr<SchedulerTask> settled(Npp_SettledParams().createTask(1));
  ASSERT_TRUE(settled);
  EXPECT_EQ(settled->name(), "Npp_SettledParams");
}
