/*
 * Drives CGridView through a small concrete view, with a real DataManager and with scripted
 * answers in place of dialogs and printers. The fixture installs these as process-wide hooks
 * before it makes the view and takes them out again after the view is gone. The view's task writes
 * attach, detach and refresh into a shared log, and Pass() runs the manager and hands back what
 * was logged since the previous call. Most tests load settings from an XML fragment, send commands
 * or mouse clicks, and then compare the grid's state, the log or the recorded output.
 */
#include "shell/ui/grid_view.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <memory>

#include "data/data_manager.h"
#include "data/tasks/task_params.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/print/recording_print_device.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "shell/ui/marlo_grid_ctrl.h"
#include "shell/ui/table_filter_dlg.h"
#include "tests/support/test_support.h"

namespace {

// Links the view to its task: GetTaskKey() builds keys of this kind and RecordingTask::matches()
// accepts them, so both must use the same value.
constexpr int kTestKind = 98;

// What the data manager did with the view's task, in order.
std::vector<std::string>* g_log = nullptr;
// Drops the note when no log is set, so a task may call it before SetUp or after TearDown.
void Note(const char* what) {
  if (g_log) g_log->push_back(what);
}

// Matches on the kind alone and ignores the parameters in the key. It reports no data and is never
// due, so the log holds only attach, detach and refresh.
class RecordingTask : public SchedulerTask {
 public:
  void onAttach(WindowHandle) override { Note("attach"); }
  void onDetach(WindowHandle) override { Note("detach"); }
  void initNewViews() override { takeNewViews(); }
  // Logs nothing, so a "refresh" in the log can only have come from refresh().
  void forceRefresh() override {}
  void refresh() override { Note("refresh"); }
  bool hasData() const override { return false; }
  bool execute() override { return true; }
  bool isDue() const override { return false; }
  bool waitResponse(int) override { return false; }
  bool dispatch() override { return true; }
  bool matches(const ViewTaskKey& key) const override { return key.kind() == kTestKind; }
  std::string name() const override { return "RecordingTask"; }
};

class TestParams : public TableParams {
 public:
  SchedulerTask* createTask(platform::ui::WindowHandle) const override { return new RecordingTask; }
  // Copies as TestParams, because a copy cut down to the base type would lose the createTask()
  // override above.
  std::unique_ptr<Npp_TaskParams> clone() const override { return std::make_unique<TestParams>(*this); }
};

class TestGridView : public CGridView {
 public:
  std::string GetTitle() const override { return "Котировки"; }
  int GetViewType() const override { return 6; }
  std::string GetViewName() const override { return "Table_RATES"; }
  ViewTaskKey GetTaskKey() const override { return ViewTaskKey(m_params, kTestKind); }
  // Points into m_params, the same object that GetTaskKey() and the XML methods use, so a filter
  // edited through this pointer shows up in the next key and the next save.
  TableFilter* GetTableFilter() override { return &m_params.filter(); }
  void LoadTaskParams(const XML_Parser::Tag& view) override { m_params.readXml(view); }
  void SaveTaskParams(XML_Parser::Writer& writer) override { m_params.writeXml(writer); }
  // Row 0 is the fixed header, so a row count of 1 means an empty table and data starts at row 1.
  void SetupColumns() override {
    Grid()->SetColumnCount(3);
    Grid()->SetRowCount(1);
    Grid()->SetFixedRowCount(1);
    const char* titles[] = {"Инструмент", "Bid", "Ask"};
    for (int c = 0; c < 3; ++c) Grid()->SetItemText(0, c, titles[c]);
  }
  // Sets the total rather than adding to it: AddRows(2) gives three rows, the header included. Row
  // r holds r and 1.25 * r with four decimals, so row 2 reads "2" and "2.5000"; column 2 stays
  // blank.
  void AddRows(int n) {
    Grid()->SetRowCount(1 + n);
    for (int r = 1; r <= n; ++r) {
      SetCellInt(r, 0, r);
      SetCellNumber(r, 1, 1.25 * r, 4);
    }
  }

 private:
  TestParams m_params;
};

struct GridViewTest : ::testing::Test {
  std::vector<std::string> log;
  DataManager manager;
  std::shared_ptr<platform::ui::ScriptedDialogs> boxes = std::make_shared<platform::ui::ScriptedDialogs>();
  std::shared_ptr<platform::ui::DialogHandler> previousBoxes;
  std::vector<std::string> dialogs;  // titles of the dialogs the view ran
  // What each dialog returns to the view, true for accepted. The runner reads it at the time of
  // the call, so a test can change it midway.
  bool answer = true;
  std::unique_ptr<TestGridView> view;

