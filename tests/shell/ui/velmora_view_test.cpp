/*
 * Checks how views live in splitter panes: how they are split, deleted, replaced, focused and
 * shown full screen, and how type numbers and XML elements lead to views. The Panes fixture
 * doubles as the ViewFrame and shows a main window whose root splitter holds the view under test.
 * A test puts in a NamedView, drives it by commands, mouse, keys or focus, calls Settle, then
 * looks at the pane afresh and at the names in Events. The frame, full-screen state, type chooser
 * and registered makers outlast a single test, so each has to be reset after use.
 */
#include "shell/ui/velmora_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/text/text.h"
#include "shell/ui/empty_view.h"
#include "shell/ui/pane_splitter.h"
#include "shell/ui/screen.h"
#include "shell/ui/view_types.h"

namespace {

// A data view that tells when its pane is given up and when it is gone.
struct Events {
  // Names are appended in call order, so comparing with a one-element list also proves that the
  // call came once and for no other view.
  std::vector<std::string> frameDeleted, destroyed;
};

// Reports type 6 but carries a free name, so a test can tell its own view from one that the
// program made for the pane. It has no data task and writes nothing to XML.
class NamedView : public CVelmoraView {
 public:
  NamedView(std::string name, Events& events) : m_name(std::move(name)), m_events(events) {}
  ~NamedView() override { m_events.destroyed.push_back(m_name); }
  bool HasDataTask() const override { return false; }
  int GetViewType() const override { return 6; }
  std::string GetViewName() const override { return m_name; }
  std::string GetTitle() const override { return m_name; }
  ViewTaskKey GetTaskKey() const override { return {}; }
  void SaveXml(XML_Parser::Writer&) override {}
  void OnFrameDelete() override { m_events.frameDeleted.push_back(m_name); }

 private:
  std::string m_name;
  // The destructor still writes here, so the Events object must outlive the view.
  Events& m_events;
};

// Registers itself as the views' frame, so what they ask of the program is answered from these
// members. Members are destroyed in reverse order: main goes first and takes its child widgets
// along, and their destructors can still reach screen and events.
struct Panes : ::testing::Test, ViewFrame {
  // The windows go first, while the records of their views still exist.
  Events events;
  std::vector<CVelmoraView*> activations;
  CScreen screen{"S"};
  QMainWindow main;
  // Owned by main once it is the central widget; the fixture never deletes it.
  KMainSplitter* root = nullptr;

  CScreen* CurrentScreen() override { return &screen; }
  QWidget* MainWindow() override { return &main; }
  std::string AppTitle() override { return "Corvant Pro"; }
  void ActiveViewChanged(CVelmoraView* view) override { activations.push_back(view); }

