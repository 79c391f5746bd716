// The chart view's lines: the keys of the news, trade and pending-order
// lines follow the graph (loaded from a screen or toggled), their tables
// reach the lines, the cross-hairs invert what they cross, and the tick
// data dialog lists, copies and edits the picked bars; the exports write
// the files the user chose, or say why not.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "chart/price_graph.h"
#include "chart/price_ruler.h"
#include "chart/stand_in_chart_host.h"
#include "chart/system_lines.h"
#include "chart/time_ruler.h"
#include "chart/trade_lines.h"
#include "chart/ui/chart_view.h"
#include "chart/ui/tick_data_dialog.h"
#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/instrument_list.h"
#include "data/tasks/news_stores.h"
#include "data/tasks/view_messages.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "platform/gdi/qt/qt_dc.h"
#include "data/tasks/chart_task.h"
#include "platform/ui/dialogs.h"
#include "tests/support/test_support.h"

namespace g = platform::gdi;

namespace {

// Exercises a real chart view, price graph and tick dialog while everything around them is
// replaced by recorders. The fixture puts two instruments in the shared client data, then hands
// the views a data manager and a set of services whose data requests end up as strings in one
// vector. Tests load a chart from XML, feed it tables through its window procedure or bars through
// the chart task, send it commands and compare what was recorded, drawn or written. The manager,
// services, dialog runners and dialog handler are process-wide, so each has to be withdrawn before
// the objects behind it go.
struct ChartLinesTest : ::testing::Test {
  DataManager manager;
  Gpp_ChartViewServices services;
  // One entry per data request in the order made, the verb and the key's number joined by a space,
  // as in "attach 10".
  std::vector<std::string> requests;