  void SetUp() override {
    g_log = &log;
    CVelmoraView::SetDataManager(&manager);
    previousBoxes = platform::ui::SetDialogHandler(boxes);
    // Records the dialog's Qt class name and returns without running it, so no window waits for
    // input. The lambda holds the fixture's pointer, which is why TearDown must clear it.
    CGridView::SetDialogRunner([this](QDialog& dialog) {
      dialogs.push_back(dialog.metaObject()->className());
      return answer;
    });
    view = std::make_unique<TestGridView>();
    view->resize(400, 300);
    view->show();
  }
  void TearDown() override {
    // The view goes first, while the manager is still installed; Run() then carries out what its
    // destruction asked for before Shutdown(). The log pointer is cleared last because tasks may
    // still write to it during these steps.
    view.reset();
    manager.Run();
    manager.Shutdown();
    CGridView::SetDialogRunner(nullptr);
    platform::ui::SetDialogHandler(previousBoxes);
    CVelmoraView::SetDataManager(nullptr);
    g_log = nullptr;
  }
  // The data manager carries out what the view asked of it.
  std::vector<std::string> Pass() {
    manager.Run();
    QApplication::processEvents();
    // Leaves the log empty, so each call returns only what happened since the last one.
    return std::exchange(log, {});
  }
  void Load(const std::string& grid) {
    XML_Parser::Parser parser;
    // The type and name repeat what GetViewType() and GetViewName() return. A failed assertion
    // below leaves only this helper, not the calling test.
    std::unique_ptr<XML_Parser::Tag> tag(parser.ParseString(
        "<?xml version=\"1.0\"?><View type=\"6\" name=\"Table_RATES\">" + grid + "</View>"));
    ASSERT_TRUE(tag);
    view->LoadXml(*tag);
  }
  std::vector<int> Widths() const {
    std::vector<int> widths;
    for (int c = 0; c < view->Grid()->GetColumnCount(); ++c) widths.push_back(view->Grid()->GetColumnWidth(c));
    return widths;
  }
  // Reads the arrows from header row 0: -1 is none, 0 ascending and 1 descending.
  std::vector<int> HeaderImages() const {
    std::vector<int> images;
    for (int c = 0; c < view->Grid()->GetColumnCount(); ++c) images.push_back(view->Grid()->GetItemImage(0, c));
    return images;
  }
  // A double click at a point of the grid's cell area.
  void DoubleClick(QPoint at) { QTest::mouseDClick(view->Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, at); }
};

TEST_F(GridViewTest, ALoadedViewTakesItsSettingsMendedAndAttachesWithoutAskingForAFilter) {
  Load("<Grid><sortcol>1</sortcol><order>0</order><fontsize>7</fontsize><color>255</color><columns>"
       "<column>-150</column><column>250</column><column>-250</column><column>50</column></columns></Grid>");
  // The loaded 7 lies outside the sizes 0 to 5 and becomes 2; it is not cut to the nearest limit.
  EXPECT_EQ(view->Grid()->GetFontSizeIndex(), 2);
  // The file's widths are for the original fonts: drawn wider by the cell
  // font's letters against its declared average (a negative one kept so).
  const CMarloGridCtrl& grid = *view->Grid();
  // Without a real difference in scale, the next check could not tell scaled widths from unscaled
  // ones.
  ASSERT_GT(grid.ScaleWidth(100), 100);
  // The -150 is kept, 250 and -250 both become 100, and the fourth width is dropped because the
  // view has three columns.
  EXPECT_EQ(Widths(), (std::vector<int>{grid.ScaleWidth(-150), grid.ScaleWidth(100), grid.ScaleWidth(100)}));
  EXPECT_EQ(view->GridColor(), 255u);
  EXPECT_EQ(view->Grid()->GetTextBkColor(), 255u);
  EXPECT_EQ(HeaderImages(), (std::vector<int>{-1, 1, -1}));  // descending: the up arrow
  EXPECT_TRUE(dialogs.empty());
  EXPECT_EQ(Pass(), (std::vector<std::string>{"attach"}));
  // Checks only that the caption starts with the title and a space; what follows is left open.
  EXPECT_EQ(view->CaptionText().rfind("Котировки ", 0), 0u) << view->CaptionText();
}

TEST_F(GridViewTest, ANewViewAsksForItsFilterAndStaysDetachedWhenCancelled) {
  answer = false;
  view->OnInitialUpdate();
  EXPECT_EQ(dialogs, (std::vector<std::string>{"Npp_TableFilterDlg"}));
  EXPECT_TRUE(Pass().empty());
  EXPECT_EQ(view->Grid()->GetRowCount(), 1);

  // A double click under the rows asks again; now the view attaches.
  answer = true;
  DoubleClick(QPoint(20, 200));
  EXPECT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(Pass(), (std::vector<std::string>{"attach"}));
}

TEST_F(GridViewTest, DoubleClicksOffTheCellsOpenTheFilterAndOnACellDoNot) {
  Load("<Grid/>");
  view->AddRows(2);
  // Throws away the "attach" from loading, so the later check sees only what the accepted filter
  // caused.
  Pass();
  platform::gdi::RECT r{};
  ASSERT_TRUE(view->Grid()->GetCellRect(1, 0, r));
  DoubleClick(QPoint(r.left + 3, r.top + 3));
  EXPECT_TRUE(dialogs.empty());
  ASSERT_TRUE(view->Grid()->GetCellRect(0, 1, r));
  DoubleClick(QPoint(r.left + 3, r.top + 3));  // the header
  EXPECT_TRUE(dialogs.empty());

  DoubleClick(QPoint(20, 250));  // below the rows
  EXPECT_EQ(dialogs, (std::vector<std::string>{"Npp_TableFilterDlg"}));
  // The view moves from the old filter's task to the new one's.
  EXPECT_EQ(Pass(), (std::vector<std::string>{"detach", "attach"}));
  ASSERT_TRUE(view->Grid()->GetCellRect(0, 2, r));
  DoubleClick(QPoint(r.right + 20, r.top + 20));  // right of the last column
  EXPECT_EQ(dialogs.size(), 2u);
}

TEST_F(GridViewTest, RefreshLeavesTheHeaderRowAndAsksTheTaskToRefresh) {
  Load("<Grid/>");
  view->AddRows(5);
  EXPECT_EQ(Pass(), (std::vector<std::string>{"attach"}));
  EXPECT_TRUE(view->OnCommand(grid_cmd::kRefresh));
  // Checked before Pass(), so the rows must go at once and not wait for the manager to run.
  EXPECT_EQ(view->Grid()->GetRowCount(), 1);
  EXPECT_EQ(Pass(), (std::vector<std::string>{"refresh"}));
}

TEST_F(GridViewTest, TableTextIsTabSeparatedRowsEndedByCrLf) {
  Load("<Grid/>");
  EXPECT_EQ(view->GetTableText(), "Инструмент\tBid\tAsk\r\n");  // an empty table: its header row
  view->AddRows(2);
  // The blank Ask cell still gets its tab, so each data row ends in a tab and then CR LF.
  EXPECT_EQ(view->GetTableText(), "Инструмент\tBid\tAsk\r\n1\t1.2500\t\r\n2\t2.5000\t\r\n");

  view->OnCommand(grid_cmd::kCopy);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), view->GetTableText());

  testsupport::TempDir dir;
  const auto path = (dir.path() / "t.txt").string();
  // Queued before the command, because the save asks for its path while OnCommand() runs.
  boxes->QueueFileAnswers({path});
  view->OnCommand(grid_cmd::kSave);
  // The file is written in code page 1251, while the clipboard check above compares the text as
  // UTF-8.
  EXPECT_EQ(testsupport::ReadFile(path), platform::text::ToCp1251(view->GetTableText()));
  const auto asked = boxes->FileRecords();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].request.save);
  EXPECT_EQ(asked[0].request.fileName, "Котировки.txt");
  EXPECT_EQ(asked[0].request.defaultExt, "txt");
}