  void SetUp() override {
    SetViewFrame(this);
    // Five menus, so that position 3 ("Окна") has neighbours on both sides; the focus test expects
    // the view's menu in that place and "Помощь" still at 4.
    for (const char* title : {"Экран", "Вид", "Сервис", "Окна", "Помощь"}) main.menuBar()->addMenu(title);
    root = new KMainSplitter;
    main.setCentralWidget(root);
    main.resize(800, 600);
    root->SetPane(1, 0, new QWidget);
    main.show();
    Settle();
  }
  // A full-screen view has no parent, so destroying the main window would not destroy it. It is
  // put back into its pane first, while the frame is still set, and the next test starts with no
  // full-screen view.
  void TearDown() override {
    if (CVelmoraView::FullScreen()) CVelmoraView::FullScreenView()->ToggleFullScreen();
    SetViewFrame(nullptr);
  }
  // processEvents alone does not reliably carry out deleteLater when no event loop is running, so
  // deferred deletions are sent explicitly. The last pass handles the events which those deletions
  // posted in turn.
  static void Settle() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
  // The screen is set before the view enters the pane, and OnInitialUpdate comes last, when the
  // view already has its place. The pointer returned does not own the view: after a command that
  // deletes or replaces it, fetch the pane's view with ViewAt instead.
  NamedView* Put(PaneSplitter* splitter, int row, int col, const std::string& name) {
    auto* view = new NamedView(name, events);
    view->SetScreen(&screen);
    splitter->SetPane(row, col, view);
    view->OnInitialUpdate();
    return view;
  }
  // The cast to PaneSplitter is unchecked, so the widget passed must be one. The result is null
  // when the pane holds something other than a CVelmoraView, such as a plain QWidget or a nested
  // splitter.
  CVelmoraView* ViewAt(QWidget* splitter, int row, int col) {
    return qobject_cast<CVelmoraView*>(static_cast<PaneSplitter*>(splitter)->GetPane(row, col));
  }
};

TEST_F(Panes, SplittingKeepsTheViewTopLeftAndPutsAnEmptyViewInTheLastPaneHalfTheSizeEach) {
  struct Case {
    int command, rows, cols;
  };
  for (const Case c : {Case{view_cmd::kSplitVertically, 1, 2}, Case{view_cmd::kSplitHorizontally, 2, 1}}) {
    // In the second round this replaces the splitter left in the pane by the first, so both
    // commands start from a single view.
    NamedView* view = Put(root, 0, 0, "rates");
    const QSize before = view->size();
    ASSERT_TRUE(view->OnCommand(c.command));
    Settle();
    auto* split = qobject_cast<KSplitter*>(root->GetPane(0, 0));
    ASSERT_NE(split, nullptr) << c.command;
    EXPECT_EQ(split->GetRowCount(), c.rows);
    EXPECT_EQ(split->GetColumnCount(), c.cols);
    EXPECT_EQ(split->GetPane(0, 0), view);
    // The last pane is (0, 1) for one row of two and (1, 0) for two rows of one.
    CVelmoraView* added = ViewAt(split, c.rows - 1, c.cols - 1);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetViewType(), 1);
    EXPECT_EQ(added->GetScreen(), &screen);
    EXPECT_EQ(split->size(), before);
    // Half each, the bar's 5 pixels taken from the second.
    if (c.cols == 2) {
      // The division drops the remainder, so an odd pixel falls to the second pane: a width of 801
      // gives 400 and 801 - 400 - 5 = 396, and 400 + 5 + 396 is 801 again.
      EXPECT_EQ(view->width(), before.width() / 2);
      EXPECT_EQ(added->width(), before.width() - before.width() / 2 - 5);
    } else {
      EXPECT_EQ(view->height(), before.height() / 2);
      EXPECT_EQ(added->height(), before.height() - before.height() / 2 - 5);
    }
  }
}

TEST_F(Panes, DeletingOneOfTwoPanesGivesTheOtherTheSplittersPlace) {
  NamedView* kept = Put(root, 0, 0, "kept");
  kept->OnCommand(view_cmd::kSplitVertically);
  Settle();
  QWidget* split = root->GetPane(0, 0);
  CVelmoraView* added = ViewAt(split, 0, 1);
  // The pane about to go is made the active one, so that the check below can see the screen let go
  // of it.
  screen.SetActiveView(added);
  added->OnCommand(view_cmd::kDeleteFrame);
  Settle();
  EXPECT_EQ(root->GetPane(0, 0), kept);
  EXPECT_EQ(kept->geometry(), root->PaneRect(0, 0));
  EXPECT_EQ(screen.GetActiveView(), nullptr);
  // The surviving view is moved up into the root's pane, not made anew. The deleted one is an
  // empty view, which records nothing in Events.
  EXPECT_TRUE(events.destroyed.empty());
}

TEST_F(Panes, DeletingTheRootPaneLeavesAnEmptyViewThere) {
  NamedView* view = Put(root, 0, 0, "rates");
  view->OnCommand(view_cmd::kDeleteFrame);
  Settle();
  CVelmoraView* now = ViewAt(root, 0, 0);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->GetViewType(), 1);
  EXPECT_EQ(now->CaptionText(), "Пустое окно");
  EXPECT_EQ(events.frameDeleted, std::vector<std::string>{"rates"});
  EXPECT_EQ(events.destroyed, std::vector<std::string>{"rates"});
  // The replacement becomes the active view, though the test itself activated none.
  EXPECT_EQ(screen.GetActiveView(), now);
  // An empty view there stays as it is.
  now->OnCommand(view_cmd::kDeleteFrame);
  Settle();
  EXPECT_EQ(ViewAt(root, 0, 0), now);
}

