// A start that got no instrument list, its list coming later: the welcome
// screen's windows wait for it without losing anything of the trader's, and
// once it came each is filled as after a start with the list.
#include <fstream>
#include <sstream>

#include "chart/ui/chart_view.h"
#include "data/client_data.h"
#include "data/tasks/view_messages.h"
#include "tests/terminal_ui/terminal_fixture.h"
#include "trading/ui/action_views.h"
#include "trading/ui/table_views.h"

namespace terminal_test {
namespace {

class LateInstruments : public TraderTerminal {
 protected:
  LateInstruments() { listAtStart = false; }

  std::string SavedScreen() {
    std::string failure;
    EXPECT_TRUE(Current()->Save(false, &failure)) << failure;
    std::ifstream in(Current()->GetPath(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // The texts of a trade row's ticket, instrument, volume, price and profit.
  static std::string TradeRow(const trading_views::CTradesView& view, int row) {
    const trading::TableRows& rows = view.Model().rows;
    if (row >= rows.RowCount()) return "(none)";
    std::string text;
    for (const int c : {1, 2, 4, 6, 10}) text += (text.empty() ? "" : " ") + rows.Text(row, c);
    return text;
  }
  static void SendTrades(trading_views::CTradesView& view) {
    Npp_Table<QueryResponse::TRADES> table;
    QueryResponse::TRADES trade;
    trade.ID = 5001;
    trade.INSTRUMENT = 1;
    trade.SIDE = 1;
    trade.LOTS = 1;
    trade.OPENRATE = 1.0812;
    trade.CLOSERATE = 1.085;
    trade.PL = 380;
    table.pushBack(trade);
    view.WindowProc(view_msg::kTrades, 0, view_msg::Envelope(table).lparam());
  }
};

}  // namespace

TEST_F(LateInstruments, TheWelcomeScreenWaitsForTheListAndIsFilledWhenItComes) {
  auto* board = dynamic_cast<trading_views::CRatesView*>(ViewOfType(trading_views::kRatesType));
  auto* chart = dynamic_cast<Gpp_ChartView*>(ViewOfType(Gpp_ChartView::kType));
  auto* trades = dynamic_cast<trading_views::CTradesView*>(ViewOfType(4));
  ASSERT_TRUE(board && chart && trades);
  EXPECT_FALSE(chart->AttachedToData());
  SendTrades(*trades);
  EXPECT_EQ(TradeRow(*trades, 1), "5001  ? ? ?") << "nothing to read a price or a volume in";
  EXPECT_EQ(SavedScreen().find("<instruments>"), std::string::npos) << "no empty board saved meanwhile";

  Npp_Instrument eur(1);
  eur.m_currency = "EUR/USD";
  eur.m_label = "EUR|USD";
  eur.m_imm = 100000;
  eur.m_pips = 0.0001;
  ClientData::instance().Instruments().Replace({eur});
  ClientData::instance().Instruments().SetAwaited(true);
  app->OnInstrumentsArrived();
  Settle();
  EXPECT_FALSE(ClientData::instance().Instruments().Awaited());
  EXPECT_EQ(board->GetTableFilter()->Instruments().Ids(), std::vector<int>{1});
  EXPECT_EQ(trades->GetTableFilter()->Instruments().Ids(), std::vector<int>{1});
  EXPECT_TRUE(chart->AttachedToData());
  EXPECT_EQ(chart->GetInstrument(), 1);
  SendTrades(*trades);
  EXPECT_EQ(TradeRow(*trades, 1), "5001 EUR|USD 100,000 1.085 380.00");
  const std::string saved = SavedScreen();
  EXPECT_NE(saved.find("<instrument>1</instrument>"), std::string::npos) << saved;

  // The screens not shown yet are built with the list, as at any start.
  Select(1);
  auto* second = dynamic_cast<Gpp_ChartView*>(ViewOfType(Gpp_ChartView::kType));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->GetInstrument(), 1);
}

}  // namespace terminal_test
