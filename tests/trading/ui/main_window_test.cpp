// The logged-on main window at 1280 x 1024: the first welcome screen's
// rates board, open positions and account views show every header whole and
// a date whole; the screens switched away and back while the data keeps
// coming bring the pending orders view of the third welcome screen back
// whole (inside the screen area under the toolbars, its caption bar, its
// header row and every order, the one that arrived while it was hidden too).
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <sstream>

#include "data/client_data.h"
#include "data/tasks/view_messages.h"
#include "platform/gdi/qt/qt_dc.h"
#include "platform/ui/dialogs.h"
#include "protocol/logon_info.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/marlo_app.h"
#include "shell/ui/marlo_grid_ctrl.h"
#include "shell/ui/screen.h"
#include "tests/support/offline_terminal.h"
#include "tests/trading/core/sample_orders.h"
#include "trading/core/order_requests.h"
#include "trading/ui/action_views.h"
#include "trading/ui/table_views.h"

// Named: the suite is built as one unit with the other views' tests.
namespace main_window_test {

using test_support::Settle;

using test_support::PendingOrder;

// A logged-on terminal (offline: no server, the data comes from the test)
// with its main window shown at 1280 x 1024 and the trading views in place.
struct MainWindow : ::testing::Test {
  test_support::OfflineTerminal terminal{"corvant_screens"};
  std::unique_ptr<CMarloApp>& app = terminal.app;

  void SetUp() override {
    trading_views::RegisterTradingViews();
    trading_views::RegisterActionViews();
    Npp_Instrument eur(1);
    eur.m_label = "EUR|USD";
    eur.m_currency = "EUR/USD";
    eur.m_imm = 100000;
    eur.m_pips = 0.0001;
    ClientData::instance().Instruments().Replace({eur});
    ASSERT_TRUE(terminal.Start());
    terminal.Show(1280, 1024);
  }
  void TearDown() override {
    terminal.End();
    ClientData::instance().Instruments().Clear();
  }
  CMainFrame& Frame() { return *app->MainFrame(); }
  void Select(int screen) {
    ASSERT_TRUE(app->SelectScreen(screen, true));
    Settle();
  }
  static void Feed(CVelmoraView& view, std::initializer_list<QueryResponse::GTC> orders) {
    Npp_Table<QueryResponse::GTC> table;
    for (const auto& order : orders) table.pushBack(order);
    platform::ui::SendMessage(view.Handle(), view_msg::kPendingOrders, 0, view_msg::Envelope(table).lparam());
  }
  // The view as the user sees it: where it stands in the screen area, its
  // caption, where its grid stands, and the grid's rows.
  std::string Dump(trading_views::CGTCOrdersView& view) {
    std::ostringstream out;
    const QRect area = Frame().ScreenArea()->rect();
    const QRect at(view.mapTo(Frame().ScreenArea(), QPoint(0, 0)), view.size());
    out << "visible " << view.isVisible() << " inside " << area.contains(at) << "\n";
    out << "caption " << view.CaptionText() << "\n";
    CMarloGridCtrl* grid = view.Grid();
    out << "grid top " << grid->geometry().top() << " visible " << grid->isVisible() << " height "
        << (grid->geometry().height() >= grid->GetVirtualHeight()) << " scrolled " << grid->verticalScrollBar()->value()
        << "\n";
    for (int r = 0; r < grid->GetRowCount(); ++r) {
      out << "row";
      for (int c = 1; c < 4; ++c) out << " " << grid->GetItemText(r, c);
      out << "\n";
    }
    return out.str();
  }
};

TEST_F(MainWindow, AViewShownAgainHasItsLayoutAndTheOrderThatArrivedMeanwhile) {
  Select(2);
  auto* root = static_cast<CScreen*>(app->GetCurrentScreen())->GetRootSplitter();
  ASSERT_NE(root, nullptr);
  auto* view = root->findChild<trading_views::CGTCOrdersView*>();
  ASSERT_NE(view, nullptr);
  Feed(*view, {PendingOrder(11, 1.07)});
  Settle();
  const std::string before = Dump(*view);

  Select(0);
  EXPECT_FALSE(view->isVisible());
  Feed(*view, {PendingOrder(11, 1.07), PendingOrder(12, 1.08)});  // a new order while hidden
  Settle();
  Select(2);

  const std::string after = Dump(*view);
  const std::string caption = "caption " + view->GetTitle();
  EXPECT_NE(after.find("visible 1 inside 1\n"), std::string::npos) << after;
  EXPECT_NE(after.find(caption), std::string::npos) << after;
  EXPECT_NE(after.find("grid top 16 visible 1 height 1 scrolled 0\n"), std::string::npos) << after;
  EXPECT_NE(after.find("\nrow 11 "), std::string::npos) << after;
  EXPECT_NE(after.find("\nrow 12 "), std::string::npos) << after;
  // The layout and the header row are as they were before the switch.
  const auto head = [](const std::string& dump) { return dump.substr(0, dump.find("\nrow", dump.find("\nrow") + 1)); };
  EXPECT_EQ(head(after), head(before)) << before << after;
  EXPECT_EQ(view->Grid()->GetRowCount(), 3) << after;
}

// Each shown header of the view's grid fits its column: the text in the
// cell font, its margins and the cell's edge lines.
std::string ClippedHeaders(const CMarloGridCtrl& grid) {
  platform::gdi::QImageDc dc(1, 1);
  dc.SelectObject(grid.GetGridHFont());
  std::string clipped;
  for (int c = 0; c < grid.GetColumnCount(); ++c) {
    const int width = grid.GetColumnWidth(c);
    const std::string text(grid.GetItemText(0, c));
    // A title drawn as lines needs its widest line.
    int textWidth = 0;
    if (grid.DrawsTextAsLines(0, c)) {
      std::stringstream lines(text);
      for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        textWidth = std::max(textWidth, dc.GetTextExtent(line).cx);
      }
    } else {
      textWidth = dc.GetTextExtent(text).cx;
    }
    const int needed = textWidth + 2 * grid.GetDefCellMargin() + 3;
    if (width > 0 && !text.empty() && needed > width)
      clipped += text + " (" + std::to_string(needed) + " > " + std::to_string(width) + ")\n";
  }
  return clipped;
}

TEST_F(MainWindow, EveryHeaderOfTheFirstScreenIsWholeAndADateFits) {
  auto* root = static_cast<CScreen*>(app->GetCurrentScreen())->GetRootSplitter();
  ASSERT_NE(root, nullptr);
  auto* rates = root->findChild<trading_views::CRatesView*>();
  auto* trades = root->findChild<trading_views::CTradesView*>();
  auto* account = root->findChild<trading_views::CAccountView*>();
  ASSERT_TRUE(rates && trades && account);
  for (CGridView* view : std::initializer_list<CGridView*>{rates, trades, account}) {
    SCOPED_TRACE(view->GetTitle());
    ASSERT_NE(view->Grid(), nullptr);
    EXPECT_GT(view->Grid()->GetColumnCount(), 3);
    EXPECT_EQ(ClippedHeaders(*view->Grid()), "");
  }
  // A date of the open positions in a column of the default width.
  CMarloGridCtrl& grid = *trades->Grid();
  platform::gdi::QImageDc dc(1, 1);
  dc.SelectObject(grid.GetGridHFont());
  EXPECT_LE(dc.GetTextExtent("14/12/2026").cx + 2 * grid.GetDefCellMargin() + 1, grid.GetDefCellWidth());
}

}  // namespace main_window_test
