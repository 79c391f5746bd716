// The news view against the messages of its tasks: the headline list
// (newest on top, repeated updates add nothing, a row without a story shows
// its own text, a story asked for and arrived), the story font kept at 6 or
// more, and the story printed to PDF with its headline and lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <filesystem>
#include <memory>

#include "data/data_manager.h"
#include "data/tasks/news_stores.h"
#include "data/tasks/view_messages.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "platform/print/recording_print_device.h"
#include "platform/qt/command_router.h"
#include "platform/qt/qt_print_device.h"
#include "shell/ui/background_list_ctrl.h"
#include "shell/ui/small_controls.h"
#include "trading/ui/news_view.h"

namespace fs = std::filesystem;
using trading_views::CNewsView;

namespace {

// A view of 700 x 500 inside a frame that stays hidden unless a test shows it. Messages go
// straight into WindowProc and choices are made by direct calls, so most checks need no event
// loop; the tests with keys and mouse clicks show the frame and run the events themselves.
struct NewsView : ::testing::Test {
  QWidget frame;
  DataManager manager;
  std::unique_ptr<CNewsView> view;

  void SetUp() override {
    frame.resize(800, 600);
    // The data manager is a static of the view class, so it is set before the view is made, and
    // TearDown clears it for the next test.
    CVelmoraView::SetDataManager(&manager);
    view = std::make_unique<CNewsView>();
    view->setParent(&frame);
    view->resize(700, 500);
    view->OnInitialUpdate();
  }
  void TearDown() override {
    // The view goes first, while the frame it is a child of and the shared manager pointer are
    // still there. The print dialog handler is global too, so one set by a test is taken out here.
    view.reset();
    manager.Run();
    CVelmoraView::SetDataManager(nullptr);
    platform::print::SetPrintDialogHandler(nullptr);
  }
  // The envelope is a temporary that lives until the end of this statement, so the view has to
  // take what it needs from the store during the call.
  void Send(const NewsStore& store) {
    view->WindowProc(view_msg::kNewsHeadlines, 1, view_msg::Envelope(store).lparam());
  }
  // `text` comes by value, so overwriting it after the call touches no caller's string; a view
  // that had kept a reference to it would fail the later checks of the story.
  void Story(int id, std::string text) {
    view->WindowProc(view_msg::kNewsStory, static_cast<platform::ui::WPARAM>(id),
                     view_msg::Envelope(text).lparam());
    text = "gone";  // the view keeps its own copy
  }
  // The texts of one column from the top row down, so the order of the list is the order of the
  // rows shown.
  QStringList Column(int column) const {
    QStringList texts;
    for (int r = 0; r < view->List()->topLevelItemCount(); ++r) texts << view->List()->topLevelItem(r)->text(column);
    return texts;
  }
  // The picture number kept as item data in the first column. -1 stands for no picture, while a
  // row where nothing was set would read as 0, because toInt gives 0 for an empty value.
  int Image(int row) const { return view->List()->topLevelItem(row)->data(0, Qt::UserRole + 1).toInt(); }
  // Rows count from the top, where the newest headline is: after TwoHeadlines, row 0 is story 42,
  // row 1 is story 41 and row 2 is the headline with id 0.
  void Choose(int row) {
    view->List()->setCurrentItem(view->List()->topLevelItem(row));
    view->OpenChosenStory();
  }
  // Three rows, two of them with a story to ask for: id 0 marks a headline that has none. They are
  // added oldest first, so the list has to turn them round, and the third argument is the state
  // the row's picture comes from.
  static NewsStore TwoHeadlines() {
    NewsStore store;
    store.add(0, "Dealing hours", 0, OleDateTime(2026, 12, 14, 9, 5, 0));
    store.add(41, "Rates steady", 1, OleDateTime(2026, 12, 14, 10, 30, 0));
    store.add(42, "Central bank meets", 0, OleDateTime(2026, 12, 14, 11, 45, 0));
    return store;
  }
};

TEST_F(NewsView, IsASplitterOfTheHeadlineListOverTheStoryBelowTheCaption) {
  ASSERT_NE(view->Splitter(), nullptr);
  EXPECT_EQ(view->Splitter()->orientation(), Qt::Vertical);
  EXPECT_EQ(view->Splitter()->widget(0), view->List());
  EXPECT_EQ(view->Splitter()->widget(1), view->StoryPane());
  EXPECT_EQ(view->Splitter()->geometry().top(), CVelmoraView::GetCaptionHeight());
  // The same number as the type attribute in the XML of the font test.
  EXPECT_EQ(view->GetViewType(), 11);
  EXPECT_EQ(view->GetViewName(), "News");
}

TEST_F(NewsView, HeadlinesComeNewestOnTopAndARepeatedUpdateAddsNothing) {
  const NewsStore store = TwoHeadlines();
  Send(store);
  // The same three ids a second time; the column checks below would show six rows if they were
  // added again.
  Send(store);
  EXPECT_EQ(Column(1), QStringList({"Central bank meets", "Rates steady", "Dealing hours"}));
  EXPECT_EQ(Column(0), QStringList({" 14.12 11:45", " 14.12 10:30", " 14.12 09:05"}));
  EXPECT_EQ(Image(1), 1);   // the headline's state
  EXPECT_EQ(Image(0), -1);  // state 0: no picture
  // A copy of the old store plus id 43, so one of its four headlines is new and the list grows
  // from 3 rows to 4.
  NewsStore more = store;
  more.add(43, "Later news", 0, OleDateTime(2026, 12, 14, 12, 0, 0));
  Send(more);
  EXPECT_EQ(Column(1).first(), "Later news");
  EXPECT_EQ(Column(1).size(), 4);
}

TEST_F(NewsView, ARowWithoutAStoryShowsItsOwnTextAndAChosenStoryIsAskedThenShown) {
  Send(TwoHeadlines());
  // The headline with id 0: its own text fills the pane at once and no request is left open.
  Choose(2);
  EXPECT_EQ(view->StoryPane()->toPlainText(), "Dealing hours");
  EXPECT_EQ(view->PendingStory(), 0);

  // Row 0 is story 42. Its picture is 2 while the story is awaited and 3 once the text has come,
  // and the leading blanks of the text must survive.
  Choose(0);
  EXPECT_EQ(Image(0), 2);
  EXPECT_EQ(view->PendingStory(), 42);
  Story(42, "     The bank meets today.");
  EXPECT_EQ(Image(0), 3);
  EXPECT_EQ(view->StoryPane()->toPlainText(), "     The bank meets today.");
  EXPECT_EQ(view->Story(), "     The bank meets today.");
  EXPECT_EQ(view->PendingStory(), 0);  // the view left the story's task

  // This row began with picture 1 from its state; choosing it sets 2, and the empty answer does
  // not move it on to 3.
  Choose(1);
  Story(41, "");  // an empty story keeps the row as it was
  EXPECT_EQ(Image(1), 2);
}

// A missing FontSize gives 12, and values outside 6 to 96 are brought to the nearer end. The two
// ends of the int range show that the limit is applied without the number wrapping round.
TEST_F(NewsView, TheStoryFontStaysBetweenSixAndNinetySix) {
  struct Case {
    const char* xml;
    int size;
  } cases[] = {
      {"<View type=\"11\"></View>", 12},
      {"<View type=\"11\"><FontSize>-5</FontSize></View>", 6},
      {"<View type=\"11\"><FontSize>0</FontSize></View>", 6},
      {"<View type=\"11\"><FontSize>20</FontSize></View>", 20},
      {"<View type=\"11\"><FontSize>2147483647</FontSize></View>", 96},
      {"<View type=\"11\"><FontSize>-2147483648</FontSize></View>", 6},
  };
  for (const Case& c : cases) {
    XML_Parser::Parser parser;
    std::unique_ptr<XML_Parser::Tag> tag(parser.ParseString(std::string("<?xml version=\"1.0\"?>") + c.xml));
    ASSERT_TRUE(tag) << c.xml;
    // A new view for each case, so a size loaded before cannot pass for the one expected now.
    CNewsView loaded;
    loaded.resize(600, 400);
    loaded.LoadXml(*tag);
    EXPECT_EQ(loaded.FontSize(), c.size) << c.xml;
    EXPECT_EQ(loaded.StoryPane()->font().pixelSize(), c.size) << c.xml;
  }
  // At the top of the range a bigger font stays there (near the integer
  // range it once overflowed).
  for (int i = 0; i < 100; ++i) view->OnCommand(CNewsView::kFontBigger);
  // One step is one pixel: from 12, a hundred steps would reach 112 without the upper limit.
  EXPECT_EQ(view->FontSize(), 96);
  // From 96, a hundred steps down would end at -4 without the lower limit.
  for (int i = 0; i < 100; ++i) view->OnCommand(CNewsView::kFontSmaller);
  EXPECT_EQ(view->FontSize(), 6);
  // One step up from the floor gives 7 at once, so the steps refused at 6 were not counted up
  // anywhere.
  view->OnCommand(CNewsView::kFontBigger);
  EXPECT_EQ(view->FontSize(), 7);
}

// What `print` puts into a PDF file, as pdftotext reads it back; empty
// when nothing was printed.
std::string PrintedText(const std::function<bool()>& print) {
  // The process id keeps test runs at the same time from writing to one file.
  const fs::path pdf = fs::temp_directory_path() / ("corvant_news_" + std::to_string(::getpid()) + ".pdf");
  // In place of a dialog the print gets a device that writes a PDF. The handler stays set after
  // this function until the next one replaces it or TearDown removes it.
  platform::print::SetPrintDialogHandler(std::make_shared<platform::print::ScriptedPrintDialog>([&] {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(pdf.string()));
    return std::make_unique<platform::qt::QtPrintDevice>(std::move(printer));
  }));
  std::string text;
  // The file is read back only when print() reports success. The final "-" sends pdftotext's
  // output to the pipe; without that program on the path the result is empty, just as when nothing
  // was printed.
  if (print())
    if (FILE* pipe = ::popen(("pdftotext -layout '" + pdf.string() + "' -").c_str(), "r")) {
      // fgets brings at most 511 characters at a time; a longer line comes in pieces, which the
      // appending joins again.
      char buffer[512];
      while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
      ::pclose(pipe);
    }
  // Removing a file that was never written is no error here, so a print that failed needs no case
  // of its own.
  fs::remove(pdf);
  return text;
}

