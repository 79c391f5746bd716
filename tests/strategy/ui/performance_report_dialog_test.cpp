// The performance report dialog: the table window's scrolling and keys,
// what a paint draws (only the trades that fit, the totals after the last,
// red losses), its own copy of the trades, saving and opening the file, the
// size limits, and the program's host interface showing it.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include "platform/gdi/qt/qt_dc.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/open_url.h"
#include "strategy/position_book.h"
#include "strategy/strategy_report_html.h"
#include "strategy/ui/dlg_strategy_performance_report.h"
#include "strategy/ui/script_host_dialogs.h"
#include "strategy/ui/strategy_report_canvas.h"
#include "strategy/ui/strategy_report_view.h"
#include "strategy/ui/user_script_dialogs.h"
#include "tests/support/test_support.h"

namespace {

namespace ui = platform::ui;
namespace g = platform::gdi;

// `trades` longs, each closed by one exit; every third one at a loss.
std::unique_ptr<PositionBook> TradesBook(int trades) {
  auto book = std::make_unique<PositionBook>(1, MoneyConverter{100000, 10000});
  for (int i = 0; i < trades; ++i) {
    const OleDateTime at(2024, 3, 5 + i / 20, i % 20, 0, 0);
    book->OpenLong(std::make_unique<StrategyEntry>(true, "L" + std::to_string(i), "S", 2 * i, at, 1.1000, 1), false,
                   false);
    const double exit = i % 3 == 2 ? 1.0990 : 1.1010;
    book->ExitLong(std::make_unique<StrategyExit>(true, "X", "S", 2 * i + 1, at, exit, 0, ""), false, false);
  }
  return book;
}

std::string FirstCell(const StrategyReportView& view) {
  return view.DrawnLines().empty() ? "" : view.DrawnLines().front()[0];
}

class PerformanceReportDialog : public ::testing::Test {
 protected:
  void Open(int trades) {
    book = TradesBook(trades);
    dialog = std::make_unique<Dlg_Strategy_PerformanceReport>("TREND", *book);
    dialog->resize(dialog->minimumWidth(), 300);
    dialog->show();
    Paint();
  }
  StrategyReportView& View() { return dialog->View(); }
  void Paint() { View().viewport()->grab(); }
  void Key(Qt::Key key) {
    QTest::keyClick(&View(), key);
    Paint();
  }