TEST_F(GridViewTest, ASaveThatFailsShowsTheErrorAndKeepsTheOldFile) {
  Load("<Grid/>");
  testsupport::TempDir dir;
  const auto path = (dir.path() / "t.txt").string();
  testsupport::WriteFile(path, "old table");
  // A folder nobody may write to (root may: then a disk that fills up).
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored, it
  // lets the write fail with an error the view can show.
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  if (geteuid() == 0) {
    rlimit small = saved;
    // Lowers only the soft limit, so the saved value can be put back afterwards.
    small.rlim_cur = 4;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  boxes->QueueFileAnswers({path});
  view->OnCommand(grid_cmd::kSave);
  // The limit and the signal handling belong to the whole process, and the folder needs its rights
  // back before TempDir can empty it, so all are restored before any check.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(testsupport::ReadFile(path), "old table");
  const auto shown = boxes->Records();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, platform::ui::NoticeKind::Error);
  EXPECT_NE(shown[0].text.find(path), std::string::npos);
}

TEST_F(GridViewTest, FontSizeCommandsStayWithinTheSixSizes) {
  Load("<Grid><fontsize>4</fontsize></Grid>");
  // From 4 the index goes to 5 and stays there for the other two steps. Five of the seven smaller
  // steps then reach 0 and the last two change nothing.
  for (int i = 0; i < 3; ++i) view->OnCommand(grid_cmd::kLarger);
  EXPECT_EQ(view->Grid()->GetFontSizeIndex(), 5);
  for (int i = 0; i < 7; ++i) view->OnCommand(grid_cmd::kSmaller);
  EXPECT_EQ(view->Grid()->GetFontSizeIndex(), 0);
}

