// The action views' double clicks against the local dealing server's book:
// the tables as the tasks get them, the dialogs' fill, the queries with
// their exact parameters, the answers in boxes, and what the book keeps.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "data/client_data.h"
#include "data/table_filter.h"
#include "data/typed_requests.h"
#include "platform/net/address.h"
#include "platform/ui/dialogs.h"
#include "protocol/logon_info.h"
#include "protocol/request_commands.h"
#include "protocol/session_manager.h"
#include "tools/corvant-dealer/server/dealer.h"
#include "tests/trading/road/road_dealer.h"
#include "tests/trading/core/view_requests.h"
#include "trading/core/action_views.h"
#include "trading/core/answer_look.h"
#include "trading/core/trading_queries.h"

using namespace trading;
namespace ui = platform::ui;

namespace {

using test_support::Params;
using test_support::Sent;

// The expected values below come from this book: trade 5001 is a buy of one lot at 1.0800 whose
// stop of 20 trails, order 7001 a buy at 1.0700, and lot=100000 turns one lot into the amount
// 100000. Change a number here and the checks on rows, tickets and parameters change with it.
const char* kData = R"(
account 1001 secret number=123456 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=100
balance 1001 100000
trade 1001 5001 1 buy 1 1.0800 stop=20 trail=20
pending 1001 7001 1 buy 1 1.0700
)";



// A fresh dealer and session for each test, but the instrument list and the dialog handler belong
// to the whole process, so TearDown has to empty the one and put back the other for the tests that
// follow.
class ActionViews : public ::testing::Test {
 protected:
  void SetUp() override {
    server = trading_road::StartDealer(kData);
    ASSERT_TRUE(server);
    ASSERT_TRUE(trading_road::LogonTo(session, *server, "1001", "secret", &info));
    ASSERT_TRUE(ClientData::instance().Instruments().LoadFromServer(session));
    // From here on message boxes are recorded by the scripted dialogs, which is what Boxes()
    // reads; the handler replaced is kept for TearDown.
    previous = ui::SetDialogHandler(dialogs);
  }
  // The order matters: a worker may still be using the session, the dialogs and the callback that
  // holds this fixture, so the requests are waited for before any of them is taken away.
  void TearDown() override {
    EXPECT_TRUE(WaitForViewRequests(10000));
    ui::SetDialogHandler(previous);
    ClientData::instance().Instruments().Clear();
    session.Disconnect();
    server->Stop();
  }
  // Asks on the calling thread and waits up to five seconds. A reply without records becomes an
  // empty table, so a failed query shows as a wrong row count in the test and not as a null
  // dereference.
  template <class T>
  Npp_Table<T> Ask(Npp_Query& query) {
    const auto reply = RequestTable<T>(session, query, 5000);
    return reply.hasRecords() ? *reply.Get() : Npp_Table<T>();
  }
  // The texts come in the order the boxes were shown, so comparing the whole list also proves that
  // no other box appeared.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& r : dialogs->Records()) texts.push_back(r.text);
    return texts;
  }
  static InstrumentInfo Info() { return {&ClientData::instance().Instruments()}; }
  // The callback captures this fixture, so a request started with the context must end before the
  // fixture does. Each test waits for its own requests and TearDown waits once more.
  ViewRequestContext Requests(int timeoutMs) {
    ViewRequestContext context;
    context.session = &session;
    context.timeoutMs = timeoutMs;
    context.refreshTables = [this] { ++refreshed; };
    return context;
  }

  std::unique_ptr<dealer::Dealer> server;
  SessionManager session;
  LogonInfo info;
  std::shared_ptr<ui::ScriptedDialogs> dialogs = std::make_shared<ui::ScriptedDialogs>();
  std::shared_ptr<ui::DialogHandler> previous;
  // A fixed moment handed to the rows' methods, so that the forms they fill do not depend on the
  // day the test runs.
  const OleDateTime now{2026, 12, 14, 12, 0, 0};
  std::atomic<int> refreshed{0};  // the trading tables asked again
};

}  // namespace

