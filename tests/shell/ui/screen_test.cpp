/*
 * Runs CScreen against real Qt widgets and files in a temporary folder, mostly by saving a screen,
 * loading it into another and comparing bytes. The fixture hands CScreen a frame, a screen list
 * and a folder, and installs scripted dialogs: a test queues answers before the call that asks and
 * reads the records afterwards. Load reads a layout from a file, Show puts it into windows under
 * the root splitter, and a later save writes what those windows hold. The damage tests check the
 * opposite duty, that a file the screen could not use keeps its bytes.
 */
#include "shell/ui/screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "platform/ui/dialogs.h"
#include "resources/embedded_files.h"
#include "shell/ui/empty_view.h"
#include "shell/ui/pane_splitter.h"
#include "shell/ui/tab_view.h"
#include "shell/ui/view_types.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps "\r\n" as stored, which the byte comparisons need. A file that cannot be
// opened gives an empty string rather than an error, so two missing files would compare equal;
// assert that a save succeeded before comparing its result.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// next call reads it. An existing file is truncated first.
void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// processEvents does not carry out deleteLater when called outside a running event loop, so the
// deferred deletes are sent by hand. The last pass handles whatever those deletions posted. Call
// it after a command that replaces panes and before looking the panes up again.
void SettleScreen() {
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

struct Screens : ::testing::Test {
  fs::path dir;
  QWidget frame;
  shell::ScreenList list;
  std::shared_ptr<platform::ui::ScriptedDialogs> dialogs = std::make_shared<platform::ui::ScriptedDialogs>();

  void SetUp() override {
    // The process id and the test name keep test processes running side by side out of each
    // other's files.
    dir = fs::temp_directory_path() /
          ("corvant_screens_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier run with the same process id may have left a folder behind; its files would upset
    // the tests that expect a path to be absent.
    fs::remove_all(dir);
    fs::create_directories(dir);
    frame.resize(800, 600);
    // The host holds plain pointers to the fixture's frame and list, so TearDown clears it before
    // those members are destroyed. "alice" comes back as the prefix of default file names, as in
    // alice_Main.scr, and the folder is passed with its closing slash.
    CScreen::SetHost({&frame, &list, "alice", dir.string() + "/", {}, {}, {}});
    platform::ui::SetDialogHandler(dialogs);
  }
  void TearDown() override {
    platform::ui::SetDialogHandler(nullptr);
    CScreen::SetHost({});
    std::error_code ec;
    // A test may have taken write permission from the folder, and without it the entries inside
    // could not be removed. The error_code forms keep a failed cleanup from throwing.
    fs::permissions(dir, fs::perms::owner_all, ec);
    fs::remove_all(dir, ec);
  }
  // A screen that is shown, with a view split as the menu does it.
  static CVelmoraView* ContentView(CScreen& screen) {
    // Row 0 of the root is the content and row 1 the tab strip. The cast gives null once the
    // content is a splitter, so this finds the view only while the content is not split.
    return qobject_cast<CVelmoraView*>(screen.GetRootSplitter()->GetPane(0, 0));
  }
  std::string Path(const char* name) const { return (dir / name).string(); }
};

TEST_F(Screens, ASavedLayoutWithNestedSplittersLoadsAndSavesToTheSameBytes) {
  {
    CScreen screen("Main");
    screen.Show();
    CVelmoraView* view = ContentView(screen);
    view->OnCommand(view_cmd::kSplitVertically);
    SettleScreen();
    auto* split = qobject_cast<KSplitter*>(screen.GetRootSplitter()->GetPane(0, 0));
    ASSERT_NE(split, nullptr);
    // The first split leaves two panes side by side, (0, 0) and (0, 1); splitting the right one
    // puts a splitter inside a splitter.
    qobject_cast<CVelmoraView*>(split->GetPane(0, 1))->OnCommand(view_cmd::kSplitHorizontally);
    SettleScreen();
    ASSERT_TRUE(screen.SaveAs(Path("first.scr")));
  }
  // Made without a name, so the "Main" expected below can only have come from the file.
  CScreen again;
  ASSERT_TRUE(again.Load(Path("first.scr")));
  EXPECT_EQ(again.GetName(), "Main");
  again.Show();
  auto* split = qobject_cast<KSplitter*>(again.GetRootSplitter()->GetPane(0, 0));
  ASSERT_NE(split, nullptr);
  EXPECT_NE(qobject_cast<KSplitter*>(split->GetPane(0, 1)), nullptr);
  EXPECT_NE(again.GetTabView(), nullptr);
  ASSERT_TRUE(again.SaveAs(Path("second.scr")));
  EXPECT_EQ(Read(Path("first.scr")), Read(Path("second.scr")));
  EXPECT_FALSE(again.HasLayout());  // the windows hold the layout now
}

TEST_F(Screens, ConversionQuestionsAndTheirAnswers) {
  struct Case {
    const char* version;  // the root's attribute, nullptr: none
    platform::ui::BoxAnswer answer;
    const char* box;  // the second box, nullptr: none
  };
  const Case cases[] = {
      {"3", platform::ui::BoxAnswer::Yes, "No appropriate converter!"},
      {"-1", platform::ui::BoxAnswer::Yes, "No appropriate converter!"},
      {"1", platform::ui::BoxAnswer::No, nullptr},
      {nullptr, platform::ui::BoxAnswer::No, nullptr},
  };
  for (const Case& c : cases) {
    // With version "3" the root reads <Screen name="Old" version="3">; with nullptr the attribute
    // is left out altogether.
    const std::string text = "<?xml version=\"1.0\"?><Screen name=\"Old\"" +
                             (c.version ? std::string(" version=\"") + c.version + "\"" : std::string()) +
                             "><Nodes/></Screen>";
    Write(Path("old.scr"), text);
    // Fresh dialogs for each case, so that the record count below starts from zero.
    dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
    platform::ui::SetDialogHandler(dialogs);
    dialogs->QueueQuestionAnswers({c.answer});
    CScreen screen("Keep");
    EXPECT_FALSE(screen.Load(Path("old.scr"))) << (c.version ? c.version : "none");
    EXPECT_EQ(screen.GetName(), "Keep");
    EXPECT_FALSE(screen.HasLayout());
    const auto records = dialogs->Records();
    // Yes leads to a second box saying that no converter fits; No ends the load after the question
    // alone.
    ASSERT_EQ(records.size(), c.box ? 2u : 1u);
    EXPECT_EQ(records[0].text, "Устаревший формат файла экрана. Конвертировать?");
    EXPECT_EQ(records[0].caption, Path("old.scr"));
    if (c.box) {
      EXPECT_EQ(records[1].text, c.box);
    }
    EXPECT_EQ(Read(Path("old.scr")), text);  // the old file is left as it was
  }
}

TEST_F(Screens, AnAcceptedConversionReplacesTheFileAndLoadsIt) {
  // Works on a copy because an accepted conversion writes over the file it was given.
  fs::copy_file(fs::path(CORVANT_TEST_DATA_DIR) / "shell/screens/version1.scr", Path("v1.scr"));
  dialogs->QueueQuestionAnswers({platform::ui::BoxAnswer::Yes});
  CScreen screen("x");
  ASSERT_TRUE(screen.Load(Path("v1.scr")));
  EXPECT_EQ(Read(Path("v1.scr")), Read(fs::path(CORVANT_TEST_DATA_DIR) / "shell/screens/version1_converted.scr"));
  screen.Show();
  EXPECT_NE(qobject_cast<KSplitter*>(screen.GetRootSplitter()->GetPane(0, 0)), nullptr);

  // The same file with the tab strip as the root's first pane converts into
  // no layout a screen can show: the conversion fails and the old file
  // stays as it was.
  std::string swapped = Read(fs::path(CORVANT_TEST_DATA_DIR) / "shell/screens/version1.scr");
  // 18 is the length of "<child1>1</child1>". The two searches use different tags, so the second
  // cannot hit what the first wrote; if the data file lost either text, replace would throw on
  // npos instead of testing an unswapped file.
  swapped.replace(swapped.find("<child1>1</child1>"), 18, "<child1>2</child1>");
  swapped.replace(swapped.find("<child2>2</child2>"), 18, "<child2>1</child2>");
  Write(Path("v1.scr"), swapped);
  dialogs->QueueQuestionAnswers({platform::ui::BoxAnswer::Yes});
  CScreen refused("y");
  EXPECT_FALSE(refused.Load(Path("v1.scr")));
  EXPECT_EQ(Read(Path("v1.scr")), swapped);
  ASSERT_FALSE(dialogs->Records().empty());
  EXPECT_EQ(dialogs->Records().back().text, "Ошибка конвертации файла");
}

// A file that reads whole but whose layout the screen cannot build (one
// changed digit, a doubled Node) is damage: the load says so, the bytes
// are copied aside, the screen shows the empty layout, and saving it as
// the close does leaves the file as it was, until the trader places
// something on the screen.
TEST_F(Screens, AFileWithoutAUsableLayoutIsKeptUntilTheTraderPlacesSomething) {
  const std::string tabs = "<Node row=\"1\" col=\"0\" LEVEL=\"1\" CLASS=\"3\"><cx>800</cx><cy>37</cy></Node>";
  const std::string view =
      "<Node row=\"0\" col=\"0\" LEVEL=\"2\" CLASS=\"2\"><View type=\"6\" name=\"Table_RATES\">"
      "<Grid/></View><cx>1</cx><cy>1</cy></Node>";
  // Wraps panes in a nested splitter node at LEVEL 1, beside the tab strip; the panes themselves
  // are at LEVEL 2 and the root, added in the loop, at LEVEL 0.
  const auto split = [](const std::string& rows, const std::string& cols, const std::string& panes) {
    return "<Node row=\"0\" col=\"0\" LEVEL=\"1\" CLASS=\"0\"><rows>" + rows + "</rows><cols>" + cols +
           "</cols><Nodes>" + panes + "</Nodes><cx>9</cx><cy>9</cy></Node>";
  };
  const std::string second =
      "<Node row=\"0\" col=\"1\" LEVEL=\"2\" CLASS=\"2\"><View type=\"2\" name=\"Chart\"/>"
      "<cx>1</cx><cy>1</cy></Node>";
  // The first case is the control: it must load, which shows that the others fail because of their
  // single change. Each change is made on a copy of the shared strings.
  struct Case {
    const char* what;
    std::string panes;
  } cases[] = {
      {"the layout whole", split("1", "2", view + second) + tabs},
      {"a pane's row 0 made 5",
       split("1", "2", view + std::string(second).replace(second.find("row=\"0\""), 7, "row=\"5\"")) + tabs},
      {"CLASS 2 made 7",
       split("1", "2", view + std::string(second).replace(second.find("CLASS=\"2\""), 9, "CLASS=\"7\"")) + tabs},
      {"CLASS 2 made 3",
       split("1", "2", view + std::string(second).replace(second.find("CLASS=\"2\""), 9, "CLASS=\"3\"")) + tabs},
      {"cols 2 made 7", split("1", "7", view + second) + tabs},
      {"a doubled Node", split("1", "2", view + second + second) + tabs},
      {"a window type without a view class",
       split("1", "2", view + std::string(second).replace(second.find("type=\"2\""), 8, "type=\"13\"")) + tabs},
      {"the tab strip's row made 0",
       split("1", "2", view + second) + std::string(tabs).replace(tabs.find("row=\"1\""), 7, "row=\"0\"")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool whole = std::string_view(c.what) == "the layout whole";
    const std::string bytes =
        "<?xml version=\"1.0\"?><Screen name=\"Mine\" version=\"2\"><Nodes>"
        "<Node row=\"-1\" col=\"-1\" LEVEL=\"0\" CLASS=\"1\"><rows>2</rows><cols>1</cols><Nodes>" +
        c.panes + "</Nodes><cx>1</cx><cy>1</cy></Node></Nodes></Screen>";
    // Removes the previous case's copy, so the one compared below was made by this case.
    fs::remove(Path("mine.scr.damaged"));
    Write(Path("mine.scr"), bytes);
    CScreen screen;
    EXPECT_EQ(screen.Load(Path("mine.scr")), whole);
    if (whole) continue;
    EXPECT_EQ(screen.LoadProblem(), CScreen::FileProblem::NoLayout);
    // The message must carry the name passed in, not the "Mine" written in the file.
    const std::string told = screen.KeepUnreadFile("Listed");
    EXPECT_NE(told.find("«Listed» (" + Path("mine.scr") + ") не содержит раскладки"), std::string::npos) << told;
    EXPECT_NE(told.find(Path("mine.scr.damaged")), std::string::npos) << told;
    EXPECT_EQ(Read(Path("mine.scr.damaged")), bytes);
    screen.Show();
    CVelmoraView* content = ContentView(screen);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->GetViewType(), 1);
    // Of the frame's 600 pixels the tab strip takes 37 and the bar between the panes 3, which
    // leaves 560.
    EXPECT_EQ(content->size(), QSize(800, 600 - 37 - 3));
    EXPECT_NE(screen.GetTabView(), nullptr);
    EXPECT_TRUE(screen.Save(false));
    EXPECT_EQ(Read(Path("mine.scr")), bytes) << "an untouched screen is not written over its file";

    // The trader splits the view: that layout is theirs, and is written.
    content->OnCommand(view_cmd::kSplitVertically);
    SettleScreen();
    EXPECT_TRUE(screen.Save(false));
    EXPECT_NE(Read(Path("mine.scr")), bytes);
    EXPECT_EQ(Read(Path("mine.scr.damaged")), bytes);
    CScreen again;
    EXPECT_TRUE(again.Load(Path("mine.scr")));
  }
}

// Single bits flipped anywhere in a welcome layout: whatever the flip
// makes of the file, the screen either shows the layout it read, or the
// file keeps its bytes through the close's save and any copy holds them
// too. No flip leaves the screen empty with its file written over.
TEST_F(Screens, NoFlippedBitCostsTheFile) {
  const std::string welcome(resources::WelcomeScreens()[0].bytes);
  // A fixed seed and a plain modulo give the same bits on each platform, which a standard
  // distribution would not promise; a failure can be repeated from the traced bit number.
  std::mt19937 random(117);
  for (int i = 0; i < 200; ++i) {
    std::string bytes = welcome;
    const std::size_t bit = random() % (bytes.size() * 8);
    // Bit 19, for example, is in byte 2 (19 / 8) under the mask 1 << 3.
    bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
    SCOPED_TRACE("bit " + std::to_string(bit));
    // Leftovers of the previous round go first, or an old .damaged copy could stand in for a
    // missing one.
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    Write(Path("alice_Welcome1.scr"), bytes);
    CScreen screen;
    const bool loaded = screen.Load(Path("alice_Welcome1.scr"));
    screen.KeepUnreadFile("Котировки");
    screen.Show();
    CVelmoraView* content = ContentView(screen);
    // View type 1 is the empty view. A null content means that the pane holds a splitter, which
    // counts as a layout shown.
    const bool shown = loaded && !(content && content->GetViewType() == 1);
    EXPECT_EQ(loaded, shown) << "a layout read is the one shown";
    screen.Save(false);
    if (!shown) {
      EXPECT_EQ(Read(Path("alice_Welcome1.scr")), bytes);
    }
    // After NotConverted no copy is demanded; the file itself was already checked above.
    if (screen.LoadProblem() != CScreen::FileProblem::None &&
        screen.LoadProblem() != CScreen::FileProblem::NotConverted) {
      EXPECT_EQ(Read(Path("alice_Welcome1.scr.damaged")), bytes);
    }
  }
}

TEST_F(Screens, SavingANeverShownScreenWritesNothingButSetsTheDefaultPath) {
  CScreen other("../Main");
  // This screen is never saved, so the name is taken by the path it holds and not by a file on
  // disk. In that path "../Main" has become "_Main" after the "alice_" prefix, which keeps the
  // file inside the folder.
  other.SetPath(Path("alice__Main.scr"));
  CScreen screen("../Main");
  EXPECT_TRUE(screen.Save(false));
  // Another screen has the plain name's file: this one gets the next.
  EXPECT_EQ(screen.GetPath(), Path("alice__Main_2.scr"));
  EXPECT_FALSE(fs::exists(screen.GetPath()));
}

TEST_F(Screens, AFileThatCannotBeWrittenIsReportedAndTheOldFileAndLayoutStay) {
  const std::string old =
      "<?xml version=\"1.0\"?><Screen name=\"Old\" version=\"2\"><Nodes><Node row=\"-1\" col=\"-1\" LEVEL=\"0\" "
      "CLASS=\"1\"><rows>2</rows><cols>1</cols><Nodes><Node row=\"0\" col=\"0\" LEVEL=\"1\" CLASS=\"2\"><View "
      "type=\"6\" name=\"Table_RATES\"/><cx>1</cx><cy>1</cy></Node><Node row=\"1\" col=\"0\" LEVEL=\"1\" "
      "CLASS=\"3\"><cx>1</cx><cy>1</cy></Node></Nodes><cx>1</cx><cy>1</cy></Node></Nodes></Screen>";
  // A path below a plain file cannot be opened by anyone, the superuser included, so this failure
  // needs no permissions.
  Write(Path("blocker"), "a file where a folder should be");
  CScreen screen;
  ASSERT_TRUE(screen.Load(std::nullopt) == false);  // the dialog was cancelled
  Write(Path("keep.scr"), old);
  ASSERT_TRUE(screen.Load(Path("keep.scr")));
  screen.Show();
  EXPECT_FALSE(screen.SaveAs(Path("blocker") + "/x.scr"));
  // The cancelled file dialog is not among these records, so the one entry is the error of the
  // failed save.
  ASSERT_EQ(dialogs->Records().size(), 1u);
  EXPECT_EQ(dialogs->Records()[0].kind, platform::ui::NoticeKind::Error);
  // The loaded layout outlives both Show and the failed save, whereas in the first test it is gone
  // after a save that succeeded.
  EXPECT_TRUE(screen.HasLayout());
  if (::geteuid() != 0) {  // a read-only folder stops everyone but the superuser
    // Read and execute still let the test reach keep.scr, whose own permissions are unchanged;
    // what is refused is creating or replacing entries in the folder.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(screen.SaveAs(Path("keep.scr")));
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(Read(Path("keep.scr")), old);
  }
}

TEST_F(Screens, TheSaveDialogChoosesThePathAndACancelWritesNothing) {
  CScreen screen("Main");
  screen.Show();
  // Answers are used in order: the first Save is cancelled, the second gets the path.
  dialogs->QueueFileAnswers({std::nullopt, Path("chosen.scr")});
  EXPECT_FALSE(screen.Save(true));
  EXPECT_FALSE(fs::exists(Path("alice_Main.scr")));
  EXPECT_TRUE(screen.Save(true));
  EXPECT_EQ(screen.GetPath(), Path("chosen.scr"));
  EXPECT_TRUE(fs::exists(Path("chosen.scr")));
  const auto files = dialogs->FileRecords();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_TRUE(files[0].request.save);
  EXPECT_EQ(files[0].request.fileName, Path("alice_Main.scr"));
  EXPECT_EQ(files[0].request.defaultExt, "scr");
}

// The open and save dialogs of screens start in the screens' folder.
TEST_F(Screens, TheScreenDialogsStartInTheScreensFolder) {
  CScreen screen("Main");
  screen.Show();
  EXPECT_FALSE(screen.Load(std::nullopt));  // both cancelled
  EXPECT_FALSE(screen.Save(true));
  const auto files = dialogs->FileRecords();
  ASSERT_EQ(files.size(), 2u);
  for (const auto& file : files) EXPECT_EQ(file.request.initialDir, dir.string() + "/") << file.request.save;
}

TEST_F(Screens, AFullScreenViewIsWrittenInItsPane) {
  CScreen screen("Main");
  screen.Show();
  ASSERT_TRUE(screen.SaveAs(Path("before.scr")));
  CVelmoraView* view = ContentView(screen);
  view->ToggleFullScreen();
  ASSERT_EQ(CVelmoraView::FullScreenView(), view);
  ASSERT_TRUE(screen.SaveAs(Path("during.scr")));
  // The full-screen view is reached through a static call, so it is toggled back here rather than
  // left set for later tests.
  view->ToggleFullScreen();
  EXPECT_EQ(Read(Path("before.scr")), Read(Path("during.scr")));
}

TEST_F(Screens, NamesWithMarkupCharactersAndPlaceholderContentComeBackUnchanged) {
  {
    CScreen screen("A&B <\"C\">");
    screen.Show();
    ContentView(screen)->ReplaceView(ViewClassFromType(6));
    SettleScreen();
    ASSERT_TRUE(screen.SaveAs(Path("one.scr")));
  }
  // Give the placeholder some content of its own, as a real rates view would.
  std::string text = Read(Path("one.scr"));
  const std::string empty = "<View type=\"6\" name=\"Table_RATES\">";
  const auto at = text.find(empty);
  ASSERT_NE(at, std::string::npos);
  // The inserted lines copy the writer's line ends and tab depth, because the second save is
  // compared with this text byte for byte.
  text.insert(at + empty.size(), "\r\n\t\t\t\t\t\t<Grid fontsize=\"2\">\r\n\t\t\t\t\t\t\t<w>5</w>\r\n\t\t\t\t\t\t</Grid>");
  Write(Path("one.scr"), text);
  CScreen screen;
  ASSERT_TRUE(screen.Load(Path("one.scr")));
  EXPECT_EQ(screen.GetName(), "A&B <\"C\">");
  screen.Show();
  ASSERT_TRUE(screen.SaveAs(Path("two.scr")));
  EXPECT_EQ(Read(Path("two.scr")), text);
}

TEST_F(Screens, UnnamedScreensAreNumberedAndHideForgetsTheActiveView) {
  CScreen a, b;
  ASSERT_EQ(a.GetName().rfind("New", 0), 0u);
  // Compares the step and not the number itself, since other tests in the same process also make
  // unnamed screens.
  EXPECT_EQ(std::stoi(b.GetName().substr(3)), std::stoi(a.GetName().substr(3)) + 1);
  a.Show();
  a.SetActiveView(ContentView(a));
  EXPECT_EQ(a.GetActiveView(), ContentView(a));
  a.Hide();
  EXPECT_EQ(a.GetActiveView(), nullptr);
  EXPECT_FALSE(a.GetRootSplitter()->isVisible());
  a.Show();
  // The fixture never shows the frame, so isVisible would be false here; isVisibleTo asks whether
  // the splitter would appear if the frame did.
  EXPECT_TRUE(a.GetRootSplitter()->isVisibleTo(&frame));
}

}  // namespace
