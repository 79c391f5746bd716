#pragma once
// The order ticket: everything the order window does, without the window.
// It holds the order being filled in, the controls' state (shown, enabled,
// checked, text per control id), the state of the order road (0 filling, 1
// sent, 2 a price offered, 3 confirmation sent, 4 done or accepted, 5
// refused or failed, 7 the offer lapsed), the log, the deal preview and the
// countdowns of an offered price.
//
// Threads: every member function runs on the ticket's own thread (the
// window's). The order/quote worker and the confirmation worker run through
// the context's executor on threads of their own; each takes a copy of its
// inputs and hands its answer back through the context's poster, and a
// ticket that was closed (or destroyed) meanwhile drops the answer.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ole_date_time.h"
#include "trading/core/answer_look.h"
#include "trading/core/request_outcome.h"

class SessionManager;
class InstrumentList;
class Gpp_StrategyOrderRegistry;

namespace trading {

class TicketClock;
struct AwaitedOrder;
struct TradesFinding;

// Control ids of the order window.
namespace ticket_ctl {
inline constexpr int kQuote = 3;
inline constexpr int kInstrument = 102;
inline constexpr int kExpiryDate = 1000;
inline constexpr int kExpiryTime = 1001;
inline constexpr int kOrderPrice = 1004;
inline constexpr int kBuy = 1006;
inline constexpr int kSell = 1007;
inline constexpr int kMarket = 1008;
inline constexpr int kPending = 1009;
inline constexpr int kBid = 1010;
inline constexpr int kAsk = 1011;
inline constexpr int kAmount = 1015;
inline constexpr int kCounterAmount = 1016;
inline constexpr int kTimes1 = 1019;
inline constexpr int kTimes5 = 1020;
inline constexpr int kTimes10 = 1021;
inline constexpr int kStop = 1024;
inline constexpr int kLimit = 1025;
inline constexpr int kLog = 1028;
inline constexpr int kAmountSpin = 1034;
inline constexpr int kLeftFlag = 1036;
inline constexpr int kRightFlag = 1037;
inline constexpr int kStopLimit = 1040;
inline constexpr int kOpenOnly = 1090;
inline constexpr int kExpiryOn = 1099;
inline constexpr int kGroup = 1102;
inline constexpr int kActive = 1103;
inline constexpr int kActivation = 1104;
inline constexpr int kBidLabel = 1109;
inline constexpr int kAskLabel = 1110;
inline constexpr int kCountdown = 1111;
inline constexpr int kNewBid = 1112;
inline constexpr int kNewAsk = 1113;
inline constexpr int kTrailingEntry = 1114;
inline constexpr int kTrailingStop = 1115;
inline constexpr int kClosing = 1116;
// Every id above, in the order of the window.
const std::vector<int>& All();
}  // namespace ticket_ctl

// What the ticket uses of the program; Program() gives the program's own.
struct OrderTicketContext {
  SessionManager* session = nullptr;
  const InstrumentList* instruments = nullptr;
  // Units of one lot of the instrument for this account (the default amount).
  std::function<int(int instrument)> lotUnits;
  // The instrument's bid and ask with its decimals; false when no rate is known.
  std::function<bool(int instrument, std::string& bid, std::string& ask)> formatBidAsk;
  std::string accountText;
  Gpp_StrategyOrderRegistry* registry = nullptr;
  // Runs a worker on a thread of its own (default: a self-deleting worker thread).
  std::function<void(std::function<void()> work)> execute;
  // Runs an answer later on the ticket's thread.
  std::function<void(std::function<void()> answer)> post;
  TicketClock* clock = nullptr;
  // "Неверная цена в поле «Стоп»: «1.O800»." and the like: a box with the
  // error icon.
  std::function<void(const std::string& text)> errorBox;
  int orderTimeoutMs = 300000;
  int confirmTimeoutMs = 30000;
  // Asks every trading table of the program again (from the worker's
  // thread): after an answer that was lost, so that the views show what
  // the server did. Default: the data manager's.
  std::function<void()> refreshTables;
  // Frames lost so far on the way from the server on the connection that
  // carries orders: once the count grows while an answer is awaited, that
  // answer may be among them. Default (empty): the session's count for its
  // trading connections (a frame lost on the data connection, which
  // carries other users' texts, was never an order's answer).
  std::function<std::uint64_t()> lostFrames;
  // The logon the window trades in: what other windows' answers proved of
  // the open trades is kept under it. Default (empty): the session's
  // LogonSerial.
  std::function<std::uint64_t()> logon;

