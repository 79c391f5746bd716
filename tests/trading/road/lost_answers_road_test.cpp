// Every request a trader starts by hand, against the local dealer whose
// reply is damaged, late, never comes, refuses, or cannot be sent at all:
// what the trader is told falls in one of four classes (the server's
// answer, its refusal, not sent, the answer lost), nothing the dealer's
// book holds is told as failed, and after a lost answer the trading tables
// are asked again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "account/core/payment_requests.h"
#include "data/instrument_list.h"
#include "platform/ui/dialogs.h"
#include "protocol/request_commands.h"
#include "protocol/session_manager.h"
#include "tests/trading/core/view_requests.h"
#include "tests/trading/road/road_dealer.h"
#include "tools/corvant-dealer/server/dealer.h"
#include "trading/core/action_views.h"
#include "trading/core/order_ticket.h"
#include "trading/core/strategy_order_registry.h"
#include "trading/core/ticket_clock.h"

using trading::OrderTicket;
using trading::RequestOutcome;
namespace ctl = trading::ticket_ctl;
namespace ui = platform::ui;

namespace {

// Login 1001 holds a trade and a pending order; 1002 only money, so that a
// withdrawal goes through.
const char* kLostAnswersData = R"(
account 1001 secret number=123456 kind=2 access=0
account 1002 secret number=123457 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=100
balance 1001 100000
balance 1002 5000
trade 1001 5001 1 buy 1 1.0800
pending 1001 7001 1 buy 1 1.0700
)";

// The three times must keep their order. A reply held 1500 ms comes 900 ms after a request of 600
// ms has given up; with a time-out above 1500 the delayed and paused replies would arrive in time
// and count as answers.
constexpr int kShortWaitMs = 600;   // the requests' time-out here
constexpr int kLateReplyMs = 1500;  // a reply held past it
constexpr int kLongWaitMs = 20000;  // the time-out while the connection closes first

// The order of the values is used: OnTicket takes everything up to kQuoteConfirm, RoadName indexes
// its list by value, and LostCases counts up to kWithdrawal. A new road must be placed with that
// in mind. The numbers are those of the queries sent.
enum class ManualRoad {
  kOrder,           // a market order (cmdOrder)
  kPendingOrder,    // a pending order (cmdOrder)
  kQuote,           // a quote request (cmdQuote)
  kRequoteConfirm,  // 89
  kQuoteConfirm,    // 111
  kPositionLevels,  // 124
  kTradeLevels,     // 129
  kPendingChange,   // 131
  kCancel,          // 121
  kDeposit,         // 46
  kWithdrawal,      // 47
};

// The order is used here too. Up to kPause the dealer has done the work and only its reply
// suffers, which the test checks with a plain comparison; TroubleName indexes its list by value.
enum class Trouble {
  kNone,
  kDrop,      // the reply's header lost
  kCut,       // half the reply's payload sent, then nothing more of it
  kMode,      // the reply's frame given a mode no peer sends
  kLengthen,  // seven bytes more than the reply holds
  kDelay,     // the reply held past the time-out
  kPause,     // the reply stalled in its middle past the time-out
  kFrozen,    // the dealer answers nothing (a stopped process, its socket open)
  kClosed,    // the connection closes while the reply is held
  kRefused,   // the reply's header status refuses
  kStopped,   // the dealer gone before the request: it never goes out
};

// One text for each RequestOutcome, picked by LostText. Two of them may be equal for a road, so a
// text does not always name its class.
struct LostTexts {
  const char* answer;  // the dealer's own answer, as it comes without a fault
  const char* refused;
  const char* notSent;
  const char* lost;
};

const char* kOrderNotSent =
    "Ордер не отправлен: нет соединения с сервером. Его можно отправить снова, когда соединение восстановится.";
const char* kConfirmNotSent = "Подтверждение не отправлено: нет соединения с сервером. Сделка не заключена.";
const char* kConfirmLost =
    "Ответ брокера на подтверждение не получен: сделка могла быть заключена. Проверьте открытые позиции и журнал "
    "ордеров.";