// Follows one trailing stop from the table to the form, the query and back to the book: the 20
// must stay a distance the whole way and not turn into a price near 1.08.
TEST_F(ActionViews, ATrailingPositionKeepsItsDistance) {
  PositionReviewQuery query;
  query.AddParam(OleDateTime(2000, 1, 1, 0, 0, 0)).AddParam(OleDateTime(2100, 1, 1, 0, 0, 0));
  PositionRows rows;
  rows.Fill(Ask<QueryResponse::POSITION_REVIEW>(query), Info());
  // The count takes in row 0, which stands ahead of the data, so the position is at row 1 and
  // TOTAL at row 2.
  ASSERT_EQ(rows.rows.RowCount(), 3);  // the position and TOTAL
  ASSERT_EQ(rows.rows.Text(1, 7)[0], 'T');
  const auto target = rows.TargetAt(1, now, Info());
  ASSERT_TRUE(target);
  EXPECT_EQ(target->form.stop, "20");
  EXPECT_TRUE(target->form.trailing);
  auto change = Sent(PositionRows::Change(*target));
  ASSERT_TRUE(change);
  // The whole parameter list is compared, since its order is what the server reads: instrument 1
  // first, then the stop of 20 as a plain number. The date is the one also sent for an order
  // without a time limit.
  EXPECT_EQ(Params(*change), "1|20.000000|0.000000|1|1998-05-22 00:00:00|2|1|0");
  StartViewRequest(Requests(5000), std::move(change), StopLimitResult);
  ASSERT_TRUE(WaitForViewRequests(10000));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"S/L изменен."}));
  // Read only after the wait above, when the worker has had its answer; before that the book could
  // still show the old levels.
  const auto book = server->Book("1001");
  ASSERT_EQ(book.trades.size(), 1u);
  EXPECT_DOUBLE_EQ(book.trades.front().stop, 20);
  EXPECT_TRUE(book.trades.front().trailing);
}

// One order goes through a refused change, an accepted one and a cancellation. The steps share the
// form and the book, so each starts from what the last one left.
TEST_F(ActionViews, APendingOrderIsChangedOrCancelled) {
  TableFilter filter;
  PendingOrdersRows rows;
  GTCOrdersQuery query;
  rows.Fill(Ask<QueryResponse::GTC>(query), filter, Info());
  ASSERT_EQ(rows.rows.RowCount(), 2);
  auto form = rows.FormAt(1, now, Info());
  ASSERT_TRUE(form);
  EXPECT_EQ(form->ticket, "7001");
  EXPECT_FALSE(form->goodTill);

  // A price of zero is stopped while the query is being built: Change returns a notice in place of
  // a query, so nothing is sent and order 7001 keeps its 1.0700. The notice quotes the text as
  // typed.
  form->price = "0";
  auto refused = PendingOrdersRows::Change(*form);
  ASSERT_TRUE(std::holds_alternative<ViewNotice>(refused));
  EXPECT_EQ(std::get<ViewNotice>(refused).text, "Неверная цена в поле «Цена открытия»: «0».");

  form->price = "1.071";
  auto change = PendingOrdersRows::Change(*form);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<GenericQuery>>(change));
  auto& sent = std::get<std::unique_ptr<GenericQuery>>(change);
  // The price travels as the text of the form, and since goodTill is false the date parameter
  // holds a fixed day instead of a real limit.
  EXPECT_EQ(sent->params()[1], "1.071");
  EXPECT_EQ(sent->params()[4], "1998-05-22 00:00:00");
  // A reader returns an optional result. StopLimitResult already does, so it is passed as it is
  // elsewhere, while the two pending order results need this wrapping.
  StartViewRequest(Requests(5000), std::move(sent),
                   [](const ViewAnswer& answer) { return std::optional(PendingChangeResult(answer)); });
  ASSERT_TRUE(WaitForViewRequests(10000));
  ASSERT_EQ(server->Book("1001").pending.size(), 1u);
  EXPECT_DOUBLE_EQ(server->Book("1001").pending[0].price, 1.071);

  // The form still holds the changed price, which does no harm: the order is found by its ticket,
  // 7001.
  StartViewRequest(Requests(5000), PendingOrdersRows::Cancel(*form),
                   [](const ViewAnswer& answer) { return std::optional(PendingCancelResult(answer)); });
  ASSERT_TRUE(WaitForViewRequests(10000));
  EXPECT_TRUE(server->Book("1001").pending.empty());
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Ордер изменен.", "Ордер отменен."}));
}