TEST_F(NewsView, TheStoryPrintedToPdfShowsItsHeadlineAndLines) {
  Send(TwoHeadlines());
  Choose(0);
  // A single word longer than a printed line, so it cannot be broken at a blank.
  std::string story(100, 'x');
  Story(42, "Rates held at four percent " + story);
  const std::string text = PrintedText([this] { return view->PrintStory(); });
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.find("Central bank meets"), std::string::npos) << text;
  EXPECT_NE(text.find("Rates held at four percent"), std::string::npos) << text;
  // 100 letters after the blank: 80 on one line, the rest on the next.
  EXPECT_NE(text.find(std::string(80, 'x')), std::string::npos) << text;
  // Finding 80 letters but not 81 in a row pins the break to exactly 80; the other 20 follow on
  // the next line.
  EXPECT_EQ(text.find(std::string(81, 'x')), std::string::npos) << text;
}

TEST_F(NewsView, TheHeadlinesPrintWithTheirHeaderAndTodaysOnlyThoseOfToday) {
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  // Five past midnight of the current local day. tm counts years from 1900 and months from 0, so
  // December, 11 there, becomes 12.
  const OleDateTime morning(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, 0, 5, 0);
  NewsStore store;
  // A date long past, so this headline belongs in the full list and not in today's.
  store.add(7, "Holiday hours announced", 0, OleDateTime(2020, 1, 15, 9, 0, 0));
  store.add(8, "Rates open higher", 0, morning);
  store.add(9, "Central bank holds", 1, morning);
  Send(store);

  // `shown` holds texts the PDF must contain, `left` those it must not; the full list leaves
  // nothing out.
  struct Case {
    bool today;
    const char* header;
    std::vector<const char*> shown, left;
  };
  for (const Case& c : {Case{false, "Заголовки новостей", {"Holiday hours", "Rates open", "Central bank"}, {}},
                        Case{true, "Заголовки сегодняшних новостей", {"Rates open", "Central bank"}, {"Holiday"}}}) {
    SCOPED_TRACE(c.header);
    const std::string text = PrintedText([&] { return view->PrintHeadlines(c.today); });
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find(c.header), std::string::npos) << text;
    for (const char* headline : c.shown) EXPECT_NE(text.find(headline), std::string::npos) << headline << "\n" << text;
    for (const char* headline : c.left) EXPECT_EQ(text.find(headline), std::string::npos) << headline << "\n" << text;
  }
}