// Told both for a refusal and for a request that was not sent, so for the levels the class has to
// come from the answer's reader and not from the box.
const char* kLevelsNotChanged = "С/Л не изменился! Проверьте Ваше интернет соединение.";
const char* kLevelsLost = "Ответ брокера не получен: С/Л мог быть изменен. Проверьте открытые позиции.";

// The prices follow from the book and the script: a market buy and a confirmed quote are filled at
// the ask of 1.0853, a confirmed requote at the 1.0855 the test offers, and the pending order
// stands at its own 1.0700.
LostTexts TextsOf(ManualRoad road) {
  switch (road) {
    case ManualRoad::kOrder:
      return {"Сделка заключена. Вы купили 100000 EUR за USD по 1.0853", "Нет ответа от брокера.", kOrderNotSent,
              "Ответ брокера не получен: ордер мог быть исполнен. Проверьте открытые позиции и журнал ордеров."};
    case ManualRoad::kPendingOrder:
      return {"Ваш ордер принят. В ордере указано КУПИТЬ 100000 EUR за USD по 1.0700", "Нет ответа от брокера.",
              kOrderNotSent,
              "Ответ брокера не получен: ордер мог быть принят. Проверьте ордера на открытие и журнал ордеров."};
    case ManualRoad::kQuote:
      // A lost quote leaves nothing in doubt, so its text says outright that no deal was made,
      // where the other roads say that something may have happened.
      return {"Предложена цена.", "Нет ответа от брокера.", kOrderNotSent,
              "Ответ брокера не получен: цена не предложена, сделка не заключена."};
    case ManualRoad::kRequoteConfirm:
      return {"Сделка заключена. Вы купили 100000 EUR за USD по 1.0855", "Нет ответа от брокера.", kConfirmNotSent,
              kConfirmLost};
    case ManualRoad::kQuoteConfirm:
      return {"Сделка заключена. Вы купили 100000 EUR за USD по 1.0853", "Нет ответа от брокера.", kConfirmNotSent,
              kConfirmLost};
    case ManualRoad::kPositionLevels:
    case ManualRoad::kTradeLevels:
      return {"S/L изменен.", kLevelsNotChanged, kLevelsNotChanged, kLevelsLost};
    case ManualRoad::kPendingChange:
      return {"Ордер изменен.", "Ордер не был изменен! Проверьте Ваше интернет соединение.",
              "Ордер не был изменен! Проверьте Ваше интернет соединение.",
              "Ответ брокера не получен: ордер мог быть изменен. Проверьте ордера на открытие."};
    case ManualRoad::kCancel:
      return {"Ордер отменен.", "Ордер не был отменен! Проверьте Ваше интернет соединение.",
              "Ордер не был отменен! Нет соединения с сервером: отмена не отправлена.",
              "Ответ брокера не получен: ордер мог быть отменен. Проверьте ордера на открытие."};
    case ManualRoad::kDeposit:
      return {"Заявка на внесение средств принята. Теперь Вам следует перечислить заявленную сумму на наш счет в "
              "Сбербанке.",
              "Ошибка. Нет связи.",
              "Ошибка. Нет связи. Заявка не отправлена: её можно отправить снова, когда соединение восстановится.",
              "Ответ брокера не получен: заявка на внесение средств могла быть принята. Проверьте состояние счета."};
    case ManualRoad::kWithdrawal:
      return {"Снятие средств прошло успешно.", "Ошибка. Нет связи.",
              "Ошибка. Нет связи. Заявка на снятие не отправлена: её можно отправить снова, когда соединение "
              "восстановится.",
              "Ответ брокера не получен: заявка на снятие средств могла быть принята. Проверьте состояние счета."};
  }
  return {};
}

// Joins the class with the road's words, both to recognise a line of the ticket's log and to give
// the text the test expects.
const char* LostText(const LostTexts& texts, RequestOutcome told) {
  switch (told) {
    case RequestOutcome::kAnswer: return texts.answer;
    case RequestOutcome::kRefused: return texts.refused;
    case RequestOutcome::kNotSent: return texts.notSent;
    case RequestOutcome::kUnknown: return texts.lost;
  }
  return "";
}

