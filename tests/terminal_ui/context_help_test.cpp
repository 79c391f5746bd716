// Shift+F1 puts the terminal in its context-help mode: the question-mark
// cursor until the next click, which opens the help page instead of doing
// what the click would; Esc leaves the mode. The default help opens the same
// page.
#include <QCursor>

#include "platform/ui/open_url.h"
#include "tests/terminal_ui/terminal_fixture.h"

namespace terminal_test {

TEST_F(TraderTerminal, ShiftF1ThenAClickOpensTheHelpPageAndEscLeavesTheMode) {
  std::vector<std::string> opened;
  const platform::ui::UrlOpener previous = platform::ui::SetUrlOpener([&opened](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  Select(0);
  CVelmoraView* trades = ViewOfType(4);
  CVelmoraView* account = ViewOfType(9);
  ClickMiddle(trades);

  Key(Qt::Key_F1, Qt::ShiftModifier);
  EXPECT_TRUE(Frame().InContextHelp());
  ASSERT_TRUE(QApplication::overrideCursor());
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WhatsThisCursor);
  // The click asks for help: the page opens, the click goes no further.
  ClickMiddle(account);
  EXPECT_EQ(opened, std::vector<std::string>{"https://www.corvant.example/help/"});
  EXPECT_FALSE(Frame().InContextHelp());
  EXPECT_FALSE(QApplication::overrideCursor());
  EXPECT_EQ(Current()->GetActiveView(), trades);

  // Esc leaves the mode without a page (and takes no view full screen).
  Key(Qt::Key_F1, Qt::ShiftModifier);
  EXPECT_TRUE(Frame().InContextHelp());
  Key(Qt::Key_Escape);
  EXPECT_FALSE(Frame().InContextHelp());
  EXPECT_FALSE(QApplication::overrideCursor());
  EXPECT_FALSE(CVelmoraView::FullScreen());
  ClickMiddle(account);  // an ordinary click again
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(Current()->GetActiveView(), account);

  // The default help: the same page.
  Frame().Router().Action(frame_cmd::kDefaultHelp)->trigger();
  EXPECT_EQ(opened, (std::vector<std::string>{"https://www.corvant.example/help/", "https://www.corvant.example/help/"}));
  platform::ui::SetUrlOpener(previous);
}

}  // namespace terminal_test
