// The order ticket before anything is sent: the instrument it opens on and
// its lot sizes, the amount's steps, the deal preview, the controls of the
// window's kinds, the trailing boxes and the currencies of a label.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "data/instrument_list.h"
#include "trading/core/order_ticket.h"
#include "trading/core/order_ticket_work.h"
#include "trading/core/request_ledger.h"
#include "trading/core/ticket_clock.h"

using namespace trading;
namespace ctl = trading::ticket_ctl;

namespace {

// The label comes from MakeLabel, so "EUR/USD" is shown as "EUR|USD". imm is the units in one lot,
// which the tests multiply by: 100000 for EUR/USD, 100 for GOLD.
Npp_Instrument Instrument(int id, const char* name, int imm) {
  Npp_Instrument i(id);
  i.m_currency = name;
  i.m_label = Npp_Instrument::MakeLabel(name);
  i.m_imm = imm;
  i.m_pips = 0.0001;
  return i;
}

// Gives each test two listed instruments, fixed quotes and a clock moved by hand. The contexts
// keep pointers to the list and the clock, so a ticket must not outlive the fixture; the tests
// hold theirs in local variables, which go first.
class Ticket : public ::testing::Test {
 protected:
  void SetUp() override {
    list.Replace({Instrument(1, "EUR/USD", 100000), Instrument(2, "GOLD", 100)});
    // The hover is static, shared by all tickets of the process. Without the reset, a side left by
    // an earlier test would make the first Hover of the same side return false.
    OrderTicket::ResetSharedHover();
  }
  OrderTicketContext Context() {
    OrderTicketContext context;
    context.instruments = &list;
    // Asks the list at each call, so it follows Replace and Clear, and gives 0 units for an id
    // that is not listed.
    context.lotUnits = [this](int id) { return list.GetById(id) ? list.GetById(id)->m_imm : 0; };
    // The id is ignored: both instruments open at 1.2340 / 1.2345, and the expected counter
    // amounts are worked from these two prices.
    context.formatBidAsk = [](int, std::string& bid, std::string& ask) {
      bid = "1.2340";
      ask = "1.2345";
      return true;
    };
    context.accountText = "123456";
    context.clock = &clock;
    return context;
  }
  std::unique_ptr<OrderTicket> Open(const OrderTicketSetup& setup) {
    auto ticket = std::make_unique<OrderTicket>(Context(), setup);
    ticket->Open();
    return ticket;
  }
  // An amount of 0 leaves the choice to the ticket, which then opens on one lot: 100000 for
  // instrument 1, 100 for instrument 2.
  static OrderTicketSetup On(int instrument, long long amount = 0) {
    OrderTicketSetup setup;
    setup.instrument = instrument;
    setup.amount = amount;
    return setup;
  }

  // The list and the clock are members, not locals of Context(), because the context holds their
  // addresses after that function has returned.
  InstrumentList list;
  ManualTicketClock clock;
};

}  // namespace

TEST_F(Ticket, OpensOnAListedInstrumentOrNotAtAll) {
  // Without an id: the default instrument is not listed here, so the first
  // one, and the choice stays open.
  auto ticket = Open(On(0));
  ASSERT_TRUE(ticket->IsValid());
  EXPECT_EQ(ticket->instrument(), 1);
  EXPECT_EQ(ticket->lotSize(), 100000);
  EXPECT_EQ(ticket->amount(), 100000);
  EXPECT_TRUE(ticket->control(ctl::kInstrument).enabled);
  EXPECT_EQ(ticket->control(ctl::kInstrument).text, "EUR|USD");
  EXPECT_EQ(ticket->caption(), "Выставление Ордера   Счет: 123456");
  EXPECT_EQ(ticket->log(), "12:00:00 Заполнение ордера...\r\n");

  // An id that is not listed: the first one too; a given id fixes the choice.
  ticket = Open(On(77));
  EXPECT_EQ(ticket->instrument(), 1);
  EXPECT_FALSE(ticket->control(ctl::kInstrument).enabled);

  // With nothing listed there is no first instrument to fall back on, so even a given id leaves
  // the ticket invalid. It is built directly here because the helper would also call Open() on it.
  list.Clear();
  EXPECT_FALSE(OrderTicket(Context(), On(1)).IsValid());
}

