// Trades acted on with the keyboard alone, in the terminal's own screens:
// Tab reaches a trading view's grid, the arrows move its focus cell (drawn
// as a black frame), and Enter does what a double click on that cell does -
// on the record the trader sees there, also after the view was rewritten
// by a new table in between, and on nothing once that record is gone.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "data/client_data.h"
#include "platform/qt/dialog_keys.h"
#include "data/tasks/view_messages.h"
#include "protocol/logon_info.h"
#include "shell/ui/grid_view.h"
#include "shell/ui/marlo_grid_ctrl.h"
#include "tests/terminal_ui/terminal_fixture.h"
#include "tests/trading/core/sample_orders.h"
#include "tests/trading/core/view_requests.h"
#include "trading/ui/action_dialogs.h"
#include "trading/ui/action_views.h"
#include "trading/ui/table_views.h"

namespace terminal_test {
namespace {

using test_support::Settle;

constexpr int kCancelOrder = 1069;  // the pending-order dialog's button

template <class Record>
void Feed(CVelmoraView* view, platform::ui::UINT message, std::vector<Record> records) {
  Npp_Table<Record> table;
  for (const Record& r : records) table.pushBack(r);
  view->WindowProc(message, 0, view_msg::Envelope(table).lparam());
  Settle();
}

QueryResponse::TRADES Trade(int id, int instrument) {
  QueryResponse::TRADES t;
  t.ID = id;
  t.INSTRUMENT = instrument;
  t.SIDE = 1;
  t.LOTS = id - 76;  // 1, 2, 3 ... lots: each trade its own amount
  t.OPENRATE = 1.07;
  t.CLOSERATE = 1.0712;
  t.STOP = 1.06;
  t.EXPIRE = trading::NoExpiryDate();
  return t;
}

QueryResponse::POSITION_REVIEW Position(int instrument, const char* side) {
  QueryResponse::POSITION_REVIEW p;
  p.INSTRUMENT = instrument;
  p.BUYSELL = side;
  p.TOTALVOLUME = 100000;
  p.SLRATE = 1.05;
  return p;
}

QueryResponse::TICK Rate(int instrument, double bid) {
  QueryResponse::TICK tick;
  tick.InstrumentId = instrument;
  tick.Bid = bid;
  tick.Ask = bid + 0.0002;
  return tick;
}

void Feed(CVelmoraView* view, std::vector<QueryResponse::TRADES> records) {
  Feed(view, view_msg::kTrades, std::move(records));
}

class TradeKeys : public TraderTerminal {
 protected:
  void SetUp() override {
    TraderTerminal::SetUp();
    std::vector<Npp_Instrument> instruments;
    for (const char* label : {"EUR|USD", "USD|JPY"}) {
      Npp_Instrument instrument(static_cast<int>(instruments.size()) + 1);
      instrument.m_label = label;
      instrument.m_currency = label;
      instrument.m_imm = 100000;
      instrument.m_pips = 0.0001;
      instruments.push_back(instrument);
    }
    ClientData::instance().Instruments().Replace(instruments);
    LogonInfo::Global().SetAccessLevel(0);
    trading_views::SetOrderOpener([this](QWidget*, int instrument, long long amount, bool sell, int close) {
      done.push_back("order " + std::to_string(instrument) + " " + std::to_string(amount) + (sell ? " sell" : " buy") +
                     " close " + std::to_string(close));
    });
    trading_views::SetViewRequestSender([this](std::unique_ptr<GenericQuery> query, trading_views::ViewAnswerReader) {
      done.push_back("query " + std::to_string(query->number()) + " " + test_support::Params(*query));
      return true;
    });
  }
  void TearDown() override {
    trading_views::SetOrderOpener({});
    trading_views::SetViewRequestSender({});
    trading_views::SetActionDialogRunner({});
    TraderTerminal::TearDown();
  }
  // Tab from pane to pane until the view's grid has the focus.
  void TabTo(CGridView* view) {
    for (int i = 0; i < 12 && QApplication::focusWidget() != view->Grid(); ++i) Key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), view->Grid());
  }
  // The focus cell's frame: black at the middle of its left edge.
  static bool FocusFrameDrawn(CMarloGridCtrl& grid) {
    platform::gdi::RECT rect{};
    const platform::grid::CellID cell = grid.GetFocusCell();
    if (!grid.GetCellRect(cell.row, cell.col, rect)) return false;
    return grid.RenderImage().pixel(rect.left, (rect.top + rect.bottom) / 2) == qRgb(0, 0, 0);
  }