  void SetUp() override {
    Npp_Instrument eur(1), jpy(2);
    eur.m_currency = "EUR/USD", eur.m_label = Npp_Instrument::MakeLabel("EUR/USD"), eur.m_pips = 0.0001;
    jpy.m_currency = "USD/JPY", jpy.m_label = Npp_Instrument::MakeLabel("USD/JPY"), jpy.m_pips = 0.01;
    // The instruments must be in place before LoadChart, whose XML names instrument 1 by its id
    // alone.
    ClientData::instance().Instruments().Replace({eur, jpy});
    CVelmoraView::SetDataManager(&manager);
    services.dataRequest = [this](const char* what, int kind) { requests.push_back(std::string(what) + " " + std::to_string(kind)); };
    services.rates = [](int, int) {};
    SetChartViewServices(&services);
  }
  void TearDown() override {
    // A view made in a test body is a local and already destroyed here, so its last detach
    // requests still reached the recorder.
    SetChartViewServices(nullptr);
    // The edit runners capture locals of the test by reference; left installed, they would refer
    // to variables that no longer exist.
    SetTickDialogRunners(nullptr, nullptr);
    manager.Run();
    CVelmoraView::SetDataManager(nullptr);
  }
  // Builds a 600 x 400 view of a five-minute chart on instrument 1. The given object tags are
  // spliced in after the price chart, on pane 1, so an empty string gives a chart without extra
  // lines.
  std::unique_ptr<Gpp_ChartView> LoadChart(const std::string& objects) {
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<View type=\"2\" name=\"Chart\"><REFID>1</REFID><Graph version=\"2\"><HRulers/><VRulers><PriceRuler id=\"1\"/>"
        "</VRulers><Objects><PriceChart class=\"1\" pane=\"1\"/>" + objects +
        "</Objects></Graph><ChartParams><Instrument>1</Instrument><Period>5</Period><BarsCount>560</BarsCount>"
        "<IsHistorical>0</IsHistorical><IsUpTillNow>0</IsUpTillNow></ChartParams></View>";
    // Owns the parsed tree until the function returns, which is long enough for LoadXml to read
    // it.
    std::unique_ptr<XML_Parser::Tag> element(XML_Parser::Parser().ParseString(xml));
    auto view = std::make_unique<Gpp_ChartView>();
    view->resize(600, 400);
    view->LoadXml(*element);
    return view;
  }
  // Compares whole strings, so counting "detach 1" would not pick up "detach 10".
  int Count(const std::string& request) const { return static_cast<int>(std::count(requests.begin(), requests.end(), request)); }
};

QueryResponse::TRADES Trade(int id, int instrument, double open) {
  QueryResponse::TRADES t;
  t.ID = id, t.INSTRUMENT = instrument, t.SIDE = 1, t.OPENRATE = open;
  return t;
}

TEST_F(ChartLinesTest, ALoadedChartJoinsTheKeysOfItsLinesAndTheirTablesReachThem) {
  auto view = LoadChart("<NewsLine class=\"11\" pane=\"1\"/><OpenTradeLines class=\"13\" pane=\"1\"/>");
  // Comparing whole vectors fixes the order as well as the set: an extra, missing or swapped
  // request fails. No "attach 5" appears, since the screen has no pending-order lines.
  EXPECT_EQ(requests, (std::vector<std::string>{"attach 10", "attach 4", "attach 1"}));
  ASSERT_TRUE(view->Graph().openTradeLines());

  // The account's trades: only the chart's instrument is held.
  Npp_Table<QueryResponse::TRADES> trades;
  trades.pushBack(Trade(1, 1, 1.2000));
  trades.pushBack(Trade(2, 2, 95.10));
  // The temporary envelope lives to the end of the full expression, so the pointer it gives stays
  // valid throughout the call.
  view->WindowProc(view_msg::kTrades, 1, view_msg::Envelope(trades).lparam());
  // Trade 2 is on instrument 2 while the chart shows instrument 1, which leaves one line of the
  // two trades.
  EXPECT_EQ(view->Graph().openTradeLines()->lines().size(), 1u);
  trades.clear();
  // An empty table replaces what was held, so closing the last trade takes its line away.
  view->WindowProc(view_msg::kTrades, 0, view_msg::Envelope(trades).lparam());
  EXPECT_TRUE(view->Graph().openTradeLines()->lines().empty());

  NewsStore store;
  store.add(1, "rates", 0, OleDateTime(2009, 1, 15, 9, 30, 0));
  view->WindowProc(view_msg::kNewsHeadlines, 1, view_msg::Envelope(store).lparam());
  EXPECT_EQ(view->Graph().newsLine()->headlineCount(), 1u);
  // Pending orders without their lines are not looked at.
  Npp_Table<QueryResponse::GTC> orders;
  // The message still counts as handled, result 1, although no line object exists to receive the
  // table.
  EXPECT_EQ(view->WindowProc(view_msg::kPendingOrders, 1, view_msg::Envelope(orders).lparam()), 1);

  // Commands toggle a line and its key together.
  requests.clear();
  view->OnCommand(Gpp_ChartView::kCmdNewsLine);
  view->OnCommand(Gpp_ChartView::kCmdPendingOrderLines);
  // The news line was loaded with the screen, so its command switches it off; the pending-order
  // lines were absent, so theirs switches them on.
  EXPECT_EQ(requests, (std::vector<std::string>{"detach 10", "attach 5"}));
  EXPECT_FALSE(view->Graph().newsLine());
  EXPECT_TRUE(view->Graph().pendingOrderLines());
  view->OnCommand(Gpp_ChartView::kCmdCrossHairs);
  EXPECT_TRUE(view->Graph().crossHairs());

  requests.clear();
  // Destroying the view releases the keys. Key 10 is expected too, although its line was toggled
  // off above, so the release does not depend on which lines are still present.
  view.reset();
  for (const char* key : {"detach 10", "detach 4", "detach 5"}) EXPECT_EQ(Count(key), 1) << key;
}

// Draws the cross-hairs twice where they are asked to draw once.
class TwiceCrossHairs : public Gpp_ChartOverlay {
 public:
  explicit TwiceCrossHairs(Gpp_PriceGraph& graph) : m_hairs(&graph) {}
  void draw(Gpp_DrawingContext& dc) override {
    // Inversion undoes itself: a colour channel of 200 becomes 55 on the first pass and 200 again
    // on the second. Hairs painted in a fixed colour would stay visible.
    m_hairs.draw(dc);
    m_hairs.draw(dc);
  }
  void moveTo(int x, int y) override { m_hairs.moveTo(x, y); }

