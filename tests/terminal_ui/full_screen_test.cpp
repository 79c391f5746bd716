// A view of each kind taken full screen and back (Esc, then Esc): the
// clicks change the active view as they did before, its caption shows it
// and the commands of the menus and toolbars go to it.
#include "tests/terminal_ui/terminal_fixture.h"

namespace terminal_test {
namespace {

using test_support::Settle;

// The caption's left end in the active and the inactive look.
constexpr QRgb kActiveCaption = qRgb(10, 36, 106);
constexpr QRgb kInactiveCaption = qRgb(128, 128, 128);

QRgb CaptionColour(QWidget& view) { return view.grab(QRect(0, 0, 2, 2)).toImage().pixel(0, 0); }

}  // namespace

TEST_F(TraderTerminal, AfterFullScreenAndBackAClickMakesAnotherViewActive) {
  Select(0);
  const Pane pane = PaneOf(ViewOfType(6));  // the rates board's
  CVelmoraView* other = ViewOfType(4);      // the open trades
  ASSERT_TRUE(pane.splitter && other);
  for (const WindowType& t : WindowTypes()) {
    SCOPED_TRACE(t.name);
    CVelmoraView* view = ViewIn(pane);
    if (view->GetViewType() != t.type) view = Replace(view, t.type);
    ASSERT_TRUE(view);
    ClickMiddle(view);
    ASSERT_EQ(Current()->GetActiveView(), view);

    Key(Qt::Key_Escape);  // the main window's key: full screen
    ASSERT_TRUE(CVelmoraView::FullScreen());
    ASSERT_TRUE(view->isWindow());
    Key(Qt::Key_Escape);  // the full-screen view's own: back
    ASSERT_FALSE(CVelmoraView::FullScreen());
    ASSERT_EQ(ViewIn(pane), view);

    ClickMiddle(other);
    EXPECT_EQ(Current()->GetActiveView(), other);
    EXPECT_EQ(FocusView(), other);
    EXPECT_EQ(Frame().Router().ActiveView(), static_cast<platform::qt::CommandTarget*>(other));
    EXPECT_EQ(CaptionColour(*other), kActiveCaption);
    EXPECT_EQ(CaptionColour(*view), kInactiveCaption);
    // And back: the commands go to the view clicked.
    ClickMiddle(view);
    EXPECT_EQ(Current()->GetActiveView(), view);
    EXPECT_EQ(Frame().Router().ActiveView(), static_cast<platform::qt::CommandTarget*>(view));
    EXPECT_EQ(CaptionColour(*view), kActiveCaption);
    EXPECT_EQ(CaptionColour(*other), kInactiveCaption);
  }
}

}  // namespace terminal_test