  static OrderTicketContext Program();
};

// How the window was opened.
struct OrderTicketSetup {
  long long amount = 0;     // units; 0 for one lot
  int instrument = 0;       // 0: the default instrument, and the choice stays open
  bool sell = false;
  bool pending = false;
  int tradeToClose = 0;     // the trade this order closes; 0 opens a position
  // A strategy's order (the strategy constructor): its name, the new
  // strategy order id, the quantity in strategy lots.
  std::string strategyName;
  int strategyOrderId = 0;
  int strategyQuantity = 0;
};

struct TicketControl {
  bool shown = true;
  bool enabled = true;
  bool checked = false;
  std::string text;
};

// Which button the mouse is over, for the deal preview.
enum class PreviewSide { kNone, kSell, kBuy };

// One row of the open trades, as the ticket reads it.
struct TicketTrade {
  int id = 0;
  int instrument = 0;
  bool buy = false;
  int lots = 0;
  double openRate = 0;
};

// One line of the instrument choice.
struct TicketInstrument {
  int id = 0;
  std::string label;
};

class OrderTicket {
 public:
  enum State { kFilling = 0, kSent = 1, kOffered = 2, kConfirming = 3, kDone = 4, kFailed = 5, kLapsed = 7 };
  static constexpr int kRequoteSeconds = 10;
  static constexpr int kQuoteSeconds = 5;
  static constexpr int kLastTimerId = 200;
  // Once a frame was lost while an answer is awaited, the window goes on
  // waiting for the answer until its time-out, looking meanwhile in the
  // open trades (which the program asks again after any loss) for what the
  // server did; a trade there like the order's is told as a candidate.
  // How often a waiting worker asks whether the window told the outcome.
  static constexpr int kSettledLookMs = trading::kSettledLookMs;

  OrderTicket(OrderTicketContext context, const OrderTicketSetup& setup);
  ~OrderTicket();
  OrderTicket(const OrderTicket&) = delete;
  OrderTicket& operator=(const OrderTicket&) = delete;

  // False when there is no instrument to trade (the window then opens
  // nothing). An instrument that is not listed gives way to the first one.
  bool IsValid() const { return m_valid; }
  // The window's opening: prices, controls, the first log line.
  void Open();
  // The window goes: later answers are dropped, the countdown stops.
  void Close();
  bool IsClosed() const { return m_closed; }

  // --- what the user does ---
  void SelectInstrument(int instrument);
  void Spin(bool up);
  void Multiply(int factor);  // x1, x5, x10
  void ChooseMarket();
  void ChoosePending();
  void SetStopLimit(bool on);
  void SetExpiryOn(bool on);
  void SetActive(bool on);
  void SetOpenOnly(bool on);
  void SetTrailingEntry(bool on);
  void SetTrailingStop(bool on);
  // A typed text of an edit (1004, 1024, 1025, 1102, 1104).
  void SetText(int control, const std::string& text);
  // The edit lost the focus: a price that is a number is shown as the
  // dialogs show prices (the instrument's decimals, the chart's decimal
  // separator; a trailing distance as a whole number); a text that is no
  // number stays as typed, for OK to refuse.
  void LeaveEdit(int control);
  void SetExpiry(const OleDateTime& expiry) { m_expiry = expiry; }
  void Sell();
  void Buy();
  void Quote();
  // The Enter key. It confirms a requote of the order's own side; an
  // offered quote waits for a side to be chosen, so there it does nothing.
  void Enter();
  // OK: sends in state 0, confirms in state 2 (the sides' buttons choose
  // for a quote), closes the window otherwise (the window is then asked to
  // close through onClose). In state 0 a price text the order uses that is
  // no number, or a pending order's price not above 0, shows "Неверная
  // цена" with the field's name and text instead; nothing is sent and the
  // texts stay as typed.
  void Ok();
  // The mouse over a button: true when the preview changed (one hover value
  // is shared by every ticket).
  bool Hover(PreviewSide side);
  static void ResetSharedHover();