 private:
  CrossHairs m_hairs;
};

TEST(CrossHairsTest, DrawnTwiceTheyLeaveTheChartAsItWas) {
  std::vector<Gpp_Bar> bars;
  for (int i = 0; i < 200; ++i) {
    Gpp_Bar b;
    // Five-minute steps in seconds, matching the period of 5 given to the series below.
    b.time = 1232013600 + 300 * i;
    // Opens climb from 1.2000 to 1.2050 and start over every 11 bars, so the hairs cross a varied
    // picture; each close lies above its open.
    b.open = 1.20 + 0.0005 * (i % 11), b.close = b.open + 0.0003;
    b.high = b.close + 0.0004, b.low = b.open - 0.0004;
    bars.push_back(b);
  }
  Gpp_VectorBarSeries series(5, std::move(bars));
  // The host keeps working from this series and the graph from the host, so they are declared in
  // that order and destroyed in reverse.
  Gpp_StandInChartHost host(&series);
  Gpp_PriceGraph graph(&host, &host, 0, 0, 8);
  graph.setSize(600, 400);
  // Each call paints into a fresh image, so nothing from an earlier paint can carry over; the copy
  // outlives the local window.
  auto paint = [&] {
    g::QImageDc window(600, 400);
    graph.paint(window);
    return window.image().copy();
  };
  const QImage plain = paint();
  graph.setCrossHairs(std::make_unique<TwiceCrossHairs>(graph));
  graph.crossHairs()->moveTo(300, 150);
  const QImage twice = paint();
  // The time ruler's strip gives the horizontal extent and the pane's strip the vertical one;
  // together they bound the plot area that is compared.
  const Gpp_Rect& column = graph.timeRulers()[0]->strip();
  const Gpp_Rect& pane = graph.panes()[0]->strip();
  int differing = 0;
  for (int y = pane.top; y < pane.bottom(); ++y)
    for (int x = column.left; x < column.right(); ++x) differing += plain.pixel(x, y) != twice.pixel(x, y);
  EXPECT_EQ(differing, 0);

  // Once, they show.
  graph.setCrossHairs(nullptr);
  // With the overlay just removed, the toggle creates ordinary cross-hairs, which then have to be
  // moved to the same point.
  graph.toggleCrossHairs();
  graph.crossHairs()->moveTo(300, 150);
  const QImage once = paint();
  // Row 100 is away from the horizontal hair at 150, so a change at this pixel comes from the
  // vertical hair at x = 300.
  EXPECT_NE(once.pixel(300, 100), plain.pixel(300, 100));
}

// Three bars with predictable prices: each is 0.0010 above the one before, so bar 1 opens at
// 1.2355 and closes at 1.2358.
struct FiveMinuteBars : Gpp_TickData {
  int count() override { return 3; }
  double close(int i) override { return 1.2348 + 0.001 * i; }
  double upperValue(int i) override { return 1.2350 + 0.001 * i; }
  double lowerValue(int i) override { return 1.2340 + 0.001 * i; }
  double open(int i) override { return 1.2345 + 0.001 * i; }
  int itemData(int i) override { return static_cast<int>(dateTime(i).GetDays()); }
  OleDateTime dateTime(int i) override { return OleDateTime(2009, 1, 15, 9, 30 + 5 * i, 0); }
  // Counts instead of repainting, which lets the test prove that an edit leaves the chart alone.
  void invalidateChart() override { ++invalidated; }
  std::int32_t instrument() override { return 1; }
  std::int32_t period() override { return 5; }
  // Fixed four decimals, so 1.235 reads "1.2350"; the dialog's own normalising of an edit drops
  // that zero.
  std::string formatPrice(double x) override {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", x);
    return text;
  }
  int invalidated = 0;
};

TEST_F(ChartLinesTest, TheTickDialogCopiesTheSelectedBarsAndEditsOnlyItsList) {
  FiveMinuteBars data;
  // Both ends of the range are included: bars 0 and 1 of the three are listed, and 09:40 is left
  // out.
  TickDataDlg dialog(data, 0, 1, nullptr);
  ASSERT_EQ(dialog.list()->topLevelItemCount(), 2);
  EXPECT_EQ(dialog.copy(), "");  // nothing selected
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "");
  dialog.selectAll();
  // The heading ends in a comma before its line break and the rows do not.
  const std::string expected =
      "<TICKER>,<PER>,<DTYYYYMMDD>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,\r\n"
      "EUR/USD,5,20090115,093000,1.2345,1.2350,1.2340,1.2348\r\n"
      "EUR/USD,5,20090115,093500,1.2355,1.2360,1.2350,1.2358\r\n";
  EXPECT_EQ(dialog.copyMetaStock(), expected);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected);

  // An edit normalises what was typed and changes the list only; a text
  // that is no number stays as typed, never a price of 0.
  std::vector<std::string> offered;
  // Takes the place of the modal edit dialog: it notes the texts offered, types into the open and
  // close fields, then accepts.
  SetTickDialogRunners(nullptr, [&](Gpp_EditTickDialog& edit) {
    offered = edit.texts();
    // A decimal comma is accepted and comes back as a point.
    edit.field(0)->setText("1,2345");
    edit.field(3)->setText("x");
    return static_cast<int>(QDialog::Accepted);
  });
  dialog.setFocusedRow(1);
  EXPECT_TRUE(dialog.edit());
  EXPECT_EQ(offered, (std::vector<std::string>{"1.2355", "1.2360", "1.2350", "1.2358"}));
  // Cell 0 holds the time, so edit field n lands in cell n + 1. The untouched high is normalised
  // as well, from "1.2360" to "1.236".
  EXPECT_EQ(dialog.rows().rows()[1].cells, (std::vector<std::string>{"15/01/2009 09:35:00", "1.2345", "1.236", "1.235", "x"}));
  EXPECT_EQ(dialog.list()->topLevelItem(1)->text(1).toStdString(), "1.2345");
  EXPECT_EQ(data.invalidated, 0);  // the data manager takes no edits

  // Cancelled, or with no focused row, nothing changes.
  SetTickDialogRunners(nullptr, [](Gpp_EditTickDialog&) { return static_cast<int>(QDialog::Rejected); });
  EXPECT_FALSE(dialog.edit());
  dialog.setFocusedRow(-1);
  SetTickDialogRunners(nullptr, [&](Gpp_EditTickDialog& edit) {
    offered = edit.texts();
    return static_cast<int>(QDialog::Accepted);
  });
  // The runner accepts this time, yet the edit reports false: with row -1 the dialog opens on four
  // empty texts and has no row to change.
  EXPECT_FALSE(dialog.edit());
  EXPECT_EQ(offered, (std::vector<std::string>{"", "", "", ""}));
}

