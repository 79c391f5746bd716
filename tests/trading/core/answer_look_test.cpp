// A request whose answer may be lost: the waiting line, and what the tables
// the program asks again tell of a pending-order change or cancel, a
// stop/limit change of a trade or a position, and a payment.
#include <gtest/gtest.h>

#include "data/instrument_list.h"
#include "data/table_filter.h"
#include "trading/core/action_views.h"
#include "trading/core/answer_look.h"

using namespace trading;

namespace {

// Order of instrument 1 as the table would list it. A stop or limit of 0 stands for none, so a
// form with that text left blank matches it.
QueryResponse::GTC Pending(int id, double price, double stop, double limit) {
  QueryResponse::GTC g;
  g.ID = id;
  g.INSTRUMENT = 1;
  g.SIDE = 1;
  g.LOTS = 1;
  g.PRICE = price;
  g.STOP = stop;
  g.LIMIT = limit;
  g.STATUS = "A";
  return g;
}

// Trail is separate from stop because a trailing stop is looked for in TRAIL, while STOP then
// holds an ordinary price.
QueryResponse::TRADES Trade(int id, double stop, double limit, double trail = 0) {
  QueryResponse::TRADES t;
  t.ID = id;
  t.INSTRUMENT = 1;
  t.SIDE = 1;
  t.LOTS = 1;
  t.STOP = stop;
  t.LIMIT = limit;
  t.TRAIL = trail;
  return t;
}

// The row is a buy of instrument 1, the same pair a PositionRows::Target names with {1, true,
// ...}.
QueryResponse::POSITION_REVIEW Position(double sl, double tp) {
  QueryResponse::POSITION_REVIEW p;
  p.INSTRUMENT = 1;
  p.BUYSELL = "Buy";
  p.SLRATE = sl;
  p.TPRATE = tp;
  return p;
}

// Withdrawals are passed as a positive running total, while the balance goes down by the same sum.
QueryResponse::ACCOUNT_STATE Account(double deposit, double withdraw, double balance) {
  QueryResponse::ACCOUNT_STATE a;
  a.DEPOSIT = deposit;
  a.WITHDRAW = withdraw;
  a.CURRBALANCE = balance;
  return a;
}

// Goes through a real typed table and LookRows, so the cases compare rows in the form that
// ShowsWork and AnswerWatch take. The record type is deduced from the list, which is why an empty
// table is written as {} and not as Rows({}).
template <class T>
std::vector<LookRow> Rows(std::initializer_list<T> records) {
  Npp_Table<T> table;
  for (const T& r : records) table.pushBack(r);
  return LookRows(table);
}

// The ticket is fixed, so every form made here is about order 7001. Prices stay texts as typed,
// which lets a case use a decimal comma.
PendingOrderForm PendingForm(const char* price, const char* stop, const char* limit) {
  PendingOrderForm form;
  form.ticket = "7001";
  form.price = price;
  form.stop = stop;
  form.limit = limit;
  return form;
}

// The currency text is there for the position's found message, which prints it. With trailing set,
// the stop text is a distance such as "20" and not a price.
StopLimitForm Levels(const char* stop, const char* limit, bool trailing = false) {
  StopLimitForm form;
  form.stop = stop;
  form.limit = limit;
  form.trailing = trailing;
  form.currency = "EUR/USD";
  return form;
}

// A payment can show in either of two places, so two alternatives are set: asked for the running
// total, orAsked for the balance. A withdrawal of 100 is looked for as +100 among the withdrawals
// or as -100 on the balance.
LookTarget PaymentTarget(bool deposit, double amount) {
  LookTarget target;
  target.place = LookPlace::kAccount;
  // The values are differences between the two tables, not the levels the account should end at.
  target.moves = true;
  // One slot per account value; an empty slot is not compared, so both lists start with nothing
  // asked.
  target.asked.assign(look_value::kAccountCount, std::nullopt);
  target.orAsked.assign(look_value::kAccountCount, std::nullopt);
  target.asked[deposit ? look_value::kDeposit : look_value::kWithdraw] = amount;
  target.orAsked[look_value::kBalance] = deposit ? amount : -amount;
  return target;
}

}  // namespace

