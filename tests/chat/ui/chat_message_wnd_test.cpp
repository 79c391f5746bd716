// The chat's message window: column borders dragged in the header strip,
// the quote a double click sends to the view, scrolling without rows, the
// animation that runs only while the window is shown.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <functional>
#include <string>

#include "chat/core/chat_messages.h"
#include "chat/core/smiley_table.h"
#include "chat/ui/chat_window_settings.h"
#include "chat/ui/smiley_text_wnd.h"
#include "data/tasks/view_messages.h"
#include "platform/qt/qt_message_loop.h"

namespace {

class MessageWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SmileyTable::Global().loadPictures();
    sink = platform::ui::CreateWindowHandle(platform::qt::QtMessageLoop::Gui(), [this](auto message, auto, auto lparam) {
      if (message != chat_msg::kQuoteText) return platform::ui::LRESULT{0};
      if (const std::string* text = view_msg::PayloadOf<std::string>(lparam)) quotes.push_back(*text);
      return platform::ui::LRESULT{0};
    });
    window = std::make_unique<ChatMessageWnd>(nullptr, sink, nullptr);
    window->setFrameShape(QFrame::NoFrame);
    window->resize(400, 200);
    ApplyChatWindowSettings(*window);
    window->createContents();
    window->show();
  }
  void TearDown() override {
    window.reset();
    platform::ui::DestroyWindowHandle(sink);
  }
  void Row(const std::string& time, const std::string& nick, const std::string& text) {
    window->addRow();
    window->addPlainText(0, time, 0);
    window->addPlainText(1, nick, 0);
    window->addText(2, text, 0);
  }
  void Drag(int fromX, int toX) {
    QWidget* port = window->viewport();
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, QPoint(fromX, 2));
    QTest::mouseMove(port, QPoint((fromX + toX) / 2, 2));
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, QPoint(toX, 2));
  }

  platform::ui::WindowHandle sink = 0;
  std::vector<std::string> quotes;
  std::unique_ptr<ChatMessageWnd> window;
};

TEST_F(MessageWindowTest, BordersStopTenPixelsShortOfEitherEnd) {
  Row("10:00:00", "bob:", "hello :-)");
  window->finishRows(false);
  const RichListCtrl& l = window->list();
  Drag(150, 1000);  // the nick column's right border, far right
  EXPECT_EQ(l.width() - l.columnWidth(0) - l.columnWidth(1), 10);
  Drag(60, -500);  // the time column's, far left
  EXPECT_EQ(l.columnWidth(0), 10);
  Drag(100, 130);  // not on a border: a selection, no drag
  EXPECT_EQ(l.columnWidth(0), 10);
}

TEST_F(MessageWindowTest, ADoubleClickQuotesTheCellAndThoseRightOfIt) {
  Row("10:00:00", "bob:", "hello :-) there");
  window->finishRows(false);
  const struct {
    int x;
    const char* quote;
  } cases[] = {{80, "bob: hello :-) there"}, {20, "10:00:00 bob: hello :-) there"}, {300, "hello :-) there"}};
  for (const auto& c : cases) {
    quotes.clear();
    QTest::mouseClick(window->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(c.x, 12));
    QTest::mouseDClick(window->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(c.x, 12));
    ASSERT_EQ(quotes.size(), 1u) << c.x;
    EXPECT_EQ(quotes[0], c.quote);
  }
}

TEST_F(MessageWindowTest, KeysAndTheBarMoveByRowsAndAnEmptyListStaysAtTheTop) {
  window->finishRows(false);
  EXPECT_EQ(window->list().topRow(), 0);
  EXPECT_EQ(window->verticalScrollBar()->value(), 0);
  for (int i = 0; i < 30; ++i) Row("10:00:00", "n:", "row " + std::to_string(i));
  window->finishRows(false);
  const int end = window->list().topRow();
  EXPECT_GT(end, 0);
  EXPECT_EQ(window->verticalScrollBar()->value(), end);
  window->setFocus();
  QTest::keyClick(window.get(), Qt::Key_Home);
  EXPECT_EQ(window->list().topRow(), 0);
  QTest::keyClick(window.get(), Qt::Key_Up);  // at the top: nothing
  EXPECT_EQ(window->list().topRow(), 0);
  QTest::keyClick(window.get(), Qt::Key_Down);
  EXPECT_EQ(window->list().topRow(), 1);
  EXPECT_EQ(window->verticalScrollBar()->value(), 1);
  window->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(window->list().topRow(), 2);
}

TEST_F(MessageWindowTest, ATickRedrawsOnlyPicturesThatMoved) {
  Row("10:00:00", "bob:", "]:->");
  window->finishRows(true);
  window->viewport()->repaint();
  // Slot 11's first frame lasts several ticks: nothing moves before that.
  int ticks = 0;
  while (!window->content().changed(&window->content().picture(11)) && ticks < 100) {
    window->onTimer();
    ++ticks;
  }
  EXPECT_EQ(ticks, SmileyTable::Global().slot(11).frame(0).delay);
  EXPECT_EQ(window->content().picture(11).current(), 1);
}

// The 10 ms animation wakes the program only while the window can be seen:
// made inside a hidden screen it waits; hidden with its screen, by itself
// or with a minimised main window it stops; shown again it goes on.
TEST(SmileyAnimation, RunsOnlyWhileTheWindowIsShown) {
  SmileyTable::Global().loadPictures();
  QWidget screen;
  screen.resize(400, 200);
  ChatMessageWnd window(&screen, 0, nullptr);
  window.resize(400, 200);
  window.createContents();
  EXPECT_FALSE(window.animationRunning()) << "made in a screen not shown yet";
  screen.show();
  EXPECT_TRUE(window.animationRunning());

  struct Step {
    const char* what;
    std::function<void()> hide, show;
  };
  const Step steps[] = {
      {"its screen hidden", [&] { screen.hide(); }, [&] { screen.show(); }},
      {"the window hidden", [&] { window.hide(); }, [&] { window.show(); }},
      {"the main window minimised", [&] { screen.showMinimized(); }, [&] { screen.showNormal(); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.animationRunning());
    step.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.animationRunning());
  }
}

}  // namespace