TEST_F(ChartLinesTest, ExportsWriteWhatWasChosenAndSayWhyNot) {
  // Answers file dialogs from a queue and records both the requests and the message boxes; sharing
  // ownership lets the test read the records afterwards.
  auto dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  platform::ui::SetDialogHandler(dialogs);
  testsupport::TempDir dir;
  auto view = LoadChart("");
  std::vector<Gpp_Bar> bars;
  for (int i = 0; i < 30; ++i) {
    Gpp_Bar b;
    b.time = 1232011800 + 300 * i;  // 2009-01-15 09:30 (UTC in tests)
    b.open = 1.2345, b.high = 1.235, b.low = 1.234, b.close = 1.2348, b.volume = 12;
    bars.push_back(b);
  }
  SendChartBars(view->Handle(), 0, std::make_shared<Gpp_VectorBarSeries>(5, std::move(bars)));
  // The slash is dropped from the currency pair, and period 5 becomes "5M".
  EXPECT_EQ(view->GetFileBaseName(), "EURUSD_5M");

  const std::string omega = (dir.path() / "omega.txt").string();
  // Answers are taken in order: the first export gets a writable path, the second one in a folder
  // that was never created.
  dialogs->QueueFileAnswers({omega, (dir.path() / "missing" / "m.txt").string()});
  view->OnCommand(Gpp_ChartView::kCmdExportOmega);
  view->OnCommand(Gpp_ChartView::kCmdExportMetastock);
  const auto requests = dialogs->FileRecords();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].request.fileName, "Omega_EURUSD_5M");
  EXPECT_EQ(requests[1].request.fileName, "Metastock_EURUSD_5M");
  EXPECT_EQ(requests[0].request.defaultExt, "txt");
  const std::string text = testsupport::ReadFile(omega);
  // Dates are month first, times have no seconds, and prices lose trailing zeros, unlike the
  // MetaStock text of the tick dialog.
  const std::string head = "\"Date\",\"Time\",\"O\",\"H\",\"L\",\"C\",\"V\"\r\n01/15/2009,0930,1.2345,1.235,1.234,1.2348,12\r\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  // Line breaks separate the rows and none follows the last.
  EXPECT_NE(text.back(), '\n');
  // A folder that is not there: the box says so.
  ASSERT_EQ(dialogs->Records().size(), 1u);
  EXPECT_EQ(dialogs->Records()[0].kind, platform::ui::NoticeKind::Error);

  // A name without an extension gets ".jpg", a known one is kept as typed whatever its case, and
  // "png" is refused.
  struct Case {
    const char* answer;
    const char* written;  // null: nothing written, a box shown
    // The bytes the file must begin with, so the picture's real format is checked along with its
    // name.
    const char* magic;
  } cases[] = {
      {"plain", "plain.jpg", "\xFF\xD8"},
      {"x.GIF", "x.GIF", "GIF8"},
      {"x.bmp", "x.bmp", "BM"},
      {"y.jpeg", "y.jpeg", "\xFF\xD8"},
      {"x.png", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Boxes pile up over the cases, so each one is measured against the count before it.
    const std::size_t boxes = dialogs->Records().size();
    dialogs->QueueFileAnswers({(dir.path() / c.answer).string()});
    view->OnCommand(Gpp_ChartView::kCmdSavePicture);
    EXPECT_EQ(dialogs->FileRecords().back().request.defaultExt, "jpg");
    EXPECT_EQ(dialogs->FileRecords().back().request.fileName, "EURUSD_5M");
    if (!c.written) {
      EXPECT_EQ(dialogs->Records().size(), boxes + 1);
      EXPECT_FALSE(std::filesystem::exists(dir.path() / c.answer));
      // Leaves before the null magic could reach std::string, which must not be built from a null
      // pointer.
      continue;
    }
    EXPECT_EQ(dialogs->Records().size(), boxes) << dialogs->Records().back().text;
    const std::string bytes = testsupport::ReadFile(dir.path() / c.written);
    EXPECT_EQ(bytes.substr(0, std::string(c.magic).size()), c.magic);
  }
  platform::ui::SetDialogHandler(nullptr);
}