  // --- what the program tells it ---
  // Fresh rates of any instruments: taken in state 0 only.
  void OnRate(int instrument, double bid, double ask);
  // The open trades table as it stands now. While an answer that may be
  // lost is awaited, it is searched for what the server did.
  void OnTrades(std::vector<TicketTrade> trades);

  // --- what it shows ---
  int state() const { return m_state; }
  int result() const { return m_result; }
  int instrument() const { return m_instrument; }
  long long amount() const { return m_amount; }
  long long lotSize() const { return m_lotSize; }
  long long defaultAmount() const { return m_defaultAmount; }
  bool sell() const { return m_sell; }
  bool pending() const { return m_pending; }
  bool quoteMode() const { return m_quoteMode; }
  bool closeMode() const { return m_closeMode; }
  bool instrumentFixed() const { return m_instrumentFixed; }
  int countdown() const { return m_countdown; }
  int timerId() const { return m_timerId; }
  // Seconds the request on its way has waited for its answer (0 while none waits).
  int waited() const { return m_waited; }
  int orderId() const { return m_orderId; }
  const std::string& log() const { return m_log; }
  const std::string& caption() const { return m_caption; }
  const OleDateTime& expiry() const { return m_expiry; }
  const std::vector<TicketInstrument>& instruments() const { return m_instrumentLines; }
  const TicketControl& control(int id) const;
  // The bid and ask are shown red on white while a price is offered.
  bool PricesHighlighted() const { return m_state == kOffered; }
  // Picture indices of the base and quote currency flags (-1: none).
  std::pair<int, int> Flags() const { return FlagsOf(m_instrument); }
  static std::pair<int, int> FlagsOf(int instrument);
  // Base and quote currency of an instrument label: the three characters
  // before and after the separator ("EUR|USD"), clamped to the label.
  static std::pair<std::string, std::string> CurrenciesOf(const std::string& label);

  // --- what it tells ---
  std::function<void(int from, int to)> onState;
  std::function<void(const std::string& line)> onLog;
  std::function<void()> onChanged;  // controls changed
  std::function<void()> onClose;    // OK in a final state: the window goes
  // OK refused the text of this control (after its box): the window puts
  // the keys there.
  std::function<void(int control)> onRefused;

  // One answer of a worker (public for the workers of order_ticket_work.cpp).
  struct Answer {
    int result = 0;
    int id = 0;         // order or quote id
    double price = 0;   // executed price
    double bid = 0, ask = 0;  // quoted prices
    bool confirmation = false;
    // kAnswer also for a confirmation's reply without rows (result -11);
    // for kRefused, kNotSent and kUnknown the result is -11.
    RequestOutcome outcome = RequestOutcome::kAnswer;
  };
  // The worker's answer, on the window's thread (its poster brings it).
  void OnAnswer(const Answer& answer);