// The command and query number of the road's last request.
std::pair<std::uint32_t, std::uint32_t> RequestOf(ManualRoad road) {
  // Orders and quotes are known by their command alone and go with query number 0. The
  // confirmations name their second request, not the order or quote that brought the offer.
  switch (road) {
    case ManualRoad::kOrder:
    case ManualRoad::kPendingOrder: return {cmdOrder, 0};
    case ManualRoad::kQuote: return {cmdQuote, 0};
    case ManualRoad::kRequoteConfirm: return {cmdTransparent, 89};
    case ManualRoad::kQuoteConfirm: return {cmdTransparent, 111};
    case ManualRoad::kPositionLevels: return {cmdTransparent, 124};
    case ManualRoad::kTradeLevels: return {cmdTransparent, 129};
    case ManualRoad::kPendingChange: return {cmdTransparent, 131};
    case ManualRoad::kCancel: return {cmdTransparent, 121};
    case ManualRoad::kDeposit: return {cmdTransparent, 46};
    case ManualRoad::kWithdrawal: return {cmdTransparent, 47};
  }
  return {};
}

bool OnTicket(ManualRoad road) { return road <= ManualRoad::kQuoteConfirm; }
bool IsPayment(ManualRoad road) { return road == ManualRoad::kDeposit || road == ManualRoad::kWithdrawal; }

// The list must follow the order of the enum. The names become part of the test names, which
// Google Test requires to be unique and free of spaces and punctuation.
const char* RoadName(ManualRoad road) {
  const char* names[] = {"Order",          "PendingOrder", "Quote",       "RequoteConfirm",
                         "QuoteConfirm",   "PositionLevels", "TradeLevels", "PendingChange",
                         "Cancel",         "Deposit",      "Withdrawal"};
  return names[static_cast<int>(road)];
}

const char* TroubleName(Trouble fault) {
  const char* names[] = {"None", "Drop", "Cut", "Mode", "Lengthen", "Delay", "Pause", "Frozen", "Closed", "Refused",
                         "Stopped"};
  return names[static_cast<int>(fault)];
}

// The last field is the class the trader is expected to be told, not what a run produced.
struct LostCase {
  ManualRoad road;
  Trouble fault;
  RequestOutcome told;
};

// Every road meets every trouble, 11 x 11 = 121 cases. The expected class depends on the trouble
// alone: whatever the trader was doing, a lost reply is unknown and a stopped dealer means not
// sent.
std::vector<LostCase> LostCases() {
  using O = RequestOutcome;
  std::vector<LostCase> cases;
  // The bound is the last value of the enum; a road added after it would get no cases until the
  // bound moves too.
  for (int r = 0; r <= static_cast<int>(ManualRoad::kWithdrawal); ++r) {
    const ManualRoad road = static_cast<ManualRoad>(r);
    // Only the first pair is written with its type; the list takes its element type from it and
    // the other braces follow.
    for (const auto& [fault, told] : {std::pair{Trouble::kNone, O::kAnswer}, {Trouble::kDrop, O::kUnknown}, {Trouble::kCut, O::kUnknown},
                                      {Trouble::kMode, O::kUnknown}, {Trouble::kLengthen, O::kUnknown},
                                      {Trouble::kDelay, O::kUnknown}, {Trouble::kPause, O::kUnknown},
                                      {Trouble::kFrozen, O::kUnknown}, {Trouble::kClosed, O::kUnknown},
                                      {Trouble::kRefused, O::kRefused},
                                      {Trouble::kStopped, O::kNotSent}})
      cases.push_back({road, fault, told});
  }
  return cases;
}

// Google Test finds this by its name and argument types and prints a failed case in words instead
// of raw bytes.
void PrintTo(const LostCase& c, std::ostream* out) { *out << RoadName(c.road) << " " << TroubleName(c.fault); }

// What the trader was told.
struct TraderTold {
  // Also what stays when a ticket's last line matches none of the road's texts. Such a case still
  // fails, because the text itself is compared as well.
  RequestOutcome outcome = RequestOutcome::kAnswer;
  std::string text;
};