// The exports' and the picture's save dialogs open in the program folder,
// not in the folder the terminal was started from.
TEST_F(ChartLinesTest, TheExportAndPictureDialogsStartInTheProgramFolder) {
  // Must outlive the commands, since the dialogs take their starting folder while it is in force.
  testsupport::ScopedHome home;
  auto dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  platform::ui::SetDialogHandler(dialogs);
  auto view = LoadChart("");
  Gpp_Bar bar;
  bar.time = 1232011800;
  bar.open = bar.high = bar.low = bar.close = 1.2345;
  SendChartBars(view->Handle(), 0, std::make_shared<Gpp_VectorBarSeries>(5, std::vector<Gpp_Bar>{bar}));
  for (const int command :
       {Gpp_ChartView::kCmdExportOmega, Gpp_ChartView::kCmdExportMetastock, Gpp_ChartView::kCmdSavePicture})
    view->OnCommand(command);  // each dialog cancelled
  platform::ui::SetDialogHandler(nullptr);
  const auto files = dialogs->FileRecords();
  // No answers are queued, but a cancelled dialog still leaves its request; stopping unless there
  // are three keeps the loop below from passing on an empty list.
  ASSERT_EQ(files.size(), 3u);
  for (const auto& file : files)
    EXPECT_EQ(std::filesystem::path(file.request.initialDir), home.path()) << file.request.fileName;
}

}  // namespace