  std::unique_ptr<PositionBook> book;
  std::unique_ptr<Dlg_Strategy_PerformanceReport> dialog;
};

TEST_F(PerformanceReportDialog, KeysMoveTheFirstTradeWithinTheTrades) {
  Open(40);
  ASSERT_EQ(View().Count(), 40);
  const int page = View().PageSize();
  ASSERT_GT(page, 1);
  ASSERT_LT(page, 39);  // more trades than fit
  EXPECT_EQ(FirstCell(View()), "1");
  // Only what fits is drawn: two lines per trade, no totals yet.
  EXPECT_LE(View().DrawnLines().size(), static_cast<std::size_t>(2 * (page + 2)));
  EXPECT_EQ(View().DrawnLines().back()[1], "ВЫХОД");  // a trade's line, not the totals

  struct Step {
    Qt::Key key;
    int first;
  };
  const Step steps[] = {{Qt::Key_Down, 1},         {Qt::Key_Down, 2},      {Qt::Key_Up, 1},
                        {Qt::Key_PageDown, 1 + page}, {Qt::Key_PageUp, 1}, {Qt::Key_PageUp, 0},
                        {Qt::Key_Up, 0},           {Qt::Key_End, 39},      {Qt::Key_Down, 39},
                        {Qt::Key_PageDown, 39},    {Qt::Key_Home, 0},      {Qt::Key_PageDown, page}};
  for (const Step& s : steps) {
    Key(s.key);
    SCOPED_TRACE(s.key);
    EXPECT_EQ(View().First(), s.first);
    EXPECT_EQ(View().verticalScrollBar()->value(), s.first);
    EXPECT_EQ(FirstCell(View()), std::to_string(s.first + 1));
  }
  // Page Down near the end stops at the last trade, which then shows at the
  // top with the totals under it.
  for (int i = 0; i < 10; ++i) Key(Qt::Key_PageDown);
  EXPECT_EQ(View().First(), 39);
  ASSERT_EQ(View().DrawnLines().size(), 3u);
  EXPECT_EQ(View().DrawnLines()[0][0], "40");
  EXPECT_EQ(View().DrawnLines()[2][7], "40");  // the totals' volume

  // The scroll bar moves it too, within the same bounds.
  EXPECT_EQ(View().verticalScrollBar()->maximum(), 39);
  View().verticalScrollBar()->setValue(5);
  Paint();
  EXPECT_EQ(FirstCell(View()), "6");
}

TEST_F(PerformanceReportDialog, NoTradesShowsHeaderAndTotalsOnly) {
  Open(0);
  ASSERT_EQ(View().DrawnLines().size(), 1u);
  const auto totals = View().DrawnLines()[0];
  EXPECT_EQ(totals[0], "");
  EXPECT_EQ(totals[7], "0");
  EXPECT_EQ(totals[8], "0.00");
  for (Qt::Key key : {Qt::Key_Down, Qt::Key_End, Qt::Key_PageDown, Qt::Key_Up}) Key(key);
  EXPECT_EQ(View().First(), 0);
  EXPECT_EQ(View().DrawnLines().size(), 1u);
}

TEST_F(PerformanceReportDialog, KeepsItsOwnCopyOfTheTrades) {
  Open(3);
  book.reset();  // the strategy's next run deleted the book
  Paint();
  ASSERT_EQ(View().DrawnLines().size(), 7u);  // three trades of two lines, the totals
  EXPECT_EQ(View().DrawnLines()[4][2], "L2");
  EXPECT_EQ(View().DrawnLines()[6][8], "100.00");  // +10, +10 and -10 points of a lot
}

TEST_F(PerformanceReportDialog, SavesOpensOrReportsWhy) {
  Open(3);
  testsupport::TempDir dir;
  auto dialogs = std::make_shared<ui::ScriptedDialogs>();
  const auto previous = ui::SetDialogHandler(dialogs);
  std::vector<std::string> opened;
  const auto previousOpener = ui::SetFileOpener([&](const std::string& path) {
    opened.push_back(path);
    return true;
  });
  const std::string good = (dir.path() / "R.html").string(), bad = (dir.path() / "none" / "r.html").string();
  dialogs->QueueFileAnswers({good, bad});
  dialog->Save();
  dialog->Save();
  ui::SetFileOpener(previousOpener);
  ui::SetDialogHandler(previous);

  EXPECT_EQ(opened, std::vector<std::string>{good});
  const std::string page = testsupport::ReadFile(good);
  EXPECT_NE(page.find(platform::text::ToCp1251("<title>Отчет о доходности торговой стратегии</title>")),
            std::string::npos);
  EXPECT_NE(page.find("<b>TREND</b>"), std::string::npos);
  const auto records = dialogs->Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, ui::NoticeKind::Error);
  EXPECT_NE(records[0].text.find(bad), std::string::npos);
  const auto files = dialogs->FileRecords();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_TRUE(files[0].request.save);
  EXPECT_EQ(files[0].request.defaultExt, "html");
  EXPECT_EQ(files[0].request.fileName, "StrategyPerformanceReport");
  EXPECT_EQ(files[0].request.filter, "HTML file|*.html||");
  EXPECT_TRUE(files[0].request.flags & ui::OFN_OVERWRITEPROMPT);
}