TEST_F(GridViewTest, HeaderArrowFollowsTheOrderTheGridSortsIn) {
  // A sort column of -1 means no column is sorted, so no arrow shows although an order is given.
  Load("<Grid><sortcol>-1</sortcol><order>1</order></Grid>");
  view->AddRows(3);
  EXPECT_EQ(HeaderImages(), (std::vector<int>{-1, -1, -1}));
  platform::gdi::RECT r{};
  ASSERT_TRUE(view->Grid()->GetCellRect(0, 1, r));
  const QPoint header(r.left + 5, r.top + 3);
  QTest::mouseClick(view->Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, header);
  QApplication::processEvents();
  EXPECT_TRUE(view->Grid()->GetSortAscending());
  // The first click on a column sorts it ascending; the second click on the same one turns the
  // order round.
  EXPECT_EQ(HeaderImages(), (std::vector<int>{-1, 0, -1}));
  QTest::mouseClick(view->Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, header);
  QApplication::processEvents();
  EXPECT_FALSE(view->Grid()->GetSortAscending());
  EXPECT_EQ(HeaderImages(), (std::vector<int>{-1, 1, -1}));
}

TEST_F(GridViewTest, SavedSettingsLoadBackIntoAnotherView) {
  Load("<Grid><sortcol>2</sortcol><order>1</order><fontsize>3</fontsize><color>1193046</color><columns>"
       "<column>-150</column><column>60</column><column>70</column></columns></Grid>");
  testsupport::TempDir dir;
  const auto save = [&](CGridView& v, const std::string& name) {
    XML_Parser::Writer w;
    EXPECT_TRUE(w.Open(dir.path() / name));
    v.SaveViewXml(w);
    // The writer is closed before the file is read back, so that the whole text is on disk.
    EXPECT_TRUE(w.Close());
    return testsupport::ReadFile(dir.path() / name);
  };
  const std::string first = save(*view, "a.xml");
  XML_Parser::Parser parser;
  std::unique_ptr<XML_Parser::Tag> tag(parser.ParseFile(dir.path() / "a.xml"));
  ASSERT_TRUE(tag);
  TestGridView again;
  again.LoadXml(*tag);
  // Saving, loading and saving again must give the same text. A setting lost in the very first
  // load would pass this, hence the searches for single values below.
  EXPECT_EQ(save(again, "b.xml"), first);
  EXPECT_NE(first.find("<fontsize>3</fontsize>"), std::string::npos) << first;
  // The widths go back to the file as they came, whatever their scale.
  EXPECT_NE(first.find("<column>-150</column>"), std::string::npos) << first;
  EXPECT_NE(first.find("<column>60</column>"), std::string::npos) << first;
  EXPECT_NE(first.find("<column>70</column>"), std::string::npos) << first;
}

TEST_F(GridViewTest, CellHelpersFormatInTheCLocale) {
  Load("<Grid/>");
  view->Grid()->SetRowCount(2);
  const OleDateTime when(2009, 3, 4, 5, 6, 7);
  // A precision of -1 fixes no number of decimals and leaves a trailing space; with 2, 1234.5678
  // rounds to 1234.57 without a thousands separator.
  view->SetCellNumber(1, 0, 1.5, -1);
  EXPECT_EQ(view->Grid()->GetItemText(1, 0), "1.5 ");
  view->SetCellNumber(1, 0, 1234.5678, 2);
  EXPECT_EQ(view->Grid()->GetItemText(1, 0), "1234.57");
  // Fills two cells: the date, day first, in the given column and the time in the next one.
  view->SetCellDateTime(1, 1, when);
  EXPECT_EQ(view->Grid()->GetItemText(1, 1), "04/03/2009");
  EXPECT_EQ(view->Grid()->GetItemText(1, 2), "05:06:07");
}

