// Every kind of view made in a pane already on screen, from the "Просмотр"
// menu or the window-type chooser: it shows its windows as the same view
// read from a screen file does, and it paints every pixel of its area (a
// pixel nobody paints keeps what another screen left there).
#include <QAction>
#include <QPixmap>

#include "shell/ui/view_types.h"
#include "tests/terminal_ui/terminal_fixture.h"

namespace terminal_test {
namespace {

using test_support::Settle;

// The windows of a view left hidden though their parent stands on screen
// and nobody hid them: Qt leaves so the windows made after their parent
// was shown.
std::string LeftHidden(const QWidget& view) {
  std::string out;
  for (const QWidget* w : view.findChildren<QWidget*>())
    if (!w->isWindow() && w->isHidden() && w->parentWidget()->isVisible() &&
        !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
      out += std::string(w->metaObject()->className()) + " ";
  return out;
}

// How many pixels of the view none of its windows paints: the view is
// drawn over a colour no window uses.
int Unpainted(QWidget& view) {
  const QColor marker(255, 0, 255);
  QPixmap canvas(view.size());
  canvas.fill(marker);
  view.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
  const QImage image = canvas.toImage();
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == marker;
  return count;
}

}  // namespace

TEST_F(TraderTerminal, EveryKindOfViewMadeOnScreenShowsItsWindowsAndPaintsItsWholeArea) {
  Select(0);
  const Pane pane = PaneOf(ViewOfType(6));  // the rates board's
  ASSERT_TRUE(pane.splitter);
  for (const WindowType& t : WindowTypes()) {
    SCOPED_TRACE(t.name);
    // The pane's view focused by a click; then the menu's item (the chooser
    // for a type the menu does not list).
    CVelmoraView* before = ViewIn(pane);
    ClickMiddle(before);
    ASSERT_EQ(Current()->GetActiveView(), before);
    if (t.command) {
      // As the menu does: the states first, then the item.
      Frame().Router().UpdateAll();
      Frame().Router().Action(t.command)->trigger();
      Settle();
    } else {
      Replace(before, t.type);
    }
    CVelmoraView* view = ViewIn(pane);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->GetViewType(), t.type);
    EXPECT_EQ(Current()->GetActiveView(), view);
    EXPECT_EQ(FocusView(), view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(LeftHidden(*view), "");
    EXPECT_EQ(Unpainted(*view), 0);
  }
}

// The same views read from the welcome screens.
TEST_F(TraderTerminal, EveryViewOfTheWelcomeScreensPaintsItsWholeArea) {
  for (int screen = 0; screen < app->Screens().Count(); ++screen) {
    Select(screen);
    for (CVelmoraView* view : Views()) {
      SCOPED_TRACE(Current()->GetName() + " " + view->GetViewName());
      EXPECT_EQ(LeftHidden(*view), "");
      EXPECT_EQ(Unpainted(*view), 0);
    }
  }
}

}  // namespace terminal_test