// Each road has a helper that prepares its request, calls Arm just before the last one goes, and
// brings back what the trader was told. The dealer, the session and the refresh count are shared,
// and BookHolds then says what the dealer really did.
class LostAnswers : public ::testing::TestWithParam<LostCase> {
 protected:
  void SetUp() override {
    server = trading_road::StartDealer(kLostAnswersData);
    ASSERT_TRUE(server);
    login = IsPayment(GetParam().road) ? "1002" : "1001";
    ASSERT_TRUE(trading_road::LogonTo(session, *server, login, "secret", &info));
    ASSERT_TRUE(instruments.LoadFromServer(session));
    // The hover state is shared by all tickets, so what an earlier case left has to be cleared
    // before this one opens its own.
    OrderTicket::ResetSharedHover();
    previous = ui::SetDialogHandler(dialogs);
  }
  // The closing thread uses the server, so it is joined first; it runs only in the kClosed cases.
  // The view workers come next, while the session and the dialogs they use still stand.
  void TearDown() override {
    if (closer.joinable()) closer.join();
    EXPECT_TRUE(trading::WaitForViewRequests(10000));
    ui::SetDialogHandler(previous);
    session.Disconnect();
    if (server) server->Stop();
  }

  // The fault, just before the road's last request goes.
  void Arm(Trouble fault) {
    // Most faults are tied to this command and query, so the logon, the instruments and an offer
    // that comes first pass unharmed.
    const auto [command, query] = RequestOf(GetParam().road);
    dealer::ReplyFault damage;
    damage.commandId = command;
    damage.queryNumber = query;
    switch (fault) {
      case Trouble::kNone: return;
      case Trouble::kDrop: damage.kind = dealer::ReplyFault::Drop; break;
      case Trouble::kCut: damage.kind = dealer::ReplyFault::Cut; break;
      case Trouble::kMode: damage.kind = dealer::ReplyFault::Mode; break;
      case Trouble::kLengthen: damage.kind = dealer::ReplyFault::Lengthen; break;
      case Trouble::kDelay:
        damage.kind = dealer::ReplyFault::Delay;
        damage.delayMs = kLateReplyMs;
        break;
      case Trouble::kPause:
        damage.kind = dealer::ReplyFault::Pause;
        damage.delayMs = kLateReplyMs;
        break;
      case Trouble::kFrozen:
        // Silence covers the whole dealer and not one reply, so no fault is added after it.
        server->SetSilent(true);
        return;
      case Trouble::kClosed: {
        // Held long, and the dealer's connections closed as soon as it has
        // the request (the watchdog's reconnect does the same).
        damage.kind = dealer::ReplyFault::Delay;
        // As long as the request's own time-out, so that neither the reply nor the time-out comes
        // before the connection is closed.
        damage.delayMs = kLongWaitMs;
        // Counted before the request goes, so the thread below waits for one more and does not
        // take an earlier request of the same kind for it.
        const std::size_t before = Received(command, query);
        // The command and query are captured as copies under their own names, because C++17 does
        // not let a lambda capture structured bindings directly.
        closer = std::thread([this, command = command, query = query, before] {
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          // Closing before the dealer has the request would make it a request not sent, another
          // class. After ten seconds the connections are dropped anyway, so that the join in
          // TearDown returns.
          while (Received(command, query) == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          server->DropConnections();
        });
        break;
      }
      case Trouble::kRefused:
        // Changes, cancellations and payments are refused through a scripted query reply. Orders,
        // quotes and the confirmations 89 and 111 are answered from the queue of deals, so their
        // refusal is queued there with the same status 6.
        if (command == cmdTransparent && query != 89 && query != 111) {
          dealer::QueryReply refusal;
          refusal.number = query;
          refusal.status = 6;
          server->SetQueryReply(refusal);
        } else {
          server->QueueDeal({dealer::DealAnswer::Header, std::nullopt, 6});
        }
        return;
      case Trouble::kStopped: {
        server->Stop();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The session notices the loss a little after the stop. A request started before that
        // could still be written to the dying connection and be told as lost instead of not sent.
        while (session.IsConnected() && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A failure here leaves Arm alone; the caller goes on and the case is already marked as
        // failed.
        ASSERT_FALSE(session.IsConnected());
        return;
      }
    }
    server->AddFault(damage);
  }

  // How many requests of the command (and query) the dealer received.
  std::size_t Received(std::uint32_t command, std::uint32_t query) const {
    std::size_t n = 0;
    for (const auto& r : server->Requests()) n += r.commandId == command && r.queryNumber == query ? 1 : 0;
    return n;
  }
  // The road's time-out: long where the close must come first.
  int WaitMs() const { return GetParam().fault == Trouble::kClosed ? kLongWaitMs : kShortWaitMs; }

  // --- the order window ---
  trading::OrderTicketContext TicketContext() {
    trading::OrderTicketContext context = trading_road::TicketContext(session, instruments, registry);
    // The work runs at once on the test's thread and its answers are queued until Deliver, which
    // stands in for the window's message loop. This makes the order of steps on the ticket the
    // same in each run.
    context.execute = [](std::function<void()> work) { work(); };
    context.post = [this](std::function<void()> answer) { posted.push_back(std::move(answer)); };
    context.clock = &clock;
    // On these roads the ticket must speak through its log; a box fails the test.
    context.errorBox = [](const std::string& text) { ADD_FAILURE() << "box: " << text; };
    context.orderTimeoutMs = WaitMs();
    context.confirmTimeoutMs = WaitMs();
    context.refreshTables = [this] { ++refreshed; };
    return context;
  }
  // An answer is taken out of the queue before it runs, since running it may post another; the
  // loop goes on until none is left.
  void Deliver() {
    while (!posted.empty()) {
      auto answer = std::move(posted.front());
      posted.pop_front();
      answer();
    }
  }
  // A confirmation needs two rounds: the first brings an offer, the second, under the fault,
  // accepts it. The outcome is then read back from the last line of the log, as the trader would
  // read it.
  TraderTold OnTheTicket(ManualRoad road, Trouble fault) {
    trading::OrderTicketSetup setup;
    setup.amount = 100000;
    setup.instrument = 1;
    OrderTicket ticket(TicketContext(), setup);
    ticket.Open();
    if (road == ManualRoad::kPendingOrder) {
      ticket.ChoosePending();
      ticket.SetText(ctl::kOrderPrice, "1.07");
      ticket.LeaveEdit(ctl::kOrderPrice);
    }
    // The confirmations' offer comes first, unharmed.
    if (road == ManualRoad::kRequoteConfirm) {
      // The first Buy is answered with 1.0855 instead of the ask of 1.0853, which leaves the
      // ticket with an offer to confirm.
      server->QueueDeal({dealer::DealAnswer::Requote, 1.0855});
      ticket.Buy();
    } else if (road == ManualRoad::kQuoteConfirm) {
      ticket.Quote();
    }
    // The offer has to reach the ticket before the fault is set; without it the next Buy would
    // send a new order and not a confirmation.
    Deliver();
    if (road == ManualRoad::kRequoteConfirm || road == ManualRoad::kQuoteConfirm) {
      EXPECT_EQ(ticket.state(), OrderTicket::kOffered) << ticket.log();
    }
    Arm(fault);
    // Buy sends what the ticket's state calls for: a market order, the pending order, or the
    // acceptance of the offer as query 89 or 111.
    if (road == ManualRoad::kQuote)
      ticket.Quote();
    else
      ticket.Buy();
    Deliver();
    // The last line of the log, without its time.
    std::string last = ticket.log();
    while (!last.empty() && (last.back() == '\n' || last.back() == '\r')) last.pop_back();
    // With a single line rfind finds nothing and returns npos; adding one wraps to 0 and the whole
    // text is kept.
    last = last.substr(last.rfind('\n') + 1);
    // Cuts the nine characters of a time such as "12:00:00 ". The minimum keeps substr from
    // throwing when the line is shorter than that.
    last = last.substr(std::min(last.size(), std::string("12:00:00 ").size()));
    const LostTexts texts = TextsOf(road);
    TraderTold told;
    told.text = last;
    for (const RequestOutcome o :
         {RequestOutcome::kAnswer, RequestOutcome::kRefused, RequestOutcome::kNotSent, RequestOutcome::kUnknown})
      if (last == LostText(texts, o)) told.outcome = o;
    // A request that never went out leaves the window to send again; any
    // other end that is no offer is final.
    if (told.outcome == RequestOutcome::kNotSent) {
      EXPECT_EQ(ticket.state(), OrderTicket::kFilling);
    } else if (told.outcome != RequestOutcome::kAnswer) {
      EXPECT_EQ(ticket.state(), OrderTicket::kFailed);
    }
    return told;
  }

  // --- the views' changes and cancellations ---
  std::unique_ptr<GenericQuery> ViewQuery(ManualRoad road) {
    using test_support::Sent;
    // The forms are filled by hand with the numbers of the book: instrument 1, trade 5001 and
    // order 7001. The new values 1.07 and 1.071 differ from what the book starts with, so
    // BookHolds can see whether they arrived.
    switch (road) {
      case ManualRoad::kPositionLevels: {
        trading::PositionRows::Target target;
        target.instrument = 1;
        target.buy = true;
        target.form.stop = "1.07";
        target.form.active = true;
        target.form.group = "0";
        return Sent(trading::PositionRows::Change(target));
      }
      case ManualRoad::kTradeLevels: {
        trading::OpenTradesRows::LevelsChange change;
        change.ticket = 5001;
        change.form.stop = "1.07";
        change.form.active = true;
        change.form.group = "0";
        change.form.activation = "0";
        return Sent(trading::OpenTradesRows::Change(change));
      }
      case ManualRoad::kPendingChange: {
        trading::PendingOrderForm form;
        form.ticket = "7001";
        form.price = "1.071";
        form.group = "0";
        form.activation = "0";
        return Sent(trading::PendingOrdersRows::Change(form));
      }
      // Serves the cancellation, for which the ticket is enough.
      default: {
        trading::PendingOrderForm form;
        form.ticket = "7001";
        return trading::PendingOrdersRows::Cancel(form);
      }
    }
  }
  // The class comes from the answer the reader was given and the text from the box. They are
  // gathered apart because some roads use one text for two classes.
  TraderTold InAView(ManualRoad road, Trouble fault) {
    auto query = ViewQuery(road);
    if (!query) return {};
    Arm(fault);
    // The outcome the worker read the answer with (none: it never read one).
    auto read = std::make_shared<std::optional<RequestOutcome>>();
    trading::ViewAnswerReader reader = [road, read](const trading::ViewAnswer& answer) {
      *read = answer.outcome;
      if (road == ManualRoad::kPendingChange) return std::optional(trading::PendingChangeResult(answer));
      if (road == ManualRoad::kCancel) return std::optional(trading::PendingCancelResult(answer));
      return trading::StopLimitResult(answer);
    };
    trading::ViewRequestContext context;
    context.session = &session;
    context.timeoutMs = WaitMs();
    context.refreshTables = [this] { ++refreshed; };
    trading::StartViewRequest(context, std::move(query), reader);
    EXPECT_TRUE(trading::WaitForViewRequests(20000));
    const auto boxes = dialogs->Records();
    // One request, one box: silence would leave the trader in doubt, and a second box would
    // contradict or repeat the first.
    EXPECT_EQ(boxes.size(), 1u);
    TraderTold told;
    if (!boxes.empty()) told.text = boxes.back().text;
    // The reader is not called for a request that never went out, so an empty value means not
    // sent.
    told.outcome = read->value_or(RequestOutcome::kNotSent);
    return told;
  }

  // --- the payments ---
  TraderTold AsAPayment(ManualRoad road, Trouble fault) {
    Arm(fault);
    const auto kind = road == ManualRoad::kDeposit ? account::PaymentKind::kDeposit : account::PaymentKind::kWithdraw;
    account::PaymentContext context;
    context.session = &session;
    context.timeoutMs = WaitMs();
    context.refreshTables = [this] { ++refreshed; };
    // Runs on the test's thread and returns when the request has ended, so there is nothing to
    // wait for and no box: the text is made from the result.
    const account::PaymentResult result = account::RequestPayment(context, kind, 100);
    TraderTold told;
    told.text = account::PaymentResultText(kind, result);
    switch (result.outcome) {
      case account::PaymentOutcome::kAnswer: told.outcome = RequestOutcome::kAnswer; break;
      case account::PaymentOutcome::kRefused: told.outcome = RequestOutcome::kRefused; break;
      case account::PaymentOutcome::kNotSent: told.outcome = RequestOutcome::kNotSent; break;
      case account::PaymentOutcome::kUnknown: told.outcome = RequestOutcome::kUnknown; break;
    }
    return told;
  }

  // Whether the dealer carried the road's request out (a stopped dealer's
  // book is read as it was left).
  bool BookHolds(ManualRoad road) const {
    // Read from the login of this case, whose starting state gives the measure: one trade and one
    // pending order for 1001, a balance of 5000 for 1002.
    const dealer::AccountBook book = server->Book(login);
    switch (road) {
      case ManualRoad::kOrder:
      case ManualRoad::kRequoteConfirm:
      // Trade 5001 is there from the start, so a deal shows as a second trade; the pending orders
      // are counted the same way.
      case ManualRoad::kQuoteConfirm: return book.trades.size() > 1;
      case ManualRoad::kPendingOrder: return book.pending.size() > 1;
      case ManualRoad::kQuote: return false;  // a quote alone makes no deal
      case ManualRoad::kPositionLevels:
      // Exact comparison of doubles works here because the value sent and the literal both come
      // from the same short decimal. The trade starts without a stop, so 1.07 can only be the
      // change.
      case ManualRoad::kTradeLevels: return !book.trades.empty() && book.trades.front().stop == 1.07;
      case ManualRoad::kPendingChange: return !book.pending.empty() && book.pending.front().price == 1.071;
      case ManualRoad::kCancel: return book.pending.empty();
      // The deposit is looked up in the dealer's log and not in the balance.
      case ManualRoad::kDeposit:
        for (const std::string& line : server->LogLines())
          if (line.find("deposit: login=1002") != std::string::npos) return true;
        return false;
      // The withdrawal asks for 100, so any balance under the starting 5000 shows that it was
      // carried out.
      case ManualRoad::kWithdrawal: return book.balance < 5000;
    }
    return false;
  }

  std::unique_ptr<dealer::Dealer> server;
  std::string login;
  SessionManager session;
  LogonInfo info;
  InstrumentList instruments;
  Gpp_StrategyOrderRegistry registry;
  trading::ManualTicketClock clock;
  std::deque<std::function<void()>> posted;
  std::shared_ptr<ui::ScriptedDialogs> dialogs = std::make_shared<ui::ScriptedDialogs>();
  std::shared_ptr<ui::DialogHandler> previous;
  std::atomic<int> refreshed{0};
  std::thread closer;  // closes the dealer's connections once it holds the request
};

}  // namespace

// Checks three things against each other: the class and words the trader got, whether the tables
// were asked again, and what the book holds. A deal in the book that was told as refused or not
// sent is the worst outcome, and it fails here even if the words match.
TEST_P(LostAnswers, TheTraderIsToldTheClassOfWhatHappened) {
  const LostCase c = GetParam();
  const TraderTold told = OnTicket(c.road)    ? OnTheTicket(c.road, c.fault)
                    : IsPayment(c.road) ? AsAPayment(c.road, c.fault)
                                        : InAView(c.road, c.fault);
  // Compared by name, so a failure prints the two classes as words.
  EXPECT_EQ(trading::OutcomeName(told.outcome), std::string(trading::OutcomeName(c.told))) << told.text;
  EXPECT_EQ(told.text, LostText(TextsOf(c.road), c.told));
  // Asked again exactly once, and only when the outcome is unknown; after an answer, a refusal or
  // an unsent request these roads ask for no refresh.
  EXPECT_EQ(refreshed, c.told == RequestOutcome::kUnknown ? 1 : 0) << "the trading tables asked again";
  const bool holds = BookHolds(c.road);
  if (holds) {
    EXPECT_TRUE(told.outcome == RequestOutcome::kAnswer || told.outcome == RequestOutcome::kUnknown)
        << "the dealer carried it out, and the trader was told: " << told.text;
  }
  // Where the reply was only damaged or late, the dealer did the work.
  if (c.fault <= Trouble::kPause && c.road != ManualRoad::kQuote) {
    EXPECT_TRUE(holds) << "the dealer's book";
  }
}

// Joins the two names into one for each case, such as OrderDrop or CancelStopped, so that a single
// case can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Roads, LostAnswers, ::testing::ValuesIn(LostCases()),
                         [](const ::testing::TestParamInfo<LostCase>& info) {
                           return std::string(RoadName(info.param.road)) + TroubleName(info.param.fault);
                         });
