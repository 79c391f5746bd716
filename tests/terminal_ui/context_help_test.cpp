// F1 opens the dealing centre's help page, as the tab strip's hint says;
// a page that cannot be opened is logged. Shift+F1 puts the terminal in its
// context-help mode: the question-mark cursor until the next click, which
// opens the help page instead of doing what the click would; Esc leaves the
// mode. The default help opens the same page.
#include <QCursor>
#include <fstream>
#include <sstream>

#include "foundation/dealing_centre_site.h"
#include "foundation/log.h"
#include "platform/ui/open_url.h"
#include "tests/terminal_ui/terminal_fixture.h"

namespace terminal_test {

namespace {
std::string LogText() {
  std::ifstream in(LogPath());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
}  // namespace

TEST_F(TraderTerminal, F1OpensTheHelpPageAndAPageThatCannotOpenIsLogged) {
  std::vector<std::string> opened;
  bool browser = true;
  const platform::ui::UrlOpener previous = platform::ui::SetUrlOpener([&](const std::string& url) {
    opened.push_back(url);
    return browser;
  });
  Select(0);
  ClickMiddle(ViewOfType(4));
  const std::string failure = std::string("help: the help page ") + kDealingCentreHelpUrl + " could not be opened";

  Key(Qt::Key_F1);
  EXPECT_EQ(opened, std::vector<std::string>{kDealingCentreHelpUrl});
  EXPECT_FALSE(Frame().InContextHelp());
  EXPECT_EQ(LogText().find(failure), std::string::npos);
  // The menu shows the key beside its item.
  EXPECT_EQ(Frame().Router().Action(57667)->shortcut(), QKeySequence(Qt::Key_F1));

  // No browser: nothing else happens, but the log tells why.
  browser = false;
  Key(Qt::Key_F1);
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_NE(LogText().find(failure), std::string::npos) << LogText();
  platform::ui::SetUrlOpener(previous);
}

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
  EXPECT_EQ(opened, std::vector<std::string>{kDealingCentreHelpUrl});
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
  EXPECT_EQ(opened, (std::vector<std::string>{kDealingCentreHelpUrl, kDealingCentreHelpUrl}));
  platform::ui::SetUrlOpener(previous);
}

}  // namespace terminal_test