 private:
  void LoadInstrument(int instrument);
  void FillPrices();
  void SetupControls();
  void OnOK();
  // OK's reading of the price texts: false (box shown) when it refuses.
  bool TakeOkTexts();
  // A price of the market or the server as the window shows it: the
  // instrument's decimals.
  std::string Price(double value) const;
  // The market's bid and ask of the instrument as the window shows them.
  bool MarketPrices(std::string& bid, std::string& ask) const;
  void Send();
  void Confirm();
  // The request went out: what the window says of it now.
  void OnSent();
  // The request never went out: the window is as it was before, to send again.
  void OnNotSent(bool confirmation);
  // The answer was lost: the order may have been carried out. `told`:
  // what the window says of it (empty: the request's own words).
  void OnAnswerLost(const Answer& answer, const std::string& told = {});
  // A one-second timer of the clock under the first free id; 0 when none is granted.
  int StartTimer(std::function<void()> tick);
  // The wait for the answer of the request that just went (its time-out
  // in seconds), shown in the countdown's place and looked after each
  // second; stopped by any answer and by the window's close.
  void StartWaiting(int limitSeconds);
  void StopWaiting();
  void TickWaiting();
  // The connection told that a lost frame may have been the answer.
  void OnMaybeLost();
  void ShowWaiting();
  // Whether the open trades can tell what the server did with the request
  // awaited (a market order or a confirmation; not a quote request nor a
  // pending order).
  bool TradesCanTell() const;
  // The request awaited, as the open trades would show it.
  AwaitedOrder AwaitedShape() const;
  std::uint64_t LostFrames() const;
  std::uint64_t Logon() const;
  // What the open trades show of the order awaited, against those seen
  // when it went; nothing while the trades cannot tell.
  TradesFinding LookAtTrades() const;
  // Searches the open trades; true when they told the outcome (now logged):
  // only a close can be told so, by its trade gone.
  bool LookInTrades();
  // Tells new trades like the order's, as candidates, while the answer is
  // still awaited after a loss (each set of them once).
  void TellCandidatesMeanwhile(const TradesFinding& finding);
  void StartCountdown(int seconds);
  void ShowCountdown();
  void TickCountdown();
  void StopCountdown();
  void SetState(int state);
  void Log(const std::string& line, bool timePrefix = true);
  void Show(int id, bool shown);
  void Enable(int id, bool enabled);
  void Enable(std::initializer_list<int> ids, bool enabled);
  void Check(int id, bool checked);
  void Text(int id, const std::string& text);
  void Changed();
  std::string Label() const;
  std::string TextOf(int id) const { return control(id).text; }
  template <class Work>
  void StartWork(Work work);
  std::string PreviewText(PreviewSide side) const;

  OrderTicketContext m_context;
  std::map<int, TicketControl> m_controls;
  std::map<int, TicketControl> m_controlsBeforeSend;  // as the trader left them when the order went
  std::string m_sentLine;  // logged once the request has gone out
  std::vector<TicketInstrument> m_instrumentLines;
  bool m_valid = false;
  bool m_closed = false;
  int m_state = kFilling;
  int m_result = 0;
  int m_instrument = 0;
  bool m_instrumentFixed = false;
  long long m_lotSize = 0;
  int m_digits = -1;  // the instrument's price decimals; -1 not known
  long long m_defaultAmount = 0;
  long long m_amountStep = 0;
  long long m_amount = 0;
  bool m_sell = false;
  bool m_pending = false;
  int m_tradeToClose = 0;
  bool m_closeMode = false;
  bool m_quoteMode = false;
  int m_quoteSide = 0;
  std::string m_quoteBid, m_quoteAsk;
  std::string m_executedPrice;
  int m_orderId = 0;
  int m_strategyOrderId = 0;
  int m_tradeCountSeen = 0;
  int m_tradeCountAtSend = -2;
  int m_countdown = 0;
  int m_timerId = 0;
  std::vector<TicketTrade> m_trades;         // the open trades as last seen
  std::optional<std::vector<TicketTrade>> m_tradesAtSend;  // as seen when the request went (none: never seen)
  bool m_tradesSeen = false;
  int m_waitTimerId = 0;
  bool m_waiting = false;
  int m_waited = 0;        // seconds
  int m_waitLimit = 0;     // seconds
  std::uint64_t m_lostAtSend = 0;
  int m_lostAt = -1;       // the second a loss was first seen while waiting
  std::vector<int> m_candidatesTold;  // the candidates told while waiting
  bool m_toldWithoutAnswer = false;  // the outcome was told before (or without) the answer
  // Set once the outcome is told without the answer: the worker's wait ends.
  std::shared_ptr<std::atomic<bool>> m_settled;
  // The order awaited in the ledger of the windows' orders (0: none); its
  // worker settles it.
  std::uint64_t m_ledgerKey = 0;
  bool m_stopLimitOn = false;
  OleDateTime m_expiry;
  std::string m_log;
  std::string m_caption;
  // Answers find the ticket through this token; Close and the destructor
  // drop it, so a late answer finds nothing.
  std::shared_ptr<OrderTicket*> m_self;
};

}  // namespace trading