// The print dialog answered with a recording printer, whose calls stay
// readable after the job.
struct RecordingPrinterChooser : platform::print::PrintDialogHandler {
  // Stays null until a printer has been chosen, so tests check it before reading the calls.
  std::shared_ptr<const std::vector<platform::print::PrintCall>> calls;
  std::unique_ptr<platform::print::PrintDevice> ChoosePrinter() override {
    auto device = std::make_unique<platform::print::RecordingPrintDevice>(2000, 3000);
    // Taken before the device is handed over, since the caller owns it from then on and may
    // destroy it with the job.
    calls = device->SharedCalls();
    return device;
  }
};

TEST_F(GridViewTest, PrintingPrintsTheRowsUnderTheCaptionAsTitle) {
  auto chooser = std::make_shared<RecordingPrinterChooser>();
  const auto previous = platform::print::SetPrintDialogHandler(chooser);
  Load("<Grid/>");
  view->AddRows(2);
  view->OnCommand(grid_cmd::kPrint);
  // Put back before the assertions, as a failing ASSERT leaves the test at once and would keep the
  // chooser installed.
  platform::print::SetPrintDialogHandler(previous);
  ASSERT_TRUE(chooser->calls);
  ASSERT_FALSE(chooser->calls->empty());
  EXPECT_EQ(chooser->calls->front().kind, platform::print::PrintCall::Kind::StartDoc);
  EXPECT_EQ(chooser->calls->front().text, view->CaptionText());
  bool printedRow = false;
  // This is row 2's Bid, 1.25 * 2, so finding it shows that data rows print and not just the
  // header.
  for (const auto& call : *chooser->calls) printedRow = printedRow || call.text == "2.5000";
  EXPECT_TRUE(printedRow);
}

// Every row prints with its whole line: a text prints on an opaque white
// background, so none drawn after a line may cover it, and each row's
// line runs across the whole table.
TEST_F(GridViewTest, PrintedRowsKeepTheirWholeLines) {
  auto chooser = std::make_shared<RecordingPrinterChooser>();
  const auto previous = platform::print::SetPrintDialogHandler(chooser);
  Load("<Grid/>");
  view->AddRows(5);
  view->OnCommand(grid_cmd::kPrint);
  platform::print::SetPrintDialogHandler(previous);
  ASSERT_TRUE(chooser->calls);
  using Kind = platform::print::PrintCall::Kind;
  std::vector<platform::print::PrintCall> lines;
  int fontHeight = 0, texts = 0, right = 0;
  for (const auto& call : *chooser->calls) {
    // Positions start again on each page, so a line on an earlier page cannot be covered.
    if (call.kind == Kind::StartPage) lines.clear();
    if (call.kind == Kind::SelectFont) fontHeight = call.font.height;
    if (call.kind == Kind::Line) {
      lines.push_back(call);
      right = std::max(right, call.x2);
    }
    if (call.kind != Kind::Text) continue;
    ++texts;
    // Only lines drawn before this text can be hidden by it. A text at 100 with a font height of
    // 40 covers 100 to 139, so a line at 140 passes.
    for (const auto& line : lines)
      EXPECT_FALSE(line.y >= call.y && line.y < call.y + fontHeight)
          << "'" << call.text << "' at " << call.y << ".." << call.y + fontHeight << " covers the line at " << line.y;
  }
  // Keeps the checks inside the loop from passing just because little or nothing was printed.
  EXPECT_GT(texts, 6);
  int rowLines = 0;
  // Needs a second pass, because the table's right edge is known only after all lines have been
  // seen.
  for (const auto& call : *chooser->calls) {
    if (call.kind != Kind::Line) continue;
    ++rowLines;
    EXPECT_EQ(call.y, call.y2);
    EXPECT_EQ(call.x, 0);
    EXPECT_EQ(call.x2, right);
  }
  EXPECT_EQ(rowLines, 6) << "the header's and each row's";
}

TEST_F(GridViewTest, ContextMenuHoldsTheGridItemsInOrder) {
  Load("<Grid/>");
  std::vector<int> ids;
  // Entries without data, such as separators, are skipped. The expected ids are plain numbers, so
  // changing a command's value fails here as well as changing the order.
  for (QAction* action : view->ContextMenu()->actions())
    if (action->data().isValid()) ids.push_back(action->data().toInt());
  EXPECT_EQ(ids, (std::vector<int>{226, 227, 32930, 32901, 32931, 32932}));
}

}  // namespace
