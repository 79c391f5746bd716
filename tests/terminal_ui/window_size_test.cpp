// The main window made small for one run and full size again for the next:
// no view of a screen is hidden by the small run, none is saved hidden, and
// the next full-size run shows the layout the trader had.
#include <filesystem>
#include <regex>

#include "shell/ui/pane_splitter.h"
#include "tests/support/test_support.h"
#include "tests/terminal_ui/terminal_fixture.h"

namespace terminal_test {
namespace {

namespace fs = std::filesystem;
using test_support::Settle;

// Every pane's size in a screen file, in the order of its nodes.
std::vector<int> PaneSizes(const std::string& file) {
  static const std::regex size("<c[xy]>(-?[0-9]+)</c[xy]>");
  std::vector<int> sizes;
  for (std::sregex_iterator it(file.begin(), file.end(), size), end; it != end; ++it)
    sizes.push_back(std::stoi((*it)[1]));
  return sizes;
}

// The file with the first `cy` after a view's name set to `cy`.
std::string WithHeight(std::string file, const std::string& view, int cy) {
  const auto at = file.find("name=\"" + view + "\"");
  const auto from = file.find("<cy>", at) + 4;
  return file.replace(from, file.find("</cy>", from) - from, std::to_string(cy));
}

struct WindowSize : TraderTerminal {
  // The next run at WIDTH x HEIGHT (the last one closed as the trader
  // closes the terminal).
  void RunAgain(int width, int height) {
    terminal.End();
    ASSERT_TRUE(terminal.Start());
    terminal.Show(width, height);
    QApplication::setActiveWindow(&Frame());
    Settle();
  }
  // The heights of the open trades' and the account's views of the screen
  // shown.
  std::vector<int> Heights() {
    std::vector<int> heights;
    for (int type : {4, 9})
      if (CVelmoraView* view = ViewOfType(type)) heights.push_back(view->height());
    return heights;
  }
  fs::path File() const { return terminal.home / "alice_Welcome1.scr"; }
};

TEST_F(WindowSize, ARunInASmallWindowHidesNoViewAndKeepsTheLayout) {
  const std::vector<int> full = Heights();
  ASSERT_EQ(full.size(), 2u) << "the first screen holds the open trades and the account";
  RunAgain(1280, 1024);
  terminal.End();
  const std::string saved = testsupport::ReadFile(File());

  struct Case {
    const char* what;
    int width, height;
  } cases[] = {{"640 x 480", 640, 480}, {"800 x 600", 800, 600}, {"1024 x 400", 1024, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(File(), saved);
    RunAgain(c.width, c.height);
    for (CVelmoraView* view : Views()) {
      EXPECT_GE(view->height(), KSplitter::kPaneFloor) << view->GetViewName();
      EXPECT_GE(view->width(), KSplitter::kPaneFloor) << view->GetViewName();
    }
    RunAgain(1280, 1024);
    EXPECT_EQ(Heights(), full);
    terminal.End();
    EXPECT_EQ(PaneSizes(testsupport::ReadFile(File())), PaneSizes(saved));
  }

  // A file an older run saved with both views at nothing: they come back
  // at least at the size a view is seen at.
  testsupport::WriteFile(File(), WithHeight(WithHeight(saved, "Table_Trades", 0), "Table_Position_Account", 0));
  RunAgain(1280, 1024);
  for (int height : Heights()) EXPECT_GE(height, KSplitter::kPaneFloor);
  EXPECT_EQ(Heights().size(), 2u);
}

}  // namespace
}  // namespace terminal_test