  std::vector<std::string> done;  // what Enter opened or sent, in order
};

// The dialogs a view opens end by the button given; each is written down
// with the ticket it shows (the pending order's).
void AnswerDialogs(std::vector<std::string>& done, int button) {
  trading_views::SetActionDialogRunner([&done, button](QDialog& dialog) {
    if (auto* pending = dynamic_cast<trading_views::Dlg_PendingOrder*>(&dialog))
      for (const auto& [id, text] : pending->Fields())
        if (id == 1070) done.push_back("pending " + text);
    if (dynamic_cast<trading_views::StopLimitDlg*>(&dialog)) done.push_back("stop/limit");
    dialog.findChild<QPushButton*>(QString::number(button))->click();
    return dialog.result();
  });
}

TEST_F(TradeKeys, ArrowsAndEnterActOnTheFocusedRecordOfEveryTradingView) {
  using Keys = std::vector<Qt::Key>;
  struct Case {
    const char* name;
    int screen;
    int type;
    std::function<void(CVelmoraView*)> feed;
    Keys keys;                                 // before the update
    std::function<void(CVelmoraView*)> update; // a new table before Enter
    Keys after;                                // Enter and what follows it
    int button;                                // that ends the dialogs
    bool byTicket;                             // the grid sorted by ticket, highest first
    std::vector<std::string> expected;
  };
  const Keys right13(13, Qt::Key_Right);
  Keys toStop = {Qt::Key_Down, Qt::Key_Down};
  toStop.insert(toStop.end(), right13.begin(), right13.end());
  const std::vector<Case> cases = {
      // Sorted by ticket, highest first: the second row is trade 78, and
      // stays it when trade 80 comes above it.
      {"open trades: close", 0, 4, [](CVelmoraView* v) { Feed(v, {Trade(77, 1), Trade(78, 2), Trade(79, 1)}); },
       {Qt::Key_Down, Qt::Key_Down},
       [](CVelmoraView* v) { Feed(v, {Trade(77, 1), Trade(78, 2), Trade(79, 1), Trade(80, 1)}); },
       {Qt::Key_Return}, 1, true, {"order 2 200000 sell close 78"}},
      {"open trades: stop", 0, 4, [](CVelmoraView* v) { Feed(v, {Trade(77, 1), Trade(78, 2), Trade(79, 1)}); },
       toStop, {}, {Qt::Key_Enter}, 1, true, {"stop/limit", "query 129 78|1.060000|0.000000|1998-05-22 00:00:00|0|1|0|0.000000"}},
      {"open trades: the trade closed", 0, 4,
       [](CVelmoraView* v) { Feed(v, {Trade(77, 1), Trade(78, 2), Trade(79, 1)}); }, {Qt::Key_Down, Qt::Key_Down},
       [](CVelmoraView* v) { Feed(v, {Trade(77, 1), Trade(79, 1)}); }, {Qt::Key_Return}, 1, true, {}},
      {"pending orders: cancel", 2, 5,
       [](CVelmoraView* v) {
         using test_support::PendingOrder;
         Feed(v, view_msg::kPendingOrders, std::vector{PendingOrder(11, 1.07), PendingOrder(12, 1.08), PendingOrder(13, 1.09)});
       },
       {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right}, {}, {Qt::Key_Return}, kCancelOrder, true,
       {"pending 12", "query 121 12"}},
      {"position review: stop/limit", 3, 8,
       [](CVelmoraView* v) { Feed(v, view_msg::kTable, std::vector{Position(1, "BUY"), Position(2, "SELL")}); },
       {Qt::Key_Down, Qt::Key_Down}, {}, {Qt::Key_Return}, 1, false,
       {"stop/limit", "query 124 2|1.050000|0.000000|0|1998-05-22 00:00:00|0|1|0"}},
      // The bid sells, the ask buys.
      {"rates board", 0, 6,
       [](CVelmoraView* v) { Feed(v, view_msg::kTable, std::vector{Rate(1, 1.0712), Rate(2, 135.2)}); },
       {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right}, [](CVelmoraView* v) {
         Feed(v, view_msg::kTable, std::vector{Rate(1, 1.0714), Rate(2, 135.3)});
       },
       {Qt::Key_Return, Qt::Key_Right, Qt::Key_Enter}, 1, false, {"order 2 0 sell close 0", "order 2 0 buy close 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    done.clear();
    Select(c.screen);
    auto* view = dynamic_cast<CGridView*>(ViewOfType(c.type));
    ASSERT_TRUE(view);
    view->GetTableFilter()->Instruments().SelectAll();
    view->Grid()->SetSortColumn(c.byTicket ? 1 : -1, false);
    view->Grid()->SetFocusCell(-1, -1);
    c.feed(view);
    AnswerDialogs(done, c.button);
    TabTo(view);
    for (Qt::Key key : c.keys) Key(key);
    EXPECT_TRUE(FocusFrameDrawn(*view->Grid()));
    if (c.update) c.update(view);
    for (Qt::Key key : c.after) Key(key);
    EXPECT_EQ(done, c.expected);
  }
}

// In the pending-order window reached by Enter, Tab to «Отменить ордер» and
// Enter cancels the order; Enter in a field applies the change through the
// default button. Each key goes to the window as the window system gives it.
// The cancelled order leaves the view while its window is open: the Enter
// that opened the window is then no request for the view's filter.
TEST_F(TradeKeys, EnterInAnOrdersWindowPressesTheFocusedButtonElseTheDefault) {
  const std::unique_ptr<QObject> enterPresses(platform::qt::PressFocusedButtonsOnEnter());
  struct Case {
    const char* name;
    const char* focus;  // the control Enter is pressed on
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"on the cancel button", "1069", {"query 121 12"}},
      // The price as the dialog shows it: the instrument's four decimals.
      {"in the price field", "1004", {"query 131 12|1.0800|0|0|1998-05-22 00:00:00|0|1|0|0.000000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    done.clear();
    QApplication::setActiveWindow(&Frame());
    Select(2);
    auto* view = dynamic_cast<CGridView*>(ViewOfType(5));
    ASSERT_TRUE(view);
    view->GetTableFilter()->Instruments().SelectAll();
    view->Grid()->SetSortColumn(1, false);
    view->Grid()->SetFocusCell(-1, -1);
    using test_support::PendingOrder;
    Feed(view, view_msg::kPendingOrders, std::vector{PendingOrder(12, 1.08)});
    trading_views::SetViewRequestSender([&](std::unique_ptr<GenericQuery> query, trading_views::ViewAnswerReader) {
      done.push_back("query " + std::to_string(query->number()) + " " + test_support::Params(*query));
      if (query->number() == 121) Feed(view, view_msg::kPendingOrders, std::vector<QueryResponse::GTC>{});
      return true;
    });
    CGridView::SetDialogRunner([&](QDialog&) {
      done.push_back("filter");
      return false;
    });
    trading_views::SetActionDialogRunner([&](QDialog& dialog) {
      dialog.show();
      QApplication::setActiveWindow(&dialog);
      auto* target = dialog.findChild<QWidget*>(c.focus);
      if (!target) {
        ADD_FAILURE() << "no control " << c.focus;
        return 0;
      }
      target->setFocus();
      Settle();
      QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
      Settle();
      const int result = dialog.result();
      dialog.hide();
      return result;
    });
    TabTo(view);
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Return}) Key(key);
    EXPECT_EQ(done, c.expected);
  }
}

}  // namespace
}  // namespace terminal_test