TEST_F(Ticket, AnotherInstrumentBringsItsOwnLotSize) {
  auto ticket = Open(On(0, 300000));
  EXPECT_EQ(ticket->amount(), 300000);
  EXPECT_EQ(ticket->control(ctl::kAmount).text, "300000");
  // The 300000 typed for EUR/USD is dropped, not converted to three lots of the new instrument:
  // the amount starts again at one GOLD lot, 100.
  ticket->SelectInstrument(2);
  EXPECT_EQ(ticket->instrument(), 2);
  EXPECT_EQ(ticket->lotSize(), 100);
  EXPECT_EQ(ticket->defaultAmount(), 100);
  EXPECT_EQ(ticket->amount(), 100);
  EXPECT_EQ(ticket->control(ctl::kAmount).text, "100");
  ticket->Spin(true);
  EXPECT_EQ(ticket->amount(), 200);  // the step is the new lot
  ticket->SelectInstrument(99);      // not listed: nothing changes
  EXPECT_EQ(ticket->instrument(), 2);
}

// The step grows with the multiplier. From 1000 to 100000 in steps of 100 would take 990 spins,
// yet 200 reach the top; in steps of 1000 it takes 99, and the other spins must leave the amount
// at the bound.
TEST_F(Ticket, TheAmountStepsWithinItsBounds) {
  auto ticket = Open(On(2));  // 100 units a lot: at most 100000
  ticket->Multiply(10);
  EXPECT_EQ(ticket->amount(), 1000);
  for (int i = 0; i < 200; ++i) ticket->Spin(true);
  EXPECT_EQ(ticket->amount(), 100000);
  for (int i = 0; i < 200; ++i) ticket->Spin(false);
  EXPECT_EQ(ticket->amount(), 1000);  // never down to 0
  // A step of one lot down from 1000 would give 900. The 100 expected below shows that Multiply(1)
  // itself puts the amount back to one lot, where the spin down then stops.
  ticket->Multiply(1);
  ticket->Spin(false);
  EXPECT_EQ(ticket->amount(), 100);
}

TEST_F(Ticket, ThePreviewShowsTheDealOfTheButtonUnderTheMouse) {
  auto ticket = Open(On(1, 200000));
  struct Case {
    PreviewSide side;
    const char* amount;
    const char* counter;
  };
  // A buy brings in the base currency and pays at the ask: 200000 * 1.2345 = 246900, shown
  // negative. A sell is paid at the bid: 200000 * 1.2340 = 246800, with the amount negative
  // instead. With no button under the mouse the plain amount returns and the counter amount is
  // emptied.
  for (const Case& c : {Case{PreviewSide::kBuy, "200000", "-246900"}, Case{PreviewSide::kSell, "-200000", "246800"},
                        Case{PreviewSide::kNone, "200000", ""}}) {
    // Hover returns true only when the side differs from the shared one, so the order of the cases
    // matters: no two neighbours may have the same side.
    EXPECT_TRUE(ticket->Hover(c.side));
    EXPECT_EQ(ticket->control(ctl::kAmount).text, c.amount);
    EXPECT_EQ(ticket->control(ctl::kCounterAmount).text, c.counter);
  }
  // A pending order at its own price; a trailing entry adds its distance.
  ticket->ChoosePending();
  // The typed price takes the place of the ask: 200000 * 1.2 = 240000.
  ticket->SetText(ctl::kOrderPrice, "1.2");
  EXPECT_TRUE(ticket->Hover(PreviewSide::kBuy));
  EXPECT_EQ(ticket->control(ctl::kCounterAmount).text, "-240000");
  ticket->SetTrailingEntry(true);
  EXPECT_EQ(ticket->control(ctl::kOrderPrice).text, "20");
  EXPECT_TRUE(ticket->Hover(PreviewSide::kSell));
  EXPECT_EQ(ticket->control(ctl::kCounterAmount).text, "246780");

  // The hover is shared: a second window over the same button shows nothing new.
  auto second = Open(On(1));
  // The first ticket left the shared side at sell, so the same side is no change here, although
  // this window has never been hovered itself.
  EXPECT_FALSE(second->Hover(PreviewSide::kSell));
  EXPECT_TRUE(second->Hover(PreviewSide::kBuy));
}