// The column clicked decides the action: column 5 of the trade's row closes it, column 13 opens
// its stop and limit levels.
TEST_F(ActionViews, AnOpenTradeClosesOrChangesItsLevels) {
  TableFilter filter;
  OpenTradesRows rows;
  TradesQuery query;
  // The last argument gives the point size for any instrument; 0.0001 agrees with the pips of
  // EUR/USD in the book.
  rows.Fill(Ask<QueryResponse::TRADES>(query), filter, Info(), [](int) { return 0.0001; });
  ASSERT_EQ(rows.rows.RowCount(), 2);
  const auto close = rows.ActionAt(1, 5, now, Info());
  ASSERT_TRUE(close && std::holds_alternative<OpenTradesRows::CloseOrder>(*close));
  const auto& order = std::get<OpenTradesRows::CloseOrder>(*close);
  // Closing is the opposite deal for the full size: the bought lot of trade 5001 becomes a sale of
  // 1 x 100000.
  EXPECT_EQ(order.ticket, 5001);
  EXPECT_EQ(order.amount, 100000);
  EXPECT_TRUE(order.sell);

  const auto levels = rows.ActionAt(1, 13, now, Info());
  ASSERT_TRUE(levels && std::holds_alternative<OpenTradesRows::LevelsChange>(*levels));
  auto change = std::get<OpenTradesRows::LevelsChange>(*levels);
  EXPECT_TRUE(change.form.trailing);
  StartViewRequest(Requests(5000), Sent(OpenTradesRows::Change(change)), StopLimitResult);
  ASSERT_TRUE(WaitForViewRequests(10000));
  // The last request the dealer saw must be the change itself, query 129 for a single trade's
  // levels, and not the change by instrument that the position view sends.
  EXPECT_EQ(server->Requests().back().queryNumber, 129u);
  EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(ActionViews, AChangeWithTheSessionClosedIsToldNotSent) {
  auto query = std::make_unique<SLActChangeQuery>();
  // Day 35937 counted from 30 December 1899 is 22 May 1998, the same date the forms send when no
  // limit is set.
  query->AddParam(5001).AddParam(1.07).AddParam(0.0).AddParam(OleDateTime(35937.0)).AddParam(0).AddParam(1)
      .AddParam(0).AddParam(0.0);
  // Closed before the request starts, so it cannot go out at all. The trader must then read that
  // the levels did not change, not that the answer was lost.
  session.Disconnect();  // nothing answers now
  StartViewRequest(Requests(300), std::move(query), StopLimitResult);
  ASSERT_TRUE(WaitForViewRequests(10000));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"С/Л не изменился! Проверьте Ваше интернет соединение."}));
  EXPECT_EQ(refreshed, 0) << "nothing reached the server";
}

TEST_F(ActionViews, AChangeWhoseAnswerIsDroppedIsToldFromThePendingOrdersNotAfterItsTimeOut) {
  // The change's reply loses its header: nothing names the request any
  // more, so its worker would wait out the whole time-out. The pending
  // orders, read as the program reads them again after a loss, tell it.
  TableFilter filter;
  PendingOrdersRows rows;
  GTCOrdersQuery query;
  // Builds a new query at each call, because the loop below asks for the table again on every
  // turn.
  const auto pending = [&] {
    GTCOrdersQuery again;
    return LookRows(Ask<QueryResponse::GTC>(again));
  };
  rows.Fill(Ask<QueryResponse::GTC>(query), filter, Info());
  auto form = rows.FormAt(1, now, Info());
  ASSERT_TRUE(form);
  form->price = "1.071";
  // The watch is given the rows as they stand before the change is sent; taken later, they could
  // already hold 1.071 and there would be no difference to recognise.
  AnswerWatch watch(PendingOrdersRows::ChangeLook(*form), pending(), 300);
  // Atomic because the request's worker may set it while the loop below reads it. The loop then
  // passes the news on, so the watch itself is called from the test's thread.
  std::atomic<bool> lost{false};
  // Five minutes, well past the one minute allowed for the worker further down: if the worker ends
  // in time, the watch ended its wait and not the time-out.
  ViewRequestContext context = Requests(300000);
  context.maybeLost = [&lost] { lost = true; };
  // The state shared by both sides: once the watch settles it, the worker stops waiting for the
  // reply.
  context.watchState = watch.state();
  dealer::ReplyFault drop;
  drop.commandId = cmdTransparent;
  drop.queryNumber = 131;
  drop.kind = dealer::ReplyFault::Drop;
  // Added after the first tables were read and aimed at query 131 alone, so the pending orders can
  // still be asked for while the change's reply is lost.
  server->AddFault(drop);
  StartViewRequest(context, Sent(PendingOrdersRows::Change(*form)),
                   [](const ViewAnswer& answer) { return std::optional(PendingChangeResult(answer)); });
  // The window's side as the test's loop turns: the outcome is awaited with
  // a generous bound of turns, never timed.
  for (int turn = 0; turn < 1200 && !watch.settled(); ++turn) {
    if (lost) watch.OnMaybeLost();
    watch.OnRows(pending());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(watch.settled()) << "no loss was told, or the table never showed the change";
  ASSERT_TRUE(WaitForViewRequests(60000)) << "the worker still waits for the dropped reply";
  ASSERT_EQ(server->Book("1001").pending.size(), 1u);
  EXPECT_DOUBLE_EQ(server->Book("1001").pending[0].price, 1.071) << "the dealer made the change";
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "Ответ брокера не получен, но в ордерах на открытие ордер N7001 уже изменен."}));
  EXPECT_GT(session.LostFrames(), 0u) << "the reply without its header was lost on the way";
  int changes = 0;
  // The change must not be repeated after the loss: a second 131 would give the same book, so only
  // the dealer's list of requests can show it.
  for (const auto& request : server->Requests()) changes += request.queryNumber == 131 ? 1 : 0;
  EXPECT_EQ(changes, 1) << "nothing sent twice";
}