TEST(AnswerLook, TheLineSaysHowLongItWaitedThenWhereItLooksUntilTheTimeOut) {
  // The time-out counts from the start of the wait, not from the loss. Each Tick is one second and
  // returns true only when the last one has run out.
  AnswerLook look(LookPlace::kPendingOrders, 30);
  EXPECT_EQ(look.Text(), "Ожидание ответа брокера: 0 сек. (не более 30 сек.)");
  EXPECT_FALSE(look.Tick());
  EXPECT_FALSE(look.Tick());
  EXPECT_EQ(look.Text(), "Ожидание ответа брокера: 2 сек. (не более 30 сек.)");
  // From here the text counts down instead of up: 30 seconds less the 2 already waited leaves 28.
  look.OnMaybeLost();
  EXPECT_EQ(look.Text(), "Ответ брокера мог быть потерян: проверяются ордера на открытие, еще до 28 сек.");
  look.OnMaybeLost();  // a second loss changes nothing
  // Twenty-seven more ticks bring the count to 29, which leaves the one second that the next text
  // tells.
  for (int second = 3; second < 30; ++second) ASSERT_FALSE(look.Tick()) << second;
  EXPECT_EQ(look.Text(), "Ответ брокера мог быть потерян: проверяются ордера на открытие, еще до 1 сек.");
  EXPECT_TRUE(look.Tick()) << "a loss ends no wait: the look ends with the time-out";

  // The pending orders' wording is checked above; these are the other three places. With no tick
  // before the loss the full 100 seconds remain.
  const std::pair<LookPlace, const char*> places[] = {{LookPlace::kOpenTrades, "проверяются открытые позиции"},
                                                      {LookPlace::kPositions, "проверяется совокупная позиция"},
                                                      {LookPlace::kAccount, "проверяется счет"}};
  for (const auto& [place, words] : places) {
    AnswerLook other(place, 100);
    other.OnMaybeLost();
    EXPECT_EQ(other.Text(), std::string("Ответ брокера мог быть потерян: ") + words + ", еще до 100 сек.");
  }
}