TEST_F(Ticket, OnceSentTheAmountIsTheOrdersAndTheCounterAmountStays) {
  for (const bool sell : {true, false}) {
    SCOPED_TRACE(sell ? "sell" : "buy");
    // The fixture resets the hover once per test, but this loop opens a ticket twice; the reset
    // gives each pass the same start, so that its first Hover counts as a change.
    OrderTicket::ResetSharedHover();
    OrderTicketContext context = Context();
    // The work is dropped without being run, so no answer can come and the state stays kSent for
    // the checks below.
    context.execute = [](std::function<void()>) {};  // the order stays in flight
    OrderTicket ticket(context, On(1, 100000));
    ticket.Open();
    ASSERT_TRUE(ticket.Hover(sell ? PreviewSide::kSell : PreviewSide::kBuy));
    const std::string counter = ticket.control(ctl::kCounterAmount).text;
    // An empty preview would make the later comparisons pass without showing anything.
    ASSERT_NE(counter, "");
    sell ? ticket.Sell() : ticket.Buy();
    EXPECT_EQ(ticket.state(), OrderTicket::kSent);
    // The hover over the sell button had shown the amount as negative; once the order is sent, the
    // field holds the plain 100000 for either side.
    EXPECT_EQ(ticket.control(ctl::kAmount).text, "100000");
    // The counter-currency amount of the deal sent stays in view, and a
    // later hover changes nothing.
    EXPECT_EQ(ticket.control(ctl::kCounterAmount).text, counter);
    EXPECT_FALSE(ticket.Hover(PreviewSide::kNone));
    EXPECT_EQ(ticket.control(ctl::kCounterAmount).text, counter);
  }
}

// A text that already reads as a distance, such as 15, is kept. A price is replaced by 20, which
// is not measured from the market: 1.2000 lies 340 pips of 0.0001 below the bid of 1.2340.
TEST_F(Ticket, TheTrailingBoxesTurnAPriceIntoADistance) {
  auto ticket = Open(On(1));
  ticket->ChoosePending();
  ticket->SetText(ctl::kOrderPrice, "15");
  ticket->SetTrailingEntry(true);
  EXPECT_EQ(ticket->control(ctl::kOrderPrice).text, "15");
  ticket->SetStopLimit(true);
  ticket->SetText(ctl::kStop, "1.2000");
  ticket->SetTrailingStop(true);
  EXPECT_EQ(ticket->control(ctl::kStop).text, "20");
}

// Some fields hang on two switches. The expiry date needs a pending order and its own box ticked,
// and the activation price opens only when active is unticked. The active box itself is enabled by
// a pending order or by stop/limit, so going back to market disables it until stop/limit is turned
// on.
TEST_F(Ticket, TheOrderKindsEnableTheirFields) {
  auto ticket = Open(On(1));
  for (int id : {ctl::kOrderPrice, ctl::kStop, ctl::kLimit, ctl::kExpiryOn, ctl::kExpiryDate, ctl::kActive})
    EXPECT_FALSE(ticket->control(id).enabled) << id;
  EXPECT_TRUE(ticket->control(ctl::kMarket).checked);
  ticket->ChoosePending();
  for (int id : {ctl::kOrderPrice, ctl::kGroup, ctl::kTrailingEntry, ctl::kExpiryOn, ctl::kActive})
    EXPECT_TRUE(ticket->control(id).enabled) << id;
  EXPECT_FALSE(ticket->control(ctl::kExpiryDate).enabled);
  EXPECT_FALSE(ticket->control(ctl::kActivation).enabled);  // active is on
  ticket->SetExpiryOn(true);
  ticket->SetActive(false);
  EXPECT_TRUE(ticket->control(ctl::kExpiryDate).enabled);
  EXPECT_TRUE(ticket->control(ctl::kActivation).enabled);
  ticket->ChooseMarket();
  EXPECT_FALSE(ticket->control(ctl::kOrderPrice).enabled);
  EXPECT_FALSE(ticket->control(ctl::kActive).enabled);  // stop/limit is off
  ticket->SetStopLimit(true);
  EXPECT_TRUE(ticket->control(ctl::kActive).enabled);
  EXPECT_TRUE(ticket->control(ctl::kStop).enabled);
}

