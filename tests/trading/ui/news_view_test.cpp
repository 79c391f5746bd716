// The news view against the messages of its tasks: the headline list
// (newest on top, repeated updates add nothing, a row without a story shows
// its own text, a story asked for and arrived), the story font kept at 6 or
// more, and the story printed to PDF with its headline and lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QSplitter>
#include <QTreeWidget>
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
#include "platform/qt/qt_print_device.h"
#include "trading/ui/news_view.h"

namespace fs = std::filesystem;
using trading_views::CNewsView;

namespace {

struct NewsView : ::testing::Test {
  QWidget frame;
  DataManager manager;
  std::unique_ptr<CNewsView> view;

  void SetUp() override {
    frame.resize(800, 600);
    CVelmoraView::SetDataManager(&manager);
    view = std::make_unique<CNewsView>();
    view->setParent(&frame);
    view->resize(700, 500);
    view->OnInitialUpdate();
  }
  void TearDown() override {
    view.reset();
    manager.Run();
    CVelmoraView::SetDataManager(nullptr);
    platform::print::SetPrintDialogHandler(nullptr);
  }
  void Send(const NewsStore& store) {
    view->WindowProc(view_msg::kNewsHeadlines, 1, view_msg::Envelope(store).lparam());
  }
  void Story(int id, std::string text) {
    view->WindowProc(view_msg::kNewsStory, static_cast<platform::ui::WPARAM>(id),
                     view_msg::Envelope(text).lparam());
    text = "gone";  // the view keeps its own copy
  }
  QStringList Column(int column) const {
    QStringList texts;
    for (int r = 0; r < view->List()->topLevelItemCount(); ++r) texts << view->List()->topLevelItem(r)->text(column);
    return texts;
  }
  int Image(int row) const { return view->List()->topLevelItem(row)->data(0, Qt::UserRole + 1).toInt(); }
  void Choose(int row) {
    view->List()->setCurrentItem(view->List()->topLevelItem(row));
    view->OpenChosenStory();
  }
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
  EXPECT_EQ(view->GetViewType(), 11);
  EXPECT_EQ(view->GetViewName(), "News");
}

TEST_F(NewsView, HeadlinesComeNewestOnTopAndARepeatedUpdateAddsNothing) {
  const NewsStore store = TwoHeadlines();
  Send(store);
  Send(store);
  EXPECT_EQ(Column(1), QStringList({"Central bank meets", "Rates steady", "Dealing hours"}));
  EXPECT_EQ(Column(0), QStringList({" 14.12 11:45", " 14.12 10:30", " 14.12 09:05"}));
  EXPECT_EQ(Image(1), 1);   // the headline's state
  EXPECT_EQ(Image(0), -1);  // state 0: no picture
  NewsStore more = store;
  more.add(43, "Later news", 0, OleDateTime(2026, 12, 14, 12, 0, 0));
  Send(more);
  EXPECT_EQ(Column(1).first(), "Later news");
  EXPECT_EQ(Column(1).size(), 4);
}

TEST_F(NewsView, ARowWithoutAStoryShowsItsOwnTextAndAChosenStoryIsAskedThenShown) {
  Send(TwoHeadlines());
  Choose(2);
  EXPECT_EQ(view->StoryPane()->toPlainText(), "Dealing hours");
  EXPECT_EQ(view->PendingStory(), 0);

  Choose(0);
  EXPECT_EQ(Image(0), 2);
  EXPECT_EQ(view->PendingStory(), 42);
  Story(42, "     The bank meets today.");
  EXPECT_EQ(Image(0), 3);
  EXPECT_EQ(view->StoryPane()->toPlainText(), "     The bank meets today.");
  EXPECT_EQ(view->Story(), "     The bank meets today.");
  EXPECT_EQ(view->PendingStory(), 0);  // the view left the story's task

  Choose(1);
  Story(41, "");  // an empty story keeps the row as it was
  EXPECT_EQ(Image(1), 2);
}

TEST_F(NewsView, TheStoryFontStaysAtSixOrMore) {
  struct Case {
    const char* xml;
    int size;
  } cases[] = {
      {"<View type=\"11\"></View>", 12},
      {"<View type=\"11\"><FontSize>-5</FontSize></View>", 6},
      {"<View type=\"11\"><FontSize>0</FontSize></View>", 6},
      {"<View type=\"11\"><FontSize>20</FontSize></View>", 20},
  };
  for (const Case& c : cases) {
    XML_Parser::Parser parser;
    std::unique_ptr<XML_Parser::Tag> tag(parser.ParseString(std::string("<?xml version=\"1.0\"?>") + c.xml));
    ASSERT_TRUE(tag) << c.xml;
    CNewsView loaded;
    loaded.resize(600, 400);
    loaded.LoadXml(*tag);
    EXPECT_EQ(loaded.FontSize(), c.size) << c.xml;
    EXPECT_EQ(loaded.StoryPane()->font().pixelSize(), c.size) << c.xml;
  }
  for (int i = 0; i < 10; ++i) view->OnCommand(CNewsView::kFontSmaller);
  EXPECT_EQ(view->FontSize(), 6);
  view->OnCommand(CNewsView::kFontBigger);
  EXPECT_EQ(view->FontSize(), 7);
}

// What `print` puts into a PDF file, as pdftotext reads it back; empty
// when nothing was printed.
std::string PrintedText(const std::function<bool()>& print) {
  const fs::path pdf = fs::temp_directory_path() / ("corvant_news_" + std::to_string(::getpid()) + ".pdf");
  platform::print::SetPrintDialogHandler(std::make_shared<platform::print::ScriptedPrintDialog>([&] {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(pdf.string()));
    return std::make_unique<platform::qt::QtPrintDevice>(std::move(printer));
  }));
  std::string text;
  if (print())
    if (FILE* pipe = ::popen(("pdftotext -layout '" + pdf.string() + "' -").c_str(), "r")) {
      char buffer[512];
      while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
      ::pclose(pipe);
    }
  fs::remove(pdf);
  return text;
}

TEST_F(NewsView, TheStoryPrintedToPdfShowsItsHeadlineAndLines) {
  Send(TwoHeadlines());
  Choose(0);
  std::string story(100, 'x');
  Story(42, "Rates held at four percent " + story);
  const std::string text = PrintedText([this] { return view->PrintStory(); });
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.find("Central bank meets"), std::string::npos) << text;
  EXPECT_NE(text.find("Rates held at four percent"), std::string::npos) << text;
  // 100 letters after the blank: 80 on one line, the rest on the next.
  EXPECT_NE(text.find(std::string(80, 'x')), std::string::npos) << text;
  EXPECT_EQ(text.find(std::string(81, 'x')), std::string::npos) << text;
}

TEST_F(NewsView, TheHeadlinesPrintWithTheirHeaderAndTodaysOnlyThoseOfToday) {
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  const OleDateTime morning(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, 0, 5, 0);
  NewsStore store;
  store.add(7, "Holiday hours announced", 0, OleDateTime(2020, 1, 15, 9, 0, 0));
  store.add(8, "Rates open higher", 0, morning);
  store.add(9, "Central bank holds", 1, morning);
  Send(store);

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

}  // namespace