TEST_F(PerformanceReportDialog, ResizingKeepsTheMarginsAndTheLimits) {
  Open(40);
  const QRect before = View().geometry();
  const int right = dialog->width() - before.right(), bottom = dialog->height() - before.bottom();
  dialog->resize(dialog->width() + 100, dialog->height() + 80);
  EXPECT_EQ(dialog->width() - View().geometry().right(), right);
  EXPECT_EQ(dialog->height() - View().geometry().bottom(), bottom);
  EXPECT_EQ(View().geometry().topLeft(), before.topLeft());
  EXPECT_EQ(View().PageSize(), -1);  // measured again at the next paint
  Paint();
  EXPECT_GT(View().PageSize(), 1);
  // Never narrower than it opened, never so low that the scroll bar loses
  // its arrows and thumb.
  const int opened = dialog->minimumWidth();
  dialog->resize(50, 50);
  EXPECT_EQ(dialog->size(), dialog->minimumSize());
  EXPECT_EQ(dialog->width(), opened);
  const QStyle* style = View().style();
  EXPECT_GE(View().height(), 2 * style->pixelMetric(QStyle::PM_ScrollBarExtent) +
                                 2 * style->pixelMetric(QStyle::PM_ScrollBarSliderMin));
}

// The header on silver; in the money columns a gain in black, a loss in
// red: pixel probes over each line of the rows.
TEST(StrategyReportCanvas, PaintsHeaderAndRedLosses) {
  auto book = TradesBook(3);
  StrategyReportTable table;
  WriteStrategyReport(*book, table);
  g::EnsureGuiApplication();

  // Where the lines and the money columns are.
  g::QImageDc scratch(900, 400);
  std::vector<std::pair<int, int>> lines;
  int left = 0, right = 0;
  {
    StrategyReportCanvas geometry(scratch, 900, 400);
    geometry.BeginTable();
    for (int i = 0; i < 6; ++i) {
      geometry.NextLine();
      lines.emplace_back(geometry.Line().top, geometry.Line().bottom - 3);
    }
    left = geometry.ColumnLeft(8);
    right = geometry.ColumnRight(9);
  }

  g::QImageDc target(900, 400);
  int page = 1;
  EXPECT_EQ(PaintStrategyReport(table, 0, target, 900, 400, page), 3);
  EXPECT_EQ(page, 2);
  const QImage& image = target.image();
  EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFF, g::ToQRgb(0xC0C0C0) & 0xFFFFFF);
  auto shows = [&](std::pair<int, int> line, g::COLORREF colour) {
    for (int y = line.first; y < line.second; ++y)
      for (int x = left; x < right; ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == (g::ToQRgb(colour) & 0xFFFFFF)) return true;
    return false;
  };
  // Lines: trade 1 and its exit, trade 2 and its exit, trade 3 (a loss) and
  // its exit.
  EXPECT_TRUE(shows(lines[0], 0x000000));
  EXPECT_FALSE(shows(lines[0], 0x0000FF));
  EXPECT_TRUE(shows(lines[1], 0x000000));
  EXPECT_TRUE(shows(lines[4], 0x0000FF));
  EXPECT_TRUE(shows(lines[5], 0x0000FF));
}

TEST(PerformanceReportHost, TheProgramsHostInterfaceShowsTheDialog) {
  std::vector<std::string> shown;
  script_dialogs::SetDialogRunner([&shown](QDialog& dialog) {
    if (auto* report = dynamic_cast<Dlg_Strategy_PerformanceReport*>(&dialog))
      shown.push_back(report->windowTitle().toStdString() + " " + std::to_string(report->Table().RowCount()));
    dialog.reject();
    return dialog.result();
  });
  auto book = TradesBook(2);
  StrategyReportTable table;
  WriteStrategyReport(*book, table);
  ScriptHostDialogs host;
  host.ShowPerformanceReport("TREND", table);
  script_dialogs::SetDialogRunner({});
  EXPECT_EQ(shown, std::vector<std::string>{"Отчет о доходности торговой стратегии 2"});
}

}  // namespace