TEST_F(Ticket, AStrategySellOffersOnlyItsSide) {
  OrderTicketSetup setup = On(1);
  setup.sell = true;
  setup.strategyName = "MA cross";
  setup.strategyOrderId = 3;
  setup.strategyQuantity = 2;
  auto ticket = Open(setup);
  EXPECT_EQ(ticket->amount(), 200000);
  EXPECT_EQ(ticket->control(ctl::kAmount).text, "200000");
  EXPECT_TRUE(ticket->closeMode());
  for (int id : {ctl::kBuy, ctl::kAsk, ctl::kAskLabel, ctl::kQuote}) EXPECT_FALSE(ticket->control(id).shown) << id;
  for (int id : {ctl::kSell, ctl::kBid, ctl::kClosing}) EXPECT_TRUE(ticket->control(id).shown) << id;
  for (int id : {ctl::kPending, ctl::kStopLimit, ctl::kAmountSpin, ctl::kTimes1, ctl::kOpenOnly})
    EXPECT_FALSE(ticket->control(id).enabled) << id;
  EXPECT_TRUE(ticket->control(ctl::kOpenOnly).checked);
  // rfind with position 0 can match only at the very start, so this checks that the log begins
  // with the strategy's header, whatever follows it.
  EXPECT_EQ(ticket->log().rfind("Ордер сгенерирован\r\nТОРГОВОЙ СТРАТЕГИЕЙ:\r\nMA cross\r\n*****************\r\n", 0), 0u);
}

TEST_F(Ticket, RatesReachTheTicketOnlyWhileItIsFilledIn) {
  auto ticket = Open(On(1));
  // The rate belongs to instrument 2 while the ticket is on 1, so the bid must stay as the opening
  // set it. 9 and 10 are far from the quotes, so a mix-up would show.
  ticket->OnRate(2, 9, 10);
  EXPECT_EQ(ticket->control(ctl::kBid).text, "1.2340");
  // A tick shows as the opening did and as the chart does: every decimal of
  // the instrument.
  ticket->OnRate(1, 1.25, 1.2503);
  EXPECT_EQ(ticket->control(ctl::kBid).text, "1.2500");
  EXPECT_EQ(ticket->control(ctl::kAsk).text, "1.2503");
}

TEST(TicketTexts, CurrenciesAreTheThreeLettersAroundTheSeparator) {
  struct Case {
    const char* label;
    const char* base;
    const char* quote;
  };
  // Without a separator the letters are taken by place: GOLDSPOT gives its first three, GOL, and
  // the next three, DSP, with none skipped. Short or empty labels give what there is instead of
  // failing.
  for (const Case& c : {Case{"EUR|USD", "EUR", "USD"}, Case{"EUR|US", "EUR", "US"}, Case{"EU|USD", "EU", "USD"},
                        Case{"EUR", "EUR", ""}, Case{"GOLDSPOT", "GOL", "DSP"}, Case{"", "", ""}}) {
    const auto [base, quote] = OrderTicket::CurrenciesOf(c.label);
    EXPECT_EQ(base, c.base) << c.label;
    EXPECT_EQ(quote, c.quote) << c.label;
  }
  EXPECT_EQ(OrderTicket::FlagsOf(17), std::make_pair(4, 3));
  EXPECT_EQ(OrderTicket::FlagsOf(1), std::make_pair(-1, -1));
}

// ---- the wait for an answer, and an answer that may be lost