TEST_F(Panes, DeletingAPaneAmongMoreThanTwoLeavesAnEmptyViewAndTheOthersUntouched) {
  auto* grid = new KSplitter(2, 2);
  root->SetPane(0, 0, grid);
  NamedView* a = Put(grid, 0, 0, "a");
  Put(grid, 0, 1, "b");
  Put(grid, 1, 0, "c");
  Put(grid, 1, 1, "d");
  a->OnCommand(view_cmd::kDeleteFrame);
  Settle();
  // With more than two panes the splitter stays, unlike the two-pane case, where the remaining
  // view takes over its place.
  ASSERT_EQ(root->GetPane(0, 0), grid);
  EXPECT_EQ(ViewAt(grid, 0, 0)->GetViewType(), 1);
  EXPECT_EQ(ViewAt(grid, 0, 1)->GetViewName(), "b");
  EXPECT_EQ(ViewAt(grid, 1, 0)->GetViewName(), "c");
  EXPECT_EQ(ViewAt(grid, 1, 1)->GetViewName(), "d");
  EXPECT_EQ(events.frameDeleted, std::vector<std::string>{"a"});
  EXPECT_EQ(events.destroyed, std::vector<std::string>{"a"});
}

// The two ways end differently: ReplaceView passes the active state on to the new view, while a
// bare SetPane leaves no active view.
TEST_F(Panes, TheActiveViewIsNoneOnceItsViewIsGoneWhateverRemovedIt) {
  NamedView* view = Put(root, 0, 0, "rates");
  screen.SetActiveView(view);
  view->ReplaceView(ViewClassFromType(1));
  Settle();
  CVelmoraView* empty = ViewAt(root, 0, 0);
  EXPECT_EQ(screen.GetActiveView(), empty);
  // The pane's window replaced behind the view's back.
  root->SetPane(0, 0, new QWidget);
  // There is no Settle before this check, so the screen must have dropped the view by the time
  // SetPane returns, not at some later event.
  EXPECT_EQ(screen.GetActiveView(), nullptr);
}

TEST_F(Panes, ReplacingWithNoClassOrOutsideASplitterChangesNothing) {
  NamedView* view = Put(root, 0, 0, "rates");
  for (int type : {0, 13, 16}) {
    EXPECT_EQ(ViewClassFromType(type), nullptr) << type;
    // The class is null here for each of the three types, and ReplaceView must take that as
    // nothing to do.
    view->ReplaceView(ViewClassFromType(type));
  }
  Settle();
  EXPECT_EQ(root->GetPane(0, 0), view);
  // Lives on the stack with no splitter around it, so none of the three calls may delete it; its
  // scope destroys it at the end of the test.
  NamedView loose("loose", events);
  loose.ReplaceView(ViewClassFromType(1));
  loose.SplitFrame(1, 2);
  loose.DeleteFrame();
  EXPECT_TRUE(events.frameDeleted.empty());
}