TEST(AnswerLook, OnlyTheWorkTheRequestAloneExplainsIsTaken) {
  // The before rows are the table as the request went out and the now rows are the table asked
  // again. Work shows only when the difference between them is the one the target describes.
  struct Case {
    const char* name;
    LookTarget target;
    std::vector<LookRow> before, now;
    bool shows;
  };
  // The comma price must match a table price of 1.071, and the blank stop must match 0. A limit
  // that ends at 1.085 instead of 1.08 makes the whole change unseen, although the price is right.
  const auto pendingChange = PendingOrdersRows::ChangeLook(PendingForm("1,071", "", "1.08"));
  const auto pendingCancel = PendingOrdersRows::CancelLook(PendingForm("1.07", "", ""));
  OpenTradesRows::LevelsChange tradeChange{5001, Levels("1.07", "")};
  // For a trailing stop the 20 is compared with the trade's trail. Its stop in the table is 1.0780
  // and would never equal the text.
  OpenTradesRows::LevelsChange trailChange{5001, Levels("20", "", true)};
  // The true is the buy side. Both levels were asked, so a stop of 1.06 with the limit still at 0
  // is not enough.
  PositionRows::Target positionChange{1, true, Levels("1.06", "1.09")};
  // A now table that looks right proves nothing by itself: if the order already stood as asked, or
  // was missing from the before table, the answer is false. In the payment cases either place is
  // enough: withdrawals going from 50 to 150 show a withdrawal of 100 even though the balance rose
  // by 30. A balance that falls by 70 with no withdrawal counted matches neither.
  const Case cases[] = {
      {"the order now holds the price and limit asked", pendingChange, Rows({Pending(7001, 1.07, 0, 1.09)}),
       Rows({Pending(7001, 1.071, 0, 1.08)}), true},
      {"the order as it was", pendingChange, Rows({Pending(7001, 1.07, 0, 1.09)}), Rows({Pending(7001, 1.07, 0, 1.09)}),
       false},
      {"the order changed, but not to what was asked", pendingChange, Rows({Pending(7001, 1.07, 0, 1.09)}),
       Rows({Pending(7001, 1.071, 0, 1.085)}), false},
      {"already as asked when the change went", pendingChange, Rows({Pending(7001, 1.071, 0, 1.08)}),
       Rows({Pending(7001, 1.071, 0, 1.08)}), false},
      {"an order that was not there", pendingChange, Rows({Pending(7002, 1.07, 0, 1.09)}),
       Rows({Pending(7001, 1.071, 0, 1.08)}), false},
      {"the cancelled order left the table", pendingCancel, Rows({Pending(7001, 1.07, 0, 0)}),
       Rows({Pending(7002, 1.07, 0, 0)}), true},
      {"the order to cancel is still there", pendingCancel, Rows({Pending(7001, 1.07, 0, 0)}),
       Rows({Pending(7001, 1.07, 0, 0)}), false},
      {"an order to cancel that was never seen", pendingCancel, {}, {}, false},
      {"the trade's stop as asked", OpenTradesRows::ChangeLook(tradeChange), Rows({Trade(5001, 0, 0)}),
       Rows({Trade(5001, 1.07, 0)}), true},
      {"another trade's stop moved", OpenTradesRows::ChangeLook(tradeChange),
       Rows({Trade(5001, 0, 0), Trade(5002, 0, 0)}), Rows({Trade(5001, 0, 0), Trade(5002, 1.07, 0)}), false},
      {"a trailing stop kept as the trade's trail", OpenTradesRows::ChangeLook(trailChange), Rows({Trade(5001, 0, 0)}),
       Rows({Trade(5001, 1.0780, 0, 20)}), true},
      {"the position's stop and limit as asked", PositionRows::ChangeLook(positionChange), Rows({Position(0, 0)}),
       Rows({Position(1.06, 1.09)}), true},
      {"the position's stop only", PositionRows::ChangeLook(positionChange), Rows({Position(0, 0)}),
       Rows({Position(1.06, 0)}), false},
      {"the withdrawal taken off the balance", PaymentTarget(false, 100), Rows({Account(0, 0, 100000)}),
       Rows({Account(0, 0, 99900)}), true},
      {"the withdrawal counted among the withdrawals", PaymentTarget(false, 100), Rows({Account(0, 50, 100000)}),
       Rows({Account(0, 150, 100030)}), true},
      {"the balance moved by another sum", PaymentTarget(false, 100), Rows({Account(0, 0, 100000)}),
       Rows({Account(0, 0, 99930)}), false},
      {"the deposit counted among the deposits", PaymentTarget(true, 250.5), Rows({Account(0, 0, 100000)}),
       Rows({Account(250.5, 0, 100000)}), true},
      {"nothing moved", PaymentTarget(true, 250.5), Rows({Account(0, 0, 100000)}), Rows({Account(0, 0, 100000)}),
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(ShowsWork(c.target, c.before, c.now), c.shows) << c.name;
}

TEST(AnswerLook, TheFoundTextsNameTheOrderTradeOrPosition) {
  EXPECT_EQ(PendingOrdersRows::ChangeLook(PendingForm("1.071", "", "")).found,
            "Ответ брокера не получен, но в ордерах на открытие ордер N7001 уже изменен.");
  // A missing row cannot tell a cancelled order from an executed one, so the text names both and
  // sends the user to the open positions.
  EXPECT_EQ(PendingOrdersRows::CancelLook(PendingForm("1.071", "", "")).found,
            "Ответ брокера не получен, но ордера N7001 больше нет среди ордеров на открытие: он отменен или "
            "исполнен. Проверьте открытые позиции.");
  EXPECT_EQ(OpenTradesRows::ChangeLook({5001, Levels("1.07", "")}).found,
            "Ответ брокера не получен, но в открытых позициях С/Л сделки N5001 уже изменен.");
  // With false for the side the text says SELL. The instrument's name comes from the form's
  // currency, not from the number 1.
  EXPECT_EQ(PositionRows::ChangeLook({1, false, Levels("1.07", "")}).found,
            "Ответ брокера не получен, но в совокупной позиции С/Л EUR/USD SELL уже изменен.");
}

// The watching side: the table tells only once the answer may be lost; the
// look then ends the wait at once, or after its seconds with nothing seen.
class Watching : public ::testing::Test {
 protected:
  // The kept table holds the order at 1.07 and the change asks for 1.071, so only a row with the
  // new price settles the watch.
  AnswerWatch Watch() {
    return AnswerWatch(PendingOrdersRows::ChangeLook(PendingForm("1.071", "", "")), Rows({Pending(7001, 1.07, 0, 0)}),
                       30);
  }
  const std::vector<LookRow> changed = Rows({Pending(7001, 1.071, 0, 0)});
};

TEST_F(Watching, AChangeSeenAfterALossSettlesTheWaitWithItsText) {
  AnswerWatch watch = Watch();
  // Before any loss the answer itself tells: the table is only kept.
  EXPECT_FALSE(watch.OnRows(changed));
  EXPECT_FALSE(watch.settled());
  // The rows given before the loss are remembered and judged now, so there is no need to wait for
  // another table.
  EXPECT_TRUE(watch.OnMaybeLost()) << "the table already shows the change";
  EXPECT_TRUE(watch.state()->settled);
  EXPECT_EQ(watch.found(), "Ответ брокера не получен, но в ордерах на открытие ордер N7001 уже изменен.");
  // Once settled, ticks report nothing, so the caller that acts on a true return does so only
  // once.
  EXPECT_FALSE(watch.Tick()) << "settled once";
}

TEST_F(Watching, ATableThatComesAfterTheLossSettlesIt) {
  AnswerWatch watch = Watch();
  watch.Tick();
  EXPECT_FALSE(watch.OnMaybeLost());
  // The same price as before is no sign that the change failed; the watch goes on looking.
  EXPECT_FALSE(watch.OnRows(Rows({Pending(7001, 1.07, 0, 0)})));
  EXPECT_TRUE(watch.OnRows(changed));
  EXPECT_TRUE(watch.found().has_value());
}

TEST_F(Watching, NothingSeenTellsTheAnswerLostAtTheTimeOut) {
  AnswerWatch watch = Watch();
  EXPECT_FALSE(watch.OnMaybeLost());
  watch.OnRows(Rows({Pending(7001, 1.07, 0, 0)}));
  // Twenty-nine ticks pass quietly and the thirtieth ends the watch. It is then settled but has no
  // found text, which is how a caller tells a time-out from a change seen.
  for (int second = 1; second < 30; ++second) ASSERT_FALSE(watch.Tick()) << second;
  EXPECT_TRUE(watch.Tick());
  EXPECT_TRUE(watch.settled());
  EXPECT_FALSE(watch.found().has_value()) << "the unknown text is told";
}

TEST_F(Watching, WithoutALossTheWaitRunsItsCourse) {
  AnswerWatch watch = Watch();
  // Sixty ticks are twice the watch's 30 seconds: without a loss its own limit does not apply.
  for (int second = 0; second < 60; ++second) ASSERT_FALSE(watch.Tick());
  EXPECT_FALSE(watch.settled()) << "the request's own time-out ends it";
}

TEST(AnswerLookWithoutTable, TheFirstTableSeenIsTheOneTheRequestWentAgainst) {
  // No table was at hand when the cancel went out, so there is nothing yet to compare with.
  AnswerWatch watch(PendingOrdersRows::CancelLook(PendingForm("1.07", "", "")), std::nullopt, 30);
  watch.OnMaybeLost();
  // This table becomes the one to compare with and so cannot show any work itself. It must contain
  // order 7001, as an order never seen cannot be found gone.
  EXPECT_FALSE(watch.OnRows(Rows({Pending(7001, 1.07, 0, 0)})));
  EXPECT_TRUE(watch.OnRows({}));
}
