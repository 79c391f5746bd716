#include "trading/core/order_ticket.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/instrument_list.h"
#include "foundation/localized_text.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "trading/core/order_texts.h"
#include "trading/core/order_ticket_work.h"
#include "trading/core/price_text.h"
#include "trading/core/strategy_order_registry.h"
#include "trading/core/ticket_clock.h"

namespace trading {

namespace {

using namespace ticket_ctl;
using platform::text::FormatC;

constexpr int kDefaultInstrument = 10;

constexpr unsigned kAccountWord = 79;
constexpr unsigned kCountdownText = 80;
constexpr unsigned kFillingText = 81;
constexpr unsigned kTimedOutText = 83;
constexpr unsigned kBoughtWord = 84;
constexpr unsigned kSoldWord = 85;
constexpr unsigned kBuyWord = 88;
constexpr unsigned kSellWord = 89;
constexpr unsigned kSentText = 100;
constexpr unsigned kBuyOrSellWord = 101;
constexpr unsigned kConfirmedText = 102;

std::string Res(unsigned id) { return RuResString(id).GetText(); }

// The hover of the deal preview, one for every order window.
std::atomic<int> g_sharedHover{static_cast<int>(PreviewSide::kNone)};

}  // namespace

const std::vector<int>& ticket_ctl::All() {
  static const std::vector<int> ids = {
      kInstrument, kAmount,    kAmountSpin, kCounterAmount, kTimes1,     kTimes5,      kTimes10,    kMarket,
      kBidLabel,   kBid,       kAskLabel,   kAsk,           kQuote,      kSell,        kBuy,        kPending,
      kOrderPrice, kGroup,     kTrailingEntry, kStopLimit,  kLimit,      kStop,        kTrailingStop, kActive,
      kActivation, kExpiryOn,  kExpiryDate, kExpiryTime,    kOpenOnly,   kLog,         kLeftFlag,   kRightFlag,
      kCountdown,  kNewBid,    kNewAsk,     kClosing};
  return ids;
}

OrderTicketContext OrderTicketContext::Program() {
  OrderTicketContext context;
  context.session = &SessionManager::Global();
  context.instruments = &ClientData::instance().Instruments();
  context.lotUnits = [](int instrument) { return ClientData::instance().LotUnits(instrument); };
  context.formatBidAsk = [](int instrument, std::string& bid, std::string& ask) {
    return DataManager::Global().FormatBidAsk(instrument, bid, ask);
  };
  context.accountText = LogonInfo::Global().AccountText();
  context.registry = &Gpp_StrategyOrderRegistry::Global();
  context.execute = RunTicketWorker;
  context.errorBox = [](const std::string& text) {
    platform::ui::ShowNotice(Res(57344), text, platform::ui::NoticeKind::Error);
  };
  context.refreshTables = [] { DataManager::Global().RefreshTradingTables(); };
  return context;
}

OrderTicket::OrderTicket(OrderTicketContext context, const OrderTicketSetup& setup)
    : m_context(std::move(context)), m_self(std::make_shared<OrderTicket*>(this)) {
  for (int id : All()) m_controls[id];
  if (m_context.instruments) {
    const auto snapshot = m_context.instruments->Current();
    for (const Npp_Instrument& i : snapshot->instruments) m_instrumentLines.push_back({i.m_id, i.m_label});
  }
  m_instrumentFixed = setup.instrument != 0;
  int wanted = setup.instrument != 0 ? setup.instrument : kDefaultInstrument;
  // An instrument that is not listed has no lot size to trade in: the
  // ticket opens on the first listed one, and without any on none.
  const bool listed = std::any_of(m_instrumentLines.begin(), m_instrumentLines.end(),
                                  [wanted](const TicketInstrument& line) { return line.id == wanted; });
  if (!listed) {
    if (m_instrumentLines.empty()) return;
    wanted = m_instrumentLines.front().id;
  }
  m_valid = true;
  LoadInstrument(wanted);
  m_sell = setup.sell;
  m_pending = setup.pending;
  m_tradeToClose = setup.tradeToClose;
  m_closeMode = setup.tradeToClose != 0;
  if (setup.amount != 0) m_amount = std::llabs(setup.amount);
  Check(kActive, true);
  m_caption = LocalizedText("Выставление Ордера", "Order Entry") + "   " + Res(kAccountWord) + ": " +
              m_context.accountText;

  if (setup.strategyOrderId != 0) {
    // The strategy constructor: one side only, at the strategy's quantity.
    m_strategyOrderId = setup.strategyOrderId;
    m_amount = static_cast<long long>(setup.strategyQuantity) * m_defaultAmount;
    m_pending = false;
    Check(kOpenOnly, m_tradeToClose == 0);
    m_closeMode = true;
    Log("Ордер сгенерирован\r\nТОРГОВОЙ СТРАТЕГИЕЙ:\r\n" + setup.strategyName + "\r\n*****************", false);
  }
  Text(kAmount, std::to_string(m_amount));
}

OrderTicket::~OrderTicket() { Close(); }

void OrderTicket::LoadInstrument(int instrument) {
  m_instrument = instrument;
  const auto record = m_context.instruments ? m_context.instruments->GetById(instrument) : std::nullopt;
  m_lotSize = record ? record->m_imm : 0;
  // Without a usable pip size the decimals are not known: prices are then
  // shown as they came, never rounded to whole numbers.
  m_digits = record && record->hasUsablePips() ? record->digits() : -1;
  m_defaultAmount = m_context.lotUnits ? m_context.lotUnits(instrument) : m_lotSize;
  m_amountStep = m_defaultAmount;
  m_amount = m_defaultAmount;
  Text(kAmount, std::to_string(m_amount));
  for (const TicketInstrument& line : m_instrumentLines)
    if (line.id == instrument) Text(kInstrument, line.label);
}

bool OrderTicket::MarketPrices(std::string& bid, std::string& ask) const {
  if (!m_context.formatBidAsk || !m_context.formatBidAsk(m_instrument, bid, ask)) return false;
  // Made with the instrument's decimals in the "C" format; shown with the
  // chart's separator.
  bid = platform::text::ShownDecimal(bid);
  ask = platform::text::ShownDecimal(ask);
  return true;
}

std::string OrderTicket::Price(double value) const { return MarketPriceText(value, m_digits); }

void OrderTicket::FillPrices() {
  std::string bid, ask;
  if (!MarketPrices(bid, ask)) return;
  Text(kBid, bid);
  Text(kAsk, ask);
  Text(kOrderPrice, m_sell ? ask : bid);
}

void OrderTicket::Open() {
  if (!m_valid) return;
  FillPrices();
  for (int id : {kCountdown, kNewBid, kNewAsk, kClosing}) Show(id, false);
  // As the layout has them: the pending order's fields wait for the pending
  // choice, the expiry for its check box.
  Enable({kOrderPrice, kGroup, kTrailingEntry, kLimit, kStop, kTrailingStop, kActive, kActivation, kExpiryOn,
          kExpiryDate, kExpiryTime},
         false);
  if (m_closeMode) {
    Show(kQuote, false);
    const int otherSide[2][3] = {{kSell, kBid, kBidLabel}, {kBuy, kAsk, kAskLabel}};
    for (int id : otherSide[m_sell ? 1 : 0]) Show(id, false);
    Show(kClosing, true);
  }
  if (m_instrumentFixed) Enable(kInstrument, false);
  if (m_closeMode) {
    Check(kMarket, true);
    Enable({kPending, kStopLimit, kAmountSpin, kTimes1, kTimes5, kTimes10, kOpenOnly}, false);
  } else if (m_pending) {
    // Opened for a pending order: its fields open with it, or its price
    // could not be typed.
    ChoosePending();
  } else {
    Check(kMarket, true);
  }
  Log(Res(kFillingText));
  Changed();
}

void OrderTicket::Close() {
  if (m_closed) return;
  m_closed = true;
  StopWaiting();
  StopCountdown();
  m_self.reset();
}

// --- what the user does ---

void OrderTicket::SelectInstrument(int instrument) {
  if (m_state != kFilling || m_instrumentFixed) return;
  const bool listed = std::any_of(m_instrumentLines.begin(), m_instrumentLines.end(),
                                  [instrument](const TicketInstrument& line) { return line.id == instrument; });
  if (!listed || instrument == m_instrument) return;
  // The lot size, the default amount and the step are the new
  // instrument's, and the amount starts again from one lot: the amount
  // shown is the amount sent.
  LoadInstrument(instrument);
  FillPrices();
  Changed();
}

void OrderTicket::Spin(bool up) {
  if (up) {
    if (m_amount + m_amountStep <= m_lotSize * 1000) m_amount += m_amountStep;
  } else if (m_amount - m_amountStep > 0) {
    m_amount -= m_amountStep;
  }
  Text(kAmount, std::to_string(m_amount));
  Changed();
}

void OrderTicket::Multiply(int factor) {
  m_amount = m_amountStep = factor * m_defaultAmount;
  Text(kAmount, std::to_string(m_amount));
  Changed();
}

void OrderTicket::ChooseMarket() {
  m_pending = false;
  Check(kPending, false);
  Check(kMarket, true);
  Enable({kOrderPrice, kGroup, kExpiryOn, kExpiryDate, kExpiryTime}, false);
  if (!m_stopLimitOn) Enable({kActive, kActivation}, false);
  Changed();
}

void OrderTicket::ChoosePending() {
  m_pending = true;
  Check(kMarket, false);
  Check(kPending, true);
  Enable({kOrderPrice, kGroup, kTrailingEntry, kExpiryOn}, true);
  Enable({kExpiryDate, kExpiryTime}, control(kExpiryOn).checked);
  Enable(kActive, true);
  Enable(kActivation, !control(kActive).checked);
  Changed();
}

void OrderTicket::SetStopLimit(bool on) {
  m_stopLimitOn = on;
  Check(kStopLimit, on);
  Enable({kStop, kLimit, kTrailingStop}, on);
  if (!m_pending) {
    Enable(kActive, on);
    Enable(kActivation, on && !control(kActive).checked);
  }
  Changed();
}

void OrderTicket::SetExpiryOn(bool on) {
  Check(kExpiryOn, on);
  Enable({kExpiryDate, kExpiryTime}, on);
  Changed();
}

void OrderTicket::SetActive(bool on) {
  Check(kActive, on);
  Enable(kActivation, !on);
  Changed();
}

void OrderTicket::SetOpenOnly(bool on) {
  Check(kOpenOnly, on);
  Changed();
}

void OrderTicket::SetTrailingEntry(bool on) {
  Check(kTrailingEntry, on);
  // With the box on the price is a distance in points.
  const std::string& text = TextOf(kOrderPrice);
  if (on && (text == "0" || text.find_first_of(",.") != std::string::npos)) Text(kOrderPrice, "20");
  Changed();
}

void OrderTicket::SetTrailingStop(bool on) {
  Check(kTrailingStop, on);
  const std::string& text = TextOf(kStop);
  if (on && (text == "0" || text.find_first_of(",.") != std::string::npos)) Text(kStop, "20");
  Changed();
}

void OrderTicket::SetText(int control, const std::string& text) { m_controls[control].text = text; }

void OrderTicket::LeaveEdit(int control) {
  if (control != kOrderPrice && control != kLimit && control != kStop && control != kActivation) return;
  std::string text = TextOf(control);
  // With its trailing box on a field holds a distance in points.
  const bool whole = (control == kOrderPrice && this->control(kTrailingEntry).checked) ||
                     (control == kStop && this->control(kTrailingStop).checked);
  ShowTypedPrice(text, m_digits, whole);
  Text(control, text);
  Changed();
}

void OrderTicket::Sell() {
  if (m_state == kFilling) m_sell = true;
  if (m_state == kOffered) m_quoteSide = 0;
  OnOK();
}

void OrderTicket::Buy() {
  if (m_state == kFilling) m_sell = false;
  if (m_state == kOffered) m_quoteSide = 1;
  OnOK();
}

void OrderTicket::Quote() {
  if (m_state != kFilling) return;
  m_quoteMode = true;
  OnOK();
  if (m_state == kFilling) {
    // Refused: the next button sends what it says, not a quote.
    m_quoteMode = false;
  } else {
    Text(kBid, "");
    Text(kAsk, "");
    Changed();
  }
}

void OrderTicket::Enter() {
  if (m_state == kOffered && m_quoteMode) return;  // no side was chosen
  OnOK();
}

void OrderTicket::Ok() { Enter(); }

bool OrderTicket::Hover(PreviewSide side) {
  if (m_state != kFilling) return false;
  if (g_sharedHover.exchange(static_cast<int>(side)) == static_cast<int>(side)) return false;
  const long long shown = side == PreviewSide::kSell ? -m_amount : m_amount;
  Text(kAmount, std::to_string(shown));
  Text(kCounterAmount, PreviewText(side));
  Changed();
  return true;
}

void OrderTicket::ResetSharedHover() { g_sharedHover = static_cast<int>(PreviewSide::kNone); }

std::string OrderTicket::PreviewText(PreviewSide side) const {
  if (side == PreviewSide::kNone || m_defaultAmount <= 0) return {};
  const long long lots = m_amount / m_defaultAmount;
  const bool buy = side == PreviewSide::kBuy;
  // A price times the default amount, as a whole number of units.
  auto units = [this](const std::string& price) {
    std::string text = price;
    return static_cast<long long>(NormalizePriceText(text, static_cast<double>(m_defaultAmount)));
  };
  long long value = 0;
  if (m_pending && control(kTrailingEntry).checked) {
    const long long distance = std::atoll(TextOf(kOrderPrice).c_str());
    value = buy ? -lots * units(TextOf(kAsk)) + distance : lots * units(TextOf(kBid)) - distance;
  } else {
    const std::string& price = m_pending ? TextOf(kOrderPrice) : TextOf(buy ? kAsk : kBid);
    value = (buy ? -lots : lots) * units(price);
  }
  return std::to_string(value);
}

// --- what the program tells it ---

void OrderTicket::OnRate(int instrument, double bid, double ask) {
  if (m_state != kFilling || instrument != m_instrument) return;
  Text(kBid, Price(bid));
  Text(kAsk, Price(ask));
  Changed();
}

void OrderTicket::OnTrades(std::vector<TicketTrade> trades) {
  m_tradeCountSeen = static_cast<int>(trades.size());
  m_trades = std::move(trades);
  m_tradesSeen = true;
  if (m_waiting && m_lostAt >= 0 && LookInTrades()) Changed();
}

// --- sending and answers ---

void OrderTicket::OnOK() {
  if (m_closed) return;
  if (m_state == kFilling && !TakeOkTexts()) {
    Changed();
    return;
  }
  m_tradeCountAtSend = m_tradeCountSeen;
  switch (m_state) {
    case kFilling:
      Send();
      break;
    case kOffered:
      Confirm();
      break;
    default:
      Close();
      if (onClose) onClose();
      return;
  }
  Changed();
}

bool OrderTicket::TakeOkTexts() {
  OkTexts texts;
  texts.price = TextOf(kOrderPrice);
  texts.stop = TextOf(kStop);
  texts.limit = TextOf(kLimit);
  texts.activation = TextOf(kActivation);
  texts.pending = m_pending;
  texts.stopLimitOn = m_stopLimitOn;
  texts.activationUsed = !control(kActive).checked && (m_pending || m_stopLimitOn);
  texts.trailingEntry = control(kTrailingEntry).checked;
  texts.trailingStop = control(kTrailingStop).checked;
  texts.digits = m_digits;
  if (const auto refusal = ReadOkTexts(texts)) {
    if (m_context.errorBox) m_context.errorBox(refusal->box);
    if (onRefused) onRefused(refusal->control);
    return false;
  }
  Text(kOrderPrice, texts.price);
  Text(kStop, texts.stop);
  Text(kLimit, texts.limit);
  Text(kActivation, texts.activation);
  return true;
}

void OrderTicket::Send() {
  m_controlsBeforeSend = m_controls;
  SetState(kSent);
  Enable({kAmountSpin, kOrderPrice, kGroup, kStopLimit, kMarket, kPending, kSell, kBuy, kQuote, kStop, kLimit,
          kTimes1, kTimes5, kTimes10, kOpenOnly, kExpiryDate, kExpiryTime, kActive, kExpiryOn, kTrailingEntry,
          kTrailingStop},
         false);
  // The deal preview ends with the filling in: the amount field shows the
  // order's amount again (never the preview's signed one), and the counter
  // amount keeps what the button sent showed, the counter-currency side of
  // the deal.
  Text(kAmount, std::to_string(m_amount));
  const auto [base, quote] = CurrenciesOf(Label());
  const std::string side = Res(m_quoteMode ? kBuyOrSellWord : (m_sell ? kSellWord : kBuyWord));
  const std::string price = m_quoteMode ? "?" : TextOf(m_pending ? kOrderPrice : (m_sell ? kBid : kAsk));
  // Said once the order has gone out: a window whose order never left must
  // not tell the trader it was passed on.
  m_sentLine = FormatC(Res(kSentText).c_str(), side.c_str(), static_cast<int>(m_amount), base.c_str(), quote.c_str(),
                       price.c_str());

  OrderWork work;
  work.quote = m_quoteMode;
  work.instrument = m_instrument;
  work.sell = m_sell;
  work.pending = m_pending;
  work.amount = m_amount;
  work.lotSize = m_lotSize;
  work.stopLimitOn = m_stopLimitOn;
  work.stop = TextOf(kStop);
  work.limit = TextOf(kLimit);
  work.price = TextOf(m_pending ? kOrderPrice : (m_sell ? kBid : kAsk));
  work.openOnly = control(kOpenOnly).checked;
  work.tradeToClose = m_tradeToClose;
  work.expiryOn = control(kExpiryOn).checked;
  work.expiry = m_expiry;
  work.trailingEntry = control(kTrailingEntry).checked;
  work.trailingStop = control(kTrailingStop).checked;
  work.group = TextOf(kGroup);
  work.active = control(kActive).checked;
  work.activation = TextOf(kActivation);
  work.strategyOrderId = m_strategyOrderId;
  StartWaiting(m_context.orderTimeoutMs / 1000);
  StartWork(std::move(work));
}

void OrderTicket::Confirm() {
  SetState(kConfirming);
  ConfirmWork work;
  work.quote = m_quoteMode;
  work.id = m_orderId;
  work.quoteSide = m_quoteSide;
  work.strategyOrderId = m_strategyOrderId;
  work.tradeToClose = m_tradeToClose;
  Enable({kSell, kBuy}, false);
  m_sentLine = Res(kConfirmedText);
  StopCountdown();
  StartWaiting(m_context.confirmTimeoutMs / 1000);
  StartWork(std::move(work));
}

template <class Work>
void OrderTicket::StartWork(Work work) {
  // The worker owns its inputs; its answer comes back through the poster
  // and finds the ticket through the token, or nothing.
  std::weak_ptr<OrderTicket*> self = m_self;
  auto post = m_context.post;
  auto refresh = m_context.refreshTables;
  SessionManager* session = m_context.session;
  Gpp_StrategyOrderRegistry* registry = m_context.registry;
  const int timeout = work.kConfirmation ? m_context.confirmTimeoutMs : m_context.orderTimeoutMs;
  const std::uint64_t key = m_ledgerKey;
  const std::uint64_t logon = Logon();
  // The trade an answer filled is asked for no longer than a confirmation waits.
  const int lookUpMs = m_context.confirmTimeoutMs;
  // A loss the connection tells starts the look at once; the outcome found
  // without the answer ends the wait (a strategy's order waits on for the
  // answer that binds its trade).
  m_settled = std::make_shared<std::atomic<bool>>(false);
  RequestWatch watch;
  watch.maybeLost = [self, post] {
    if (self.expired() || !post) return;
    post([self] {
      if (const auto ticket = self.lock()) (*ticket)->OnMaybeLost();
    });
  };
  if (m_strategyOrderId == 0) watch.settled = [settled = m_settled] { return settled->load(); };
  watch.everyMs = kSettledLookMs;
  auto run = [work = std::move(work), self, post, refresh, session, registry, timeout, watch, key, logon, lookUpMs] {
    const auto sent = [self, post] {
      if (self.expired() || !post) return;
      post([self] {
        if (const auto ticket = self.lock()) (*ticket)->OnSent();
      });
    };
    const Answer answer = DoWork(*session, work, registry, timeout, sent, watch);
    // What the server did shows in the views, also when the window went.
    if (answer.outcome == RequestOutcome::kUnknown && refresh) refresh();
    // The trader hears the answer first; the trade it filled is taken after.
    if (!self.expired() && post)  // else the window went while the worker waited
      post([self, answer] {
        if (const auto ticket = self.lock()) (*ticket)->OnAnswer(answer);
      });
    SettleInLedger(*session, work, answer, key, logon, registry, lookUpMs);
  };
  if (m_context.execute)
    m_context.execute(std::move(run));
  else
    run();
}

void OrderTicket::OnSent() {
  if (m_closed || m_sentLine.empty()) return;
  Log(m_sentLine);
  m_sentLine.clear();
  Changed();
}

void OrderTicket::OnNotSent(bool confirmation) {
  m_sentLine.clear();
  Log(TicketNotSentText(confirmation ? TicketRequest::kConfirmation : TicketRequest::kOrder));
  // The window as the trader left it when the order went, the log and the
  // market's prices of now.
  const TicketControl log = control(kLog);
  m_controls = m_controlsBeforeSend;
  m_controls[kLog] = log;
  StopCountdown();
  m_quoteMode = false;
  m_orderId = 0;
  m_result = 0;
  std::string bid, ask;
  if (MarketPrices(bid, ask)) {
    Text(kBid, bid);
    Text(kAsk, ask);
  }
  SetState(kFilling);
  Changed();
}

void OrderTicket::OnAnswerLost(const Answer& answer, const std::string& told) {
  // Lost only after it went out, whether or not the word of that came.
  if (!m_sentLine.empty()) OnSent();
  m_result = answer.result;
  const TicketRequest request = answer.confirmation ? TicketRequest::kConfirmation
                                : m_quoteMode  ? TicketRequest::kQuote
                                : m_pending    ? TicketRequest::kPendingOrder
                                               : TicketRequest::kOrder;
  Log(told.empty() ? TicketAnswerLostText(request) : told);
  // Final, as a failure is: what the server did shows in the views, and a
  // second order from this window could double the first.
  SetState(kFailed);
  Changed();
}

void OrderTicket::OnAnswer(const Answer& answer) {
  if (m_closed) return;
  StopWaiting();
  if (m_toldWithoutAnswer) {
    // Told already from the open trades, or told lost: a loss now says
    // nothing new, but the server's own word still comes to the log.
    if (answer.outcome == RequestOutcome::kNotSent || answer.outcome == RequestOutcome::kUnknown) return;
    m_toldWithoutAnswer = false;
  }
  if (answer.outcome == RequestOutcome::kNotSent) {
    OnNotSent(answer.confirmation);
    return;
  }
  if (answer.outcome == RequestOutcome::kUnknown) {
    // After a loss, new trades like the order's are named, as candidates
    // only.
    const TradesFinding finding = m_lostAt >= 0 ? LookAtTrades() : TradesFinding{};
    std::string told;
    if (finding.kind == TradesFinding::kCandidates) {
      const bool rivals = m_ledgerKey != 0 && OrderLedger().Rivals(Logon(), m_ledgerKey, AwaitedShape()) > 0;
      told = TicketTradeCandidatesText(finding.trades, rivals);
    }
    OnAnswerLost(answer, told);
    return;
  }
  // A reply proves the request went out, also when its word came after it.
  if (!m_sentLine.empty()) OnSent();
  m_result = answer.result;
  if (!answer.confirmation) {
    m_orderId = answer.id;
    if (m_quoteMode) {
      m_quoteBid = Price(answer.bid);
      m_quoteAsk = Price(answer.ask);
    } else {
      m_executedPrice = Price(answer.price);
    }
  }
  const auto [base, quote] = CurrenciesOf(Label());
  const std::string sideWord = Res(m_sell ? kSellWord : kBuyWord);
  const int amount = static_cast<int>(m_amount);
  switch (m_result) {
    case 10: {
      const bool bought = m_quoteMode ? m_quoteSide == 1 : !m_sell;
      const std::string price = m_quoteMode ? (m_quoteSide == 1 ? m_quoteAsk : m_quoteBid) : m_executedPrice;
      Log(FormatC(LocalizedText("Сделка заключена. Вы %s %i %s за %s по %s", "Deal done. You %s %i %s ag %s at %s")
                      .c_str(),
                  Res(bought ? kBoughtWord : kSoldWord).c_str(), amount, base.c_str(), quote.c_str(), price.c_str()));
      SetState(kDone);
      Enable({kSell, kBuy}, false);
      break;
    }
    case 1:
    case 4:
      Log(FormatC(LocalizedText("Ваш ордер принят. В ордере указано %s %i %s за %s по %s",
                                "Your order accepted. The order is to %s %i %s ag %s at %s")
                      .c_str(),
                  sideWord.c_str(), amount, base.c_str(), quote.c_str(), TextOf(kOrderPrice).c_str()));
      SetState(kDone);
      break;
    case 2:
      Log(FormatC(LocalizedText("Предложена новая цена. Вы можете %s по %s", "New price was offered. You can %s at %s")
                      .c_str(),
                  sideWord.c_str(), m_executedPrice.c_str()));
      StartCountdown(kRequoteSeconds);
      SetState(kOffered);
      Show(kClosing, false);
      if (m_sell) {
        Enable(kSell, true);
        Text(kBid, m_executedPrice);
        for (int id : {kBuy, kAsk, kAskLabel}) Show(id, false);
        Show(kNewAsk, true);
      } else {
        Enable(kBuy, true);
        Text(kAsk, m_executedPrice);
        for (int id : {kSell, kBid, kBidLabel}) Show(id, false);
        Show(kNewBid, true);
      }
      ShowCountdown();
      break;
    case 3:
      Log(LocalizedText("Предложена цена.", "Price offered."));
      StartCountdown(kQuoteSeconds);
      SetState(kOffered);
      Text(kBid, m_quoteBid);
      Text(kAsk, m_quoteAsk);
      Enable({kSell, kBuy}, true);
      ShowCountdown();
      break;
    case -1:
      Log(FormatC(LocalizedText("Сделка N%d не существует", "Trade N%d doesn't exists").c_str(), m_tradeToClose));
      SetState(kFailed);
      break;
    default:
      Log(OrderResultText(m_result));
      SetState(kFailed);
  }
  Changed();
}

// --- the wait for an answer ---

int OrderTicket::StartTimer(std::function<void()> tick) {
  if (!m_context.clock) return 0;
  for (int id = 1; id <= kLastTimerId; ++id)
    if (m_context.clock->SetTimer(id, tick)) return id;
  return 0;
}

void OrderTicket::StartWaiting(int limitSeconds) {
  StopWaiting();
  m_waiting = true;
  m_waited = 0;
  m_waitLimit = limitSeconds;
  m_lostAt = -1;
  m_candidatesTold.clear();
  m_lostAtSend = LostFrames();
  m_tradesAtSend.reset();
  if (m_tradesSeen) m_tradesAtSend = m_trades;
  // An opening order is another's rival until its outcome is known.
  m_ledgerKey = TradesCanTell() && m_tradeToClose == 0 ? OrderLedger().Open(Logon(), AwaitedShape()) : 0;
  m_waitTimerId = StartTimer([this] { TickWaiting(); });
  ShowWaiting();
}

void OrderTicket::StopWaiting() {
  if (!m_waiting) return;
  m_waiting = false;
  m_waited = 0;
  if (m_waitTimerId != 0 && m_context.clock) m_context.clock->KillTimer(m_waitTimerId);
  m_waitTimerId = 0;
  Show(kCountdown, false);
}

std::uint64_t OrderTicket::LostFrames() const {
  if (m_context.lostFrames) return m_context.lostFrames();
  return m_context.session ? m_context.session->TradingLostFrames() : 0;
}

void OrderTicket::OnMaybeLost() {
  if (!m_waiting || m_lostAt >= 0) return;
  m_lostAt = m_waited;
  if (!LookInTrades()) ShowWaiting();
  Changed();
}

void OrderTicket::TickWaiting() {
  if (!m_waiting) return;
  ++m_waited;
  if (m_lostAt < 0 && LostFrames() != m_lostAtSend) m_lostAt = m_waited - 1;
  // A loss ends no wait: the answer may still come until the time-out,
  // which the worker's own request keeps.
  if (m_lostAt >= 0 && LookInTrades()) return Changed();
  ShowWaiting();
  Changed();
}

void OrderTicket::ShowWaiting() {
  Text(kCountdown, m_lostAt < 0 ? TicketWaitingText(m_waited, m_waitLimit)
                                : TicketLookingText(TradesCanTell(), std::max(0, m_waitLimit - m_waited)));
  Show(kCountdown, true);
}

bool OrderTicket::TradesCanTell() const { return m_state == kConfirming || (!m_quoteMode && !m_pending); }

AwaitedOrder OrderTicket::AwaitedShape() const {
  const bool buy = m_state == kConfirming && m_quoteMode ? m_quoteSide == 1 : !m_sell;
  return MakeAwaitedOrder(m_instrument, buy, m_amount, m_lotSize, m_tradeToClose);
}

std::uint64_t OrderTicket::Logon() const {
  if (m_context.logon) return m_context.logon();
  return m_context.session ? m_context.session->LogonSerial() : 0;
}

TradesFinding OrderTicket::LookAtTrades() const {
  if (!TradesCanTell() || !m_tradesAtSend) return {};
  // A trade an answer or a strategy order named is that order's.
  std::set<int> taken = OrderLedger().Taken(Logon());
  if (m_context.registry)
    for (const auto& [strategyOrder, trade] : m_context.registry->bindings()) taken.insert(trade);
  return FindInOpenTrades(AwaitedShape(), *m_tradesAtSend, m_trades, taken);
}

bool OrderTicket::LookInTrades() {
  // New trades like the order's are candidates only: the answer may still
  // come, and the look goes on.
  const TradesFinding finding = LookAtTrades();
  if (finding.kind == TradesFinding::kCandidates) TellCandidatesMeanwhile(finding);
  if (finding.kind != TradesFinding::kClosed) return false;
  StopWaiting();
  m_toldWithoutAnswer = true;
  if (m_settled) *m_settled = true;
  if (!m_sentLine.empty()) OnSent();
  Log(TicketTradeClosedText(finding.trades.front()));
  SetState(kDone);
  Enable({kSell, kBuy}, false);
  return true;
}

void OrderTicket::TellCandidatesMeanwhile(const TradesFinding& finding) {
  if (finding.trades == m_candidatesTold) return;
  m_candidatesTold = finding.trades;
  const bool rivals = m_ledgerKey != 0 && OrderLedger().Rivals(Logon(), m_ledgerKey, AwaitedShape()) > 0;
  Log(TicketTradeCandidatesText(finding.trades, rivals, true));
}

// --- countdown ---

void OrderTicket::StartCountdown(int seconds) {
  StopCountdown();
  m_countdown = seconds;
  m_timerId = StartTimer([this] { TickCountdown(); });
}

void OrderTicket::ShowCountdown() {
  Show(kQuote, false);
  Text(kCountdown, FormatC(Res(kCountdownText).c_str(), m_countdown));
  Show(kCountdown, true);
}

void OrderTicket::TickCountdown() {
  --m_countdown;
  ShowCountdown();
  if (m_countdown <= 0) {
    StopCountdown();
    if (m_state == kOffered) {
      Log(Res(kTimedOutText));
      Enable({kSell, kBuy}, false);
      SetState(kLapsed);
    }
  }
  Changed();
}

void OrderTicket::StopCountdown() {
  if (m_timerId != 0 && m_context.clock) m_context.clock->KillTimer(m_timerId);
  m_timerId = 0;
}

// --- the controls and the log ---

void OrderTicket::SetState(int state) {
  const int from = m_state;
  m_state = state;
  if (onState && from != state) onState(from, state);
}

void OrderTicket::Log(const std::string& line, bool timePrefix) {
  std::string text = line;
  if (timePrefix) {
    const std::tm now = m_context.clock ? m_context.clock->LocalNow() : std::tm{};
    text = FormatC("%02d:%02d:%02d ", now.tm_hour, now.tm_min, now.tm_sec) + line;
  }
  m_log += text + "\r\n";
  Text(kLog, m_log);
  if (onLog) onLog(text);
}

const TicketControl& OrderTicket::control(int id) const {
  static const TicketControl none;
  const auto it = m_controls.find(id);
  return it == m_controls.end() ? none : it->second;
}

void OrderTicket::Show(int id, bool shown) { m_controls[id].shown = shown; }
void OrderTicket::Enable(int id, bool enabled) { m_controls[id].enabled = enabled; }
void OrderTicket::Enable(std::initializer_list<int> ids, bool enabled) {
  for (int id : ids) Enable(id, enabled);
}
void OrderTicket::Check(int id, bool checked) { m_controls[id].checked = checked; }
void OrderTicket::Text(int id, const std::string& text) { m_controls[id].text = text; }
void OrderTicket::Changed() {
  if (onChanged) onChanged();
}

std::string OrderTicket::Label() const {
  for (const TicketInstrument& line : m_instrumentLines)
    if (line.id == m_instrument) return line.label;
  return {};
}

std::pair<std::string, std::string> OrderTicket::CurrenciesOf(const std::string& label) {
  const std::size_t bar = label.find_first_of("|/");
  if (bar == std::string::npos) {
    // No separator ("EURUSD"): three and three.
    return {label.substr(0, 3), label.size() > 3 ? label.substr(3, 3) : std::string()};
  }
  return {label.substr(0, std::min<std::size_t>(bar, 3)), label.substr(bar + 1, 3)};
}

std::pair<int, int> OrderTicket::FlagsOf(int instrument) {
  switch (instrument) {
    case 10: return {2, 1};
    case 11: return {0, 2};
    case 12: return {2, 3};
    case 15: return {4, 2};
    case 16: return {4, 1};
    case 17: return {4, 3};
    case 18: return {0, 3};
    case 19: return {0, 1};
    case 20: return {0, 4};
    case 24: return {5, 2};
    case 25: return {2, 6};
    default: return {-1, -1};
  }
}

}  // namespace trading