namespace {

// A ticket whose requests go out and are never answered (their workers are
// held), with the lost frames counted by hand.
class WaitingTicket : public Ticket {
 protected:
  // The lambdas read the fixture's members at each call, so a test can raise the lost count or
  // change the logon after the context was handed over, and the ticket sees it.
  OrderTicketContext Waiting() {
    OrderTicketContext context = Context();
    context.execute = [this](std::function<void()> work) { held.push_back(std::move(work)); };
    context.lostFrames = [this] { return lost; };
    context.logon = [this] { return logon; };
    return context;
  }
  // A logon of its own: the held workers never settle their orders, which
  // stay of unknown outcome for the rest of their logon.
  static std::uint64_t NewLogon() {
    // The order ledger is shared by the whole process, so the number must never repeat within it.
    // Starting high keeps it clear of small logon numbers.
    static std::uint64_t last = 1ULL << 40;
    return ++last;
  }
  // The trades must be given before Buy: they are what was open when the order went, and only
  // trades outside that list can later count as new. The pending price is set before sending too,
  // since the order uses it.
  std::unique_ptr<OrderTicket> Sent(OrderTicketSetup setup, const std::vector<TicketTrade>& before,
                                    bool pending = false) {
    auto ticket = std::make_unique<OrderTicket>(Waiting(), setup);
    ticket->Open();
    ticket->OnTrades(before);
    if (pending) {
      ticket->ChoosePending();
      ticket->SetText(ctl::kOrderPrice, "1.2");
    }
    ticket->Buy();
    return ticket;
  }
  static std::string LastLine(const OrderTicket& ticket) {
    std::string log = ticket.log();
    while (!log.empty() && (log.back() == '\n' || log.back() == '\r')) log.pop_back();
    // With a single line rfind gives npos, and npos + 1 wraps to 0, so the whole text is taken.
    const std::string line = log.substr(log.rfind('\n') + 1);
    return line.substr(std::min<std::size_t>(line.size(), 9));  // without "12:00:00 "
  }

  // The work is kept but never run; a test that needs the end of a request calls OnAnswer itself.
  std::vector<std::function<void()>> held;
  std::uint64_t lost = 0;
  std::uint64_t logon = NewLogon();
};

// The fields are trade number, instrument, buy, lots and price. It matches the instrument, side
// and size of the 100000 bought in these tests, so only its being open beforehand keeps it from
// being taken for the order's own trade.
const TicketTrade kOld{5001, 1, true, 1, 1.2};

}  // namespace

TEST_F(WaitingTicket, ARequestOnItsWaySaysItWaitsAndHowLong) {
  auto ticket = Sent(On(1, 100000), {kOld});
  ASSERT_EQ(ticket->state(), OrderTicket::kSent);
  EXPECT_TRUE(ticket->control(ctl::kCountdown).shown);
  EXPECT_EQ(ticket->control(ctl::kCountdown).text, "Ожидание ответа брокера: 0 сек. (не более 300 сек.)");
  for (int i = 0; i < 3; ++i) clock.Tick();
  EXPECT_EQ(ticket->control(ctl::kCountdown).text, "Ожидание ответа брокера: 3 сек. (не более 300 сек.)");
  EXPECT_EQ(ticket->waited(), 3);
  // A new trade of the same kind with no frame lost is no answer: the
  // window goes on waiting for its own.
  ticket->OnTrades({kOld, {5002, 1, true, 1, 1.2345}});
  // With the 3 ticks before, this makes 33 seconds, well within the 300 the countdown allows, so
  // the wait must not have ended.
  for (int i = 0; i < 30; ++i) clock.Tick();
  EXPECT_EQ(ticket->state(), OrderTicket::kSent);
  ticket->Close();
  // Closing the window in the middle of a wait must also stop its timer, or the clock would go on
  // calling a closed ticket.
  EXPECT_EQ(clock.Running(), 0);
}