TEST_F(Panes, FullScreenTakesTheViewOutHidesTheMainWindowAndComesBackToItsPane) {
  NamedView* view = Put(root, 0, 0, "rates");
  const QRect rect = view->geometry();
  view->ToggleFullScreen();
  Settle();
  ASSERT_TRUE(CVelmoraView::FullScreen());
  EXPECT_TRUE(view->isWindow());
  EXPECT_EQ(view->pos(), QPoint(0, 0));
  EXPECT_EQ(view->size(), QGuiApplication::primaryScreen()->geometry().size());
  EXPECT_EQ(view->windowTitle(), "Corvant Pro[Full Screen View]");
  EXPECT_FALSE(main.isVisible());
  EXPECT_FALSE(main.isEnabled());
  // Split commands are ignored; only the full-screen button stays enabled.
  view->OnCommand(view_cmd::kSplitVertically);
  view->OnCommand(view_cmd::kDeleteFrame);
  // A split or a delete that went through would have given the view a new parent or removed it.
  EXPECT_EQ(view->parentWidget(), nullptr);
  for (int id : {view_cmd::kDeleteFrame, view_cmd::kSplitHorizontally, view_cmd::kSplitVertically})
    EXPECT_FALSE(view->CaptionButton(id)->isEnabled()) << id;
  EXPECT_TRUE(view->CaptionButton(view_cmd::kFullScreen)->isEnabled());
  EXPECT_EQ(view->CaptionButton(view_cmd::kFullScreen)->ImageIndex(), 3);
  platform::qt::CommandState state;
  view->OnUpdateCommand(view_cmd::kSplitVertically, state);
  EXPECT_FALSE(state.enabled);
  // The root keeps its layout while the window changes size.
  main.resize(700, 500);
  Settle();
  // Esc, bound on the view, brings it back.
  QTest::keyClick(view, Qt::Key_Escape);
  Settle();
  EXPECT_FALSE(CVelmoraView::FullScreen());
  EXPECT_EQ(root->GetPane(0, 0), view);
  EXPECT_FALSE(view->isWindow());
  EXPECT_TRUE(main.isVisible());
  EXPECT_TRUE(main.isEnabled());
  EXPECT_EQ(view->geometry(), root->PaneRect(0, 0));
  EXPECT_NE(rect, root->PaneRect(0, 0));  // the resize reached the pane after the return
  EXPECT_TRUE(view->CaptionButton(view_cmd::kDeleteFrame)->isEnabled());
}

TEST_F(Panes, DoubleClicksToggleFullScreenOnlyOnTheCaptionLeftOfTheButtons) {
  NamedView* view = Put(root, 0, 0, "rates");
  // The coordinates below hold for a width of 300: the caption takes x up to 251 and y up to 15,
  // so (251, 15) is the last point inside, and (252, 5) and (5, 16) are the first outside.
  view->resize(300, 200);
  struct Case {
    int x, y;
    bool caption;
  };
  for (const Case c : {Case{5, 5, true}, Case{251, 15, true}, Case{252, 5, false}, Case{299, 5, false},
                       Case{5, 16, false}, Case{100, 150, false}})
    EXPECT_EQ(view->IsOnCaption(c.x, c.y), c.caption) << c.x << "," << c.y;
  QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
  EXPECT_FALSE(CVelmoraView::FullScreen());
  QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 5));
  EXPECT_TRUE(CVelmoraView::FullScreen());
  view->ToggleFullScreen();
  EXPECT_FALSE(CVelmoraView::FullScreen());
}

TEST_F(Panes, CaptionButtonsSitRightToLeftWithTheCaptionLineBelow) {
  root->resize(300, 200 + 40);
  NamedView* view = Put(root, 0, 0, "rates");
  // Sized again after entering the pane, since the splitter gives it the pane's size, and the
  // positions below count from a right edge at 300.
  view->resize(300, 200);
  Settle();
  const int order[] = {view_cmd::kDeleteFrame, view_cmd::kFullScreen, view_cmd::kSplitHorizontally,
                       view_cmd::kSplitVertically};
  // Buttons are 13 wide at a step of 16, which leaves gaps of 3. The first starts at 285 and ends
  // 2 pixels before the edge at 300; then come 285 - 16 = 269, 253 and 237.
  const int xs[] = {285, 269, 253, 237};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(view->CaptionButton(order[i])->geometry(), QRect(xs[i], 1, 13, 13)) << order[i];
  const QImage image = view->grab().toImage();
  // Two points far apart on row 16 show that the line runs along the caption and is not just a
  // mark at its left end.
  EXPECT_EQ(image.pixelColor(5, 16), QColor(109, 143, 217));
  EXPECT_EQ(image.pixelColor(200, 16), QColor(109, 143, 217));
}