TEST_F(NewsView, TheCommandTableSizesTheFontPrintsEveryHeadlineAndCopiesTheSelection) {
  Send(TwoHeadlines());
  // The router hands a command to its active view, so these checks go through the view's command
  // table and not through its methods.
  platform::qt::CommandRouter router;
  router.SetActiveView(view.get());
  EXPECT_TRUE(router.Route(CNewsView::kFontBigger));
  EXPECT_EQ(view->StoryPane()->font().pixelSize(), 13);
  EXPECT_TRUE(router.Route(CNewsView::kFontSmaller));
  EXPECT_TRUE(router.Route(CNewsView::kFontSmaller));
  EXPECT_EQ(view->FontSize(), 11);
  EXPECT_EQ(view->StoryPane()->font().pixelSize(), 11);
  EXPECT_TRUE(router.Route(32935));  // handled, does nothing

  // The standard print command prints the whole list.
  auto recorded = std::make_shared<std::vector<std::shared_ptr<const std::vector<platform::print::PrintCall>>>>();
  // The view takes over the device, so the test keeps the shared list of its calls, which can
  // still be read when the device is gone.
  platform::print::SetPrintDialogHandler(std::make_shared<platform::print::ScriptedPrintDialog>([recorded] {
    auto device = std::make_unique<platform::print::RecordingPrintDevice>(4800, 6600);
    recorded->push_back(device->SharedCalls());
    return device;
  }));
  EXPECT_TRUE(router.Route(CNewsView::kPrint));
  // One command asks for one device; a second entry would mean the list was printed twice.
  ASSERT_EQ(recorded->size(), 1u);
  // The bar after each text keeps a headline from being matched across two separate calls.
  std::string texts;
  for (const auto& call : *recorded->front())
    if (call.kind == platform::print::PrintCall::Kind::Text) texts += call.text + "|";
  for (const char* want : {"Заголовки новостей", "Central bank meets", "Rates steady", "Dealing hours"})
    EXPECT_NE(texts.find(want), std::string::npos) << want << "\n" << texts;

  // Copy takes the pane's selection; with none it is greyed.
  Choose(2);
  // The state is there but disabled: the view knows the command, yet freshly shown text has no
  // selection.
  auto state = router.QueryState(CNewsView::kCopy);
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->enabled);
  view->StoryPane()->selectAll();
  EXPECT_TRUE(router.QueryState(CNewsView::kCopy)->enabled);
  EXPECT_TRUE(router.Route(CNewsView::kCopy));
  EXPECT_EQ(QApplication::clipboard()->text(), "Dealing hours");
}