TEST_F(WaitingTicket, AfterALossTheOpenTradesTellAClosedTradeAndNameNewOnesAsCandidatesOnly) {
  const std::string lostOrder =
      "Ответ брокера не получен: ордер мог быть исполнен. Проверьте открытые позиции и журнал ордеров.";
  struct Case {
    const char* name;
    int tradeToClose;
    bool pending;
    std::vector<TicketTrade> after;  // the open trades once the loss is seen
    std::set<int> taken;             // trades other windows' answers named
    int state;
    std::string line;  // the last line of the log
  };
  // The new trades differ from the quoted 1.2345 and still count as candidates, so the price plays
  // no part in the match. Where two are found, 5006 is given before 5005 but the text names them
  // in rising order.
  const Case cases[] = {
      {"one new trade like it: a candidate, the outcome unknown", 0, false, {kOld, {5003, 1, true, 1, 1.2346}}, {},
       OrderTicket::kFailed,
       "Ответ брокера не получен, но в открытых позициях появилась сделка N5003 того же инструмента, стороны и "
       "объема; Ваша ли она, неизвестно. Проверьте открытые позиции."},
      {"a trade of another size or side is none", 0, false,
       {kOld, {5003, 1, true, 2, 1.2346}, {5004, 1, false, 1, 1.2346}}, {}, OrderTicket::kFailed, lostOrder},
      {"two new trades like it", 0, false, {kOld, {5006, 1, true, 1, 1.2347}, {5005, 1, true, 1, 1.2346}}, {},
       OrderTicket::kFailed,
       "Ответ брокера не получен, но в открытых позициях появились сделки того же инструмента, стороны и объема: "
       "N5005, N5006; Ваша ли какая-нибудь из них, неизвестно. Проверьте открытые позиции."},
      {"a trade another window's answer named is none", 0, false, {kOld, {5003, 1, true, 1, 1.2346}}, {5003},
       OrderTicket::kFailed, lostOrder},
      {"nothing shows", 0, false, {kOld}, {}, OrderTicket::kFailed, lostOrder},
      {"the trade it closes is gone", 5001, false, {}, {}, OrderTicket::kDone,
       "Ответ брокера не получен, но сделки N5001 больше нет в открытых позициях: позиция закрыта."},
      {"a pending order: the trades cannot tell", 0, true, {kOld, {5003, 1, true, 1, 1.2}}, {}, OrderTicket::kFailed,
       "Ответ брокера не получен: ордер мог быть принят. Проверьте ордера на открытие и журнал ордеров."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The orders of earlier cases never get an answer and would count as rivals on the same logon,
    // which changes the text. A new logon for each case keeps them apart, along with the taken
    // trades.
    logon = NewLogon();
    for (int trade : c.taken) OrderLedger().Take(logon, trade);
    OrderTicketSetup setup = On(1, 100000);
    setup.tradeToClose = c.tradeToClose;
    auto ticket = Sent(setup, {kOld}, c.pending);
    // One tick passes with the count unchanged, so the loss that follows falls within the wait and
    // is noticed at the next tick.
    clock.Tick();
    ++lost;
    clock.Tick();
    EXPECT_EQ(ticket->state(), OrderTicket::kSent);
    EXPECT_NE(ticket->control(ctl::kCountdown).text.find("Ответ брокера мог быть потерян"), std::string::npos)
        << ticket->control(ctl::kCountdown).text;
    ticket->OnTrades(c.after);
    // Only a close is told before the answer's time-out: the answer itself
    // may still come, and a loss ends no wait.
    for (int i = 0; i < 60; ++i) clock.Tick();
    EXPECT_EQ(ticket->state(), c.tradeToClose != 0 ? c.state : int(OrderTicket::kSent)) << ticket->log();
    // The worker's request reaches its time-out with no answer.
    if (ticket->state() == OrderTicket::kSent) ticket->OnAnswer(LostAnswer(false));
    EXPECT_EQ(ticket->state(), c.state) << ticket->log();
    EXPECT_FALSE(ticket->control(ctl::kCountdown).shown);
    // The buy button stays disabled after a failure too: the order may have been carried out, so
    // the same window must not send it again.
    EXPECT_FALSE(ticket->control(ctl::kBuy).enabled);
    EXPECT_EQ(clock.Running(), 0);
    EXPECT_EQ(LastLine(*ticket), c.line);
    EXPECT_EQ(ticket->log().find("Вы купили"), std::string::npos) << "no fill is told";
    EXPECT_TRUE(ticket->log().find("Ваш ордер передан брокеру") != std::string::npos) << "it went out";
  }
}

// Both orders are alike and on one logon, so each is the other's rival, and one new trade cannot
// be given to either.
TEST_F(WaitingTicket, TwoWindowsAwaitingTheSameOrderNameATradeAsEithersOrNeithers) {
  auto first = Sent(On(1, 100000), {kOld});
  auto second = Sent(On(1, 100000), {kOld});
  ++lost;
  clock.Tick();
  for (auto* ticket : {first.get(), second.get()}) ticket->OnTrades({kOld, {5003, 1, true, 1, 1.2346}});
  for (auto* ticket : {first.get(), second.get()}) {
    clock.Tick();
    // The first ticket's failure must not settle its order in the ledger: the second is answered
    // later and still has to mention another order without an answer.
    ticket->OnAnswer(LostAnswer(false));
    EXPECT_EQ(ticket->state(), OrderTicket::kFailed);
    EXPECT_EQ(LastLine(*ticket),
              "Ответ брокера не получен, но в открытых позициях появилась сделка N5003 того же инструмента, стороны "
              "и объема; ответа нет и на другой такой же ордер: чья она и Ваша ли, неизвестно. Проверьте открытые "
              "позиции.");
  }
}

TEST(TradesFinding, AnOpeningOrderHasCandidatesOnlyAndACloseItsTradeGone) {
  // The fields are instrument, buy, lots and the trade to close, where 0 means an opening order.
  const AwaitedOrder buy{1, true, 1, 0};
  const std::vector<TicketTrade> before{kOld};
  const TicketTrade fresh{5003, 1, true, 1, 1.25};
  struct Case {
    const char* name;
    std::vector<TicketTrade> now;
    std::set<int> taken;
    TradesFinding::Kind kind;
    std::vector<int> trades;
  };
  const Case cases[] = {
      {"one new trade", {kOld, fresh}, {}, TradesFinding::kCandidates, {5003}},
      {"an old trade is none", {kOld}, {}, TradesFinding::kNothing, {}},
      {"another instrument", {kOld, {5003, 2, true, 1, 1.25}}, {}, TradesFinding::kNothing, {}},
      {"a trade an answer or a strategy named", {kOld, fresh}, {5003}, TradesFinding::kNothing, {}},
      {"two new trades", {kOld, {5004, 1, true, 1, 1.25}, fresh}, {}, TradesFinding::kCandidates, {5003, 5004}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TradesFinding finding = FindInOpenTrades(buy, before, c.now, c.taken);
    EXPECT_EQ(finding.kind, c.kind);
    EXPECT_EQ(finding.trades, c.trades);
  }
  // A closing order: its trade gone or smaller; one that was not open when
  // the order went tells nothing.
  const AwaitedOrder close{1, false, 1, 5001};
  EXPECT_EQ(FindInOpenTrades(close, before, {}, {}).kind, TradesFinding::kClosed);
  // The trade falls from 3 lots to 1 although the order was for 1 lot: being smaller is enough,
  // and the difference is not compared with the order's size.
  EXPECT_EQ(FindInOpenTrades(close, {{5001, 1, true, 3, 1.2}}, {{5001, 1, true, 1, 1.2}}, {}).kind,
            TradesFinding::kClosed);
  EXPECT_EQ(FindInOpenTrades(close, before, before, {}).kind, TradesFinding::kNothing);
  EXPECT_EQ(FindInOpenTrades(close, {}, {}, {}).kind, TradesFinding::kNothing);
}

TEST(RequestLedger, RivalsAndTakenTradesBelongToOneLogon) {
  RequestLedger<AwaitedOrder> ledger;
  const AwaitedOrder buy{1, true, 1, 0};
  const std::uint64_t mine = ledger.Open(7, buy);
  const std::uint64_t other = ledger.Open(7, buy);
  ledger.Open(7, AwaitedOrder{1, false, 1, 0});  // another side: no rival
  ledger.Open(8, buy);                           // another logon: no rival
  // Two equal orders are open on logon 7, and the one asking is left out of its own count, which
  // leaves 1.
  EXPECT_EQ(ledger.Rivals(7, mine, buy), 1);
  ledger.Resolve(other);
  EXPECT_EQ(ledger.Rivals(7, mine, buy), 0);
  ledger.Take(7, 5003);
  EXPECT_EQ(ledger.Taken(7), std::set<int>{5003});
  EXPECT_TRUE(ledger.Taken(8).empty()) << "a new logon starts knowing nothing";
  // Only the latest logons are kept.
  for (std::uint64_t logon = 9; logon < 30; ++logon) ledger.Take(logon, 1);
  // Logon 7 held trade 5003 before, so an empty set here means its record was dropped when the 21
  // logons from 9 to 29 came in.
  EXPECT_TRUE(ledger.Taken(7).empty());
}