TEST_F(Panes, TheFocusMakesTheViewActiveAndPutsItsMenuAtPositionThree) {
  NamedView* a = Put(root, 0, 0, "a");
  a->OnCommand(view_cmd::kSplitVertically);
  Settle();
  CVelmoraView* b = ViewAt(root->GetPane(0, 0), 0, 1);
  // Qt delivers focus events only within the active window, so without this setFocus would not
  // activate the view.
  QApplication::setActiveWindow(&main);
  for (CVelmoraView* view : {static_cast<CVelmoraView*>(a), b}) {
    view->setFocus();
    Settle();
    EXPECT_EQ(screen.GetActiveView(), view);
    EXPECT_TRUE(view->IsActiveView());
    const QList<QAction*> bar = main.menuBar()->actions();
    // Still five on the second pass too: the newly focused view's menu takes the place of the
    // previous one and is not added beside it.
    ASSERT_EQ(bar.size(), 5);
    EXPECT_EQ(bar[3], view->ContextMenu()->menuAction());
    EXPECT_EQ(bar[3]->text(), "О&кна");
    EXPECT_EQ(bar[4]->text(), "Помощь");
  }
  EXPECT_FALSE(a->IsActiveView());
  EXPECT_EQ(activations.back(), b);
  // The window menu: split, split, delete, assign; grayed in full screen.
  QStringList texts;
  for (QAction* action : b->WindowMenu()->actions()) texts << action->text();
  // The empty text is the separator before the delete entry.
  EXPECT_EQ(texts, (QStringList{"Разделить &вертикально", "Разделить &горизонтально", "", "&Удалить окно",
                                "Выбрать &содержание"}));
}

TEST_F(Panes, AssignViewReplacesTheViewWithTheChosenTypeAndACancelChangesNothing) {
  NamedView* view = Put(root, 0, 0, "rates");
  // A chooser that returns 0 stands for a cancelled choice; any other number is the type to put
  // into the pane.
  CVelmoraView::SetTypeChooser([](QWidget*) { return 0; });
  view->OnCommand(view_cmd::kAssignView);
  Settle();
  EXPECT_EQ(root->GetPane(0, 0), view);
  CVelmoraView::SetTypeChooser([](QWidget*) { return 11; });
  view->OnCommand(view_cmd::kAssignView);
  Settle();
  CVelmoraView* news = ViewAt(root, 0, 0);
  ASSERT_NE(news, nullptr);
  EXPECT_EQ(news->GetViewType(), 11);
  EXPECT_EQ(news->GetViewName(), "News");
  EXPECT_FALSE(news->HasDataTask());
  // A double click in an empty view's body asks the same question.
  CVelmoraView::SetTypeChooser([](QWidget*) { return 1; });
  news->OnCommand(32929);
  Settle();
  CVelmoraView* empty = ViewAt(root, 0, 0);
  CVelmoraView::SetTypeChooser([](QWidget*) { return 4; });
  // The point (50, 60) lies below the caption, so the double click asks for a type and does not
  // toggle full screen.
  QTest::mouseDClick(empty, Qt::LeftButton, Qt::NoModifier, QPoint(50, 60));
  Settle();
  EXPECT_EQ(ViewAt(root, 0, 0)->GetViewName(), "Table_Trades");
  // The chooser is static and would otherwise answer for views in later tests.
  CVelmoraView::SetTypeChooser(nullptr);
}

}  // namespace