TEST_F(NewsView, ArrowKeysEmptyThePaneAndOpenTheNextStoryAndKeypadSignsSizeTheFont) {
  Send(TwoHeadlines());
  // Focus and key events need a window really on the screen, so this test shows the frame.
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  Choose(2);
  ASSERT_EQ(view->StoryPane()->toPlainText(), "Dealing hours");
  view->List()->setFocus();
  // Up from row 2 lands on row 1, which is story 41.
  QTest::keyClick(view->List(), Qt::Key_Up);
  QApplication::processEvents();  // the list's word comes posted
  EXPECT_EQ(view->PendingStory(), 41);
  EXPECT_EQ(view->StoryPane()->toPlainText(), "");  // emptied before the story was asked for
  EXPECT_EQ(Image(1), 2);
  // Home moves on to row 0 while story 41 is still unanswered; the newer request takes its place.
  QTest::keyClick(view->List(), Qt::Key_Home);
  QApplication::processEvents();
  EXPECT_EQ(view->PendingStory(), 42);

  QTest::keyClick(view->List(), Qt::Key_Plus, Qt::KeypadModifier);
  QApplication::processEvents();
  EXPECT_EQ(view->FontSize(), 13);
  // The keypad signs work from both halves of the view: plus in the list took 12 to 13, two
  // minuses in the pane bring it to 11.
  view->StoryPane()->setFocus();
  QTest::keyClick(view->StoryPane(), Qt::Key_Minus, Qt::KeypadModifier);
  QTest::keyClick(view->StoryPane(), Qt::Key_Minus, Qt::KeypadModifier);
  QApplication::processEvents();
  EXPECT_EQ(view->FontSize(), 11);
}

