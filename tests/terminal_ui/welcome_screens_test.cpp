// The welcome screens at 1280 x 1024: every table view shows, without
// scrolling, the columns a trader reads first, its profit and loss among
// them.
#include "shell/ui/grid_view.h"
#include "shell/ui/marlo_grid_ctrl.h"
#include "tests/terminal_ui/terminal_fixture.h"

namespace terminal_test {

TEST_F(TraderTerminal, TheWelcomeScreensShowEveryProfitAndLossColumnWhole) {
  for (int screen = 0; screen < app->Screens().Count(); ++screen) {
    Select(screen);
    for (CVelmoraView* view : Views()) {
      auto* table = dynamic_cast<CGridView*>(view);
      if (!table) continue;
      SCOPED_TRACE(Current()->GetName() + " " + view->GetViewName());
      const CMarloGridCtrl& grid = *table->Grid();
      const int shown = grid.viewport()->width();
      int right = 0, columns = 0;
      for (int c = 0; c < grid.GetColumnCount(); ++c) {
        right += grid.GetColumnWidth(c);
        const std::string header(grid.GetItemText(0, c));
        if (header.rfind("Прибыль", 0) != 0) continue;
        ++columns;
        EXPECT_LE(right, shown) << header;
      }
      // The views that have such columns: open and settled trades, the
      // position review and the account.
      const int type = view->GetViewType();
      EXPECT_TRUE(columns > 0 || !(type == 3 || type == 4 || type == 8 || type == 9));
    }
  }
}

}  // namespace terminal_test