TEST(ViewTypes, TheTableNamesEveryTypeButThirteen) {
  const std::pair<int, const char*> names[] = {
      {1, "Empty"},       {2, "Chart"},         {3, "Table_Settled"},          {4, "Table_Trades"},
      {5, "Table_GTC_Orders"}, {6, "Table_RATES"}, {7, "Table_History_ofOrders"}, {8, "Table_Position_Review"},
      {9, "Table_Position_Account"}, {10, "Ticks"}, {11, "News"}, {12, "ScriptEditor"}, {14, "Chat"},
      {15, "SysMessages"}};
  for (const auto& [type, name] : names) {
    const ViewClass* cls = ViewClassFromType(type);
    ASSERT_NE(cls, nullptr) << type;
    EXPECT_STREQ(cls->name, name);
    // Create hands ownership to the caller. No frame is set in this test, so a view must come and
    // go without one.
    std::unique_ptr<CVelmoraView> view(cls->Create());
    EXPECT_EQ(view->GetViewType(), type);
    EXPECT_EQ(view->GetViewName(), name);
    EXPECT_FALSE(view->GetTitle().empty()) << type;
    EXPECT_EQ(view->CaptionText(), view->GetTitle()) << type;
  }
  for (int type : {-1, 0, 13, 16}) EXPECT_EQ(ViewClassFromType(type), nullptr) << type;
  EXPECT_EQ(ViewClassFromType(15)->title(), "Системные сообщения");
}

TEST(ViewTypes, ARegisteredMakerTakesThePlaceOfThePlaceholder) {
  Events events;
  // The maker holds a reference to the local events, so it has to be unregistered before this test
  // returns.
  RegisterViewClass(6, [&events] { return new NamedView("real rates", events); });
  EXPECT_TRUE(ViewClassRegistered(6));
  std::unique_ptr<CVelmoraView> view(ViewClassFromType(6)->Create());
  EXPECT_EQ(view->GetViewName(), "real rates");
  // A null maker removes the registration, and type 6 falls back to its placeholder.
  RegisterViewClass(6, nullptr);
  EXPECT_FALSE(ViewClassRegistered(6));
  std::unique_ptr<CVelmoraView> placeholder(ViewClassFromType(6)->Create());
  EXPECT_EQ(placeholder->GetViewName(), "Table_RATES");
}

TEST(ViewTypes, APlaceholderWritesItsViewElementBackAsItWasRead) {
  // Attribute order, values, nesting, texts and empty elements survive.
  const std::string element =
      "\r\n<View type=\"2\" name=\"Chart\">"
      "\r\n\t<Instrument z=\"1\" a=\"EUR/USD\">\r\n\t\t<Id>5</Id>\r\n\t\t<Empty/>\r\n\t</Instrument>"
      "\r\n\t<Period>60</Period>"
      "\r\n</View>";
  XML_Parser::Parser parser;
  std::unique_ptr<XML_Parser::Tag> tag(parser.ParseString("<?xml version=\"1.0\"?>" + element));
  ASSERT_NE(tag, nullptr);
  std::unique_ptr<CVelmoraView> view(ViewClassFromXml(*tag)->Create());
  view->LoadXml(*tag);
  tag.reset();  // the view keeps its own copy
  const auto path = std::filesystem::temp_directory_path() / "corvant_placeholder_view.xml";
  {
    XML_Parser::Writer writer;
    ASSERT_TRUE(writer.Open(path));
    view->SaveViewXml(writer);
    // Closed, and the writer destroyed at the end of this block, before the file is read back, so
    // the comparison sees the complete text.
    ASSERT_TRUE(writer.Close());
  }
  // Binary mode keeps the \r\n pairs as written; text mode on Windows would turn them into \n and
  // the comparison would fail.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::remove(path);
  // Only the element has to survive unchanged. The header is the writer's own and names an
  // encoding, which the parsed text did not.
  EXPECT_EQ(text.str(), "<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + element);
}

TEST(ViewTypes, AnEmptyViewHasNoTaskAndWritesAnEmptyViewElement) {
  CEmptyView view;
  EXPECT_FALSE(view.HasDataTask());
  EXPECT_TRUE(view.GetTaskKey().empty());
  const auto path = std::filesystem::temp_directory_path() / "corvant_empty_view.xml";
  {
    XML_Parser::Writer writer;
    ASSERT_TRUE(writer.Open(path));
    view.SaveViewXml(writer);
    ASSERT_TRUE(writer.Close());
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::remove(path);
  // An element without children still gets a separate closing tag on its own line, not the short
  // form that <Empty/> has in the test above.
  EXPECT_EQ(text.str(), "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<View type=\"1\" name=\"Empty\">\r\n</View>");
}