TEST_F(NewsView, ARightClickOnTheListOrThePaneOpensTheChosenStoryAndTheViewsMenu) {
  Send(TwoHeadlines());
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  // The row is made current but the test does not open it; the right click has to do that.
  view->List()->setCurrentItem(view->List()->topLevelItem(2));
  // Item views take mouse events on their viewport, and visualItemRect is in the viewport's
  // coordinates as well.
  QTest::mouseClick(view->List()->viewport(), Qt::RightButton, Qt::NoModifier,
                    view->List()->visualItemRect(view->List()->topLevelItem(2)).center());
  QApplication::processEvents();
  EXPECT_EQ(view->StoryPane()->toPlainText(), "Dealing hours");
  ASSERT_NE(view->ContextMenu(), nullptr);
  EXPECT_TRUE(view->ContextMenu()->isVisible());
  // Hidden again, so that the next visibility check proves the click on the pane opened the menu
  // anew.
  view->ContextMenu()->hide();
  QTest::mouseClick(view->StoryPane()->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
  QApplication::processEvents();
  EXPECT_TRUE(view->ContextMenu()->isVisible());
  view->ContextMenu()->hide();
  // The print items follow the window menu.
  QStringList items;
  // The texts are compared whole, with the & that marks the shortcut letter.
  for (QAction* action : view->ContextMenu()->actions()) items << action->text();
  EXPECT_TRUE(items.contains("Распечатать &новость")) << items.join("|").toStdString();
}

TEST_F(NewsView, TheListHasItsOwnColoursFontsAndGridLine) {
  BackgroundListCtrl& list = *view->List();
  // The lowest byte is red and the highest blue: 0xE2F6FB holds FB = 251 red, F6 = 246 green and
  // E2 = 226 blue.
  EXPECT_EQ(list.BkColor(), 0xE2F6FBu);         // RGB(251, 246, 226)
  EXPECT_EQ(list.HighlightColor(), 0xC76A33u);  // RGB(51, 106, 199)
  EXPECT_EQ(list.TextColorOf(0, -1), 0x666666u);
  EXPECT_EQ(list.TextColorOf(1, 1), 0x666666u);
  EXPECT_EQ(list.HighlightMode(), BackgroundListCtrl::kHighlightRow);
  EXPECT_TRUE(list.HasGridPen());
  ASSERT_TRUE(list.ItemFont());
  // family() gives the name asked for, not the font found, so this holds on a machine without
  // Verdana too.
  EXPECT_EQ(list.ItemFont()->family(), QFont("Verdana").family());
  EXPECT_EQ(list.ItemFont()->weight(), QFont::Bold);
  // The header keeps its normal weight although the rows are bold.
  EXPECT_EQ(list.header()->font().weight(), QFont::Normal);
  EXPECT_EQ(view->StoryPane()->BackgroundColor(), 0xF7F0E7u);
  EXPECT_TRUE(view->StoryPane()->isReadOnly());
}

}  // namespace

namespace {

// The first column (from `from`, before `to`) holding a dark pixel between
// the header's top and bottom lines; -1 when there is none.
int FirstInk(const QImage& image, int from, int to) {
  // Columns go left to right, held inside the image. The limit of 160 lies between the text's grey
  // of 103 and the header's background, whose grey is about 231.
  for (int x = std::max(from, 0); x < std::min(to, image.width()); ++x)
    for (int y = 1; y < image.height() - 1; ++y)
      if (qGray(image.pixel(x, y)) < 160) return x;
  return -1;
}

}  // namespace

// Each title's ink is measured twice, in the grabbed header and drawn alone at 0. Taking off the
// section's start and the letter's own blank leaves the indent: ink at 128 in a section starting
// at 120, with a blank of 3, gives 5.
TEST_F(NewsView, HeaderTextsBeginTwentyFivePixelsInForTheFirstColumnAndFiveForTheOthers) {
  QHeaderView* header = view->List()->header();
  const auto check = [&](const char* order) {
    SCOPED_TRACE(order);
    const QImage picture = header->grab().toImage();
    for (int visual = 0; visual < header->count(); ++visual) {
      const int logical = header->logicalIndex(visual);
      const QString text = header->model()->headerData(logical, Qt::Horizontal).toString();
      // Where the text's own ink starts when it is drawn at 0 in the header's font.
      QImage alone(200, picture.height(), QImage::Format_RGB32);
      // The light background is not counted as ink.
      alone.fill(QColor(236, 233, 216));
      {
        // The painter has a block of its own so that it is finished before the image's pixels are
        // read.
        QPainter painter(&alone);
        painter.setFont(header->font());
        painter.setPen(QColor(103, 103, 103));
        painter.drawText(QRect(0, 0, 200, alone.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
      }
      const int bearing = FirstInk(alone, 0, alone.width());
      // -1 would mean the title drew no ink, and the subtraction below would be meaningless.
      ASSERT_GE(bearing, 0) << text.toStdString();
      const int x = header->sectionViewportPosition(logical);
      // The indent goes by the place on the screen, not by the column's own index. The search
      // stops two pixels before the section's end.
      EXPECT_EQ(FirstInk(picture, x, x + header->sectionSize(logical) - 2) - x - bearing, visual == 0 ? 25 : 5)
          << text.toStdString();
    }
  };
  check("as laid out");
  // Column 1 now stands first, so it must take the indent of 25 and the former first column that
  // of 5.
  header->moveSection(1, 0);
  check("subject first");
}
