// corvant-probe order: trading requests as the order dialog and the trading
// views make them, encoded, or sent through the program's own session
// manager, and what the server answered.
#include <atomic>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>

#include "data/client_data.h"
#include "data/instrument_list.h"
#include "data/record_fields.h"
#include "data/typed_requests.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/window_messages.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "tools/corvant-probe/probe.h"
#include "tools/corvant-probe/probe_session.h"
#include "trading/core/action_views.h"
#include "trading/core/order_requests.h"
#include "trading/core/order_texts.h"
#include "trading/core/order_ticket_work.h"
#include "trading/core/price_text.h"
#include "trading/core/strategy_order_registry.h"
#include "trading/core/strategy_orders.h"
#include "trading/core/trading_queries.h"

namespace {

using namespace trading;
using platform::text::FormatC;

// Time-outs the terminal uses: orders and quotes wait long, the queries less.
constexpr int kOrderWaitMs = 300000;
// Default of --wait in SendQuery, half a minute. SendOrder takes kOrderWaitMs, five minutes,
// instead.
constexpr int kQueryWaitMs = 30000;

// The options that are followed by a value. OrderCommand hands the list to Positional so that
// those values are not taken for words of the command: in "send --side buy" only "send" must
// remain, or the test for exactly one word fails. Flags such as --pending or --auto stand alone
// and stay out of it. A new option with a value has to be added here too.
std::vector<std::string> Valued() {
  std::vector<std::string> valued = probe::kSessionOptions;
  for (const char* name : {"--instrument", "--side", "--price", "--amount", "--lot", "--stop", "--limit", "--close",
                           "--expiry", "--trail", "--group", "--activation", "--wait", "--qty", "--name"})
    valued.emplace_back(name);
  return valued;
}

// Sets expiry to NoExpiryDate first, so a missing option counts as success and leaves a defined
// date behind. False comes back only for a text that does not parse, after the reason is printed.
bool ReadExpiry(const probe::Args& args, OleDateTime& expiry) {
  expiry = NoExpiryDate();
  const std::string text = probe::Option(args, "--expiry");
  if (text.empty()) return true;
  if (QueryResponse::detail::ParseDumpDate(text, expiry)) return true;
  std::fprintf(stderr, "order: --expiry wants \"YYYY-MM-DD HH:MM:SS\", not '%s'\n", text.c_str());
  return false;
}

// Takes the two lower-case words and nothing else. An empty or different text gives nullopt, which
// the callers turn into a refused command.
std::optional<int> ReadSide(const std::string& text) {
  if (text == "buy") return kBuy;
  if (text == "sell") return kSell;
  return std::nullopt;
}

// The units of a lot on the wire, and the amount the order window starts
// with.
struct WindowLot {
  // Both stay 0 when SessionLot gets no instrument list. The order's amount is then 0 as well,
  // unless --amount gives one.
  long long size = 0;
  long long defaultAmount = 0;
};

// What the order window holds when OK is pressed, from the options: the
// texts as typed (each left as its edit leaves it on losing the focus),
// the checks, the amount and the lot. Nullopt (with the reason printed)
// for a bad option.
std::optional<OrderWork> WorkOf(const probe::Args& args, bool quote, const WindowLot& lot) {
  // The fallback of 0 makes a missing --instrument fail the same test as a bad one.
  const long long instrument = probe::IntOption(args, "--instrument", 0);
  const auto side = ReadSide(probe::Option(args, "--side", "buy"));
  OleDateTime expiry;
  // ReadExpiry stands last and also fills expiry, which the work below copies.
  if (instrument <= 0 || !side || !ReadExpiry(args, expiry)) {
    std::fprintf(stderr, "order: --instrument wants an id above 0 and --side buy or sell\n");
    return std::nullopt;
  }
  // An empty text is passed on as it is, so a price or level that was not given stays empty. The
  // fallback goes through the same step as a typed text, which matters for the "0" of
  // --activation.
  const auto typed = [&args](const char* name, const char* fallback) {
    std::string text = probe::Option(args, name, fallback);
    if (!text.empty()) NormalizePriceText(text, kPriceScale);
    return text;
  };
  // A set of bits here: the entry and the stop trail are tested separately below, so one number
  // can switch on either or both.
  const int trail = static_cast<int>(probe::IntOption(args, "--trail", 0));
  OrderWork work;
  work.quote = quote;
  work.instrument = static_cast<int>(instrument);
  work.sell = *side == kSell;
  work.pending = probe::HasFlag(args, "--pending");
  work.lotSize = lot.size;
  // Given in units, not in lots. With a lot size of 10000 and a default amount of 100000, leaving
  // out --amount orders 100000 units while lotSize stays 10000.
  work.amount = probe::IntOption(args, "--amount", lot.defaultAmount);
  // The stop/limit switch is on when either level is given.
  work.stopLimitOn = !probe::Option(args, "--stop").empty() || !probe::Option(args, "--limit").empty();
  work.stop = typed("--stop", "");
  work.limit = typed("--limit", "");
  work.price = typed("--price", "");
  work.openOnly = probe::HasFlag(args, "--open-only");
  work.tradeToClose = static_cast<int>(probe::IntOption(args, "--close", 0));
  // The switch follows the presence of the option and not the date, because expiry holds
  // NoExpiryDate when nothing was given.
  work.expiryOn = !probe::Option(args, "--expiry").empty();
  work.expiry = expiry;
  work.trailingEntry = (trail & kTrailingEntry) != 0;
  work.trailingStop = (trail & kTrailingStop) != 0;
  work.group = probe::Option(args, "--group", "0");
  work.active = !probe::HasFlag(args, "--inactive");
  work.activation = typed("--activation", "0");
  return work;
}

// The window's OK: the request, or null with the box it shows printed.
std::unique_ptr<Npp_Query> PressOk(const OrderWork& work) {
  std::string box;
  auto request = PressOrderOk(work, box);
  if (!request) std::printf("box: %s\nsent: nothing\n", box.c_str());
  return request;
}

// Takes the same way as SendOrder through WorkOf and PressOk but stops at the bytes, so it needs
// no logon. Exits with 2 for bad options and with 1 when the window refuses or nothing was
// serialized.
int Encode(const probe::Args& args) {
  // Without a session there is no instrument list to ask, so one number serves as the lot on the
  // wire and as the default amount.
  const long long lot = probe::IntOption(args, "--lot", 100000);
  const auto work = WorkOf(args, probe::HasFlag(args, "--quote"), {lot, lot});
  if (!work) return 2;
  const auto request = PressOk(*work);
  if (!request) return 1;
  CIOBufferHolder bytes(request->request()->Serialize());
  if (!bytes) return 1;
  // The view takes its length from GetUsed, so a zero byte inside the command does not cut the
  // output short.
  std::printf("%s\n", platform::text::ToHex(std::string_view(reinterpret_cast<const char*>(bytes->GetBuffer()),
                                                             bytes->GetUsed()),
                                            false)
                          .c_str());
  return 0;
}

// --lot for both, else the order window's lot over the instruments the
// server lists for this account: the wire counts lots of the instrument's
// units, while the window starts with the account's lot, which a tenfold
// account counts ten times over.
WindowLot SessionLot(const probe::Args& args, SessionManager& session) {
  // A given lot spares the request for the instrument list.
  if (!probe::Option(args, "--lot").empty()) {
    const long long lot = probe::IntOption(args, "--lot", 0);
    return {lot, lot};
  }
  InstrumentList instruments;
  if (!instruments.LoadFromServer(session)) return {};
  const auto id = static_cast<std::int32_t>(probe::IntOption(args, "--instrument", 0));
  // The two calls differ only in the last argument: the wire's lot leaves the account's kind out,
  // the window's default amount takes it in.
  return {ClientData::LotUnits(instruments, id, false),
          ClientData::LotUnits(instruments, id, LogonInfo::Global().IsTenLotKind())};
}

// Why no table came, and what the order window tells of it.
void PrintNoTable(SessionManager& session, TicketRequest request) {
  std::printf("order: no table (last status %d)\n", session.GetLastStatus());
  const RequestOutcome outcome = NoTableOutcome();
  std::printf("outcome: %s\n", OutcomeName(outcome));
  // Only a request that was not sent and one whose fate is unknown have texts of their own, worded
  // for the kind of request. Any other outcome is told as a missing reply.
  switch (outcome) {
    case RequestOutcome::kNotSent: std::printf("told: %s\n", TicketNotSentText(request).c_str()); break;
    case RequestOutcome::kUnknown: std::printf("told: %s\n", TicketAnswerLostText(request).c_str()); break;
    default: std::printf("told: %s\n", OrderResultText(order_status::kNoReply).c_str());
  }
}

// Logs on before it reads the order's options, because the default lot and amount come from the
// server's instrument list. A bad option is therefore reported after the logon. Exits with 0 once
// a row came, whatever its status says, with 2 for bad options and with 1 otherwise.
int SendOrder(const probe::Args& args, bool quote) {
  if (!probe::LogOn(args)) return 1;
  SessionManager& session = SessionManager::Global();
  const auto work = WorkOf(args, quote, SessionLot(args, session));
  if (!work) return 2;
  const auto request = PressOk(*work);
  if (!request) return 1;
  const int wait = static_cast<int>(probe::IntOption(args, "--wait", kOrderWaitMs));
  // A quote and an order are answered by tables of different row types, and RequestTable needs the
  // type at compile time, hence the two branches.
  if (quote) {
    const auto table = RequestTable<QueryResponse::QUOTE_STATUS>(session, *request, wait);
    // The first row is read below, so a table that came without rows has to take the same way out
    // as no table.
    if (!table.hasRecords()) {
      PrintNoTable(session, TicketRequest::kQuote);
      return 1;
    }
    const QueryResponse::QUOTE_STATUS& q = (*table.Get())[0];
    // The prices go through FormatC instead of straight into printf, whose decimal sign follows
    // the locale that OrderCommand sets.
    std::printf("order: status=%d id=%d bid=%s ask=%s\n", q.Status, q.QuoteId, FormatC("%.10g", q.Bid).c_str(),
                FormatC("%.10g", q.Ask).c_str());
    return 0;
  }
  const auto table = RequestTable<QueryResponse::ORDER_STATUS>(session, *request, wait);
  if (!table.hasRecords()) {
    // Both kinds travel the same way; the distinction only picks the wording.
    PrintNoTable(session, work->pending ? TicketRequest::kPendingOrder : TicketRequest::kOrder);
    return 1;
  }
  const QueryResponse::ORDER_STATUS& o = (*table.Get())[0];
  std::printf("order: status=%d id=%d price=%s\n", o.Status, o.OrderId, FormatC("%.10g", o.Price).c_str());
  return 0;
}

// The stop/limit dialog's fields from the options, as typed.
StopLimitForm LevelsForm(const probe::Args& args, const OleDateTime& expiry) {
  // The texts go in raw, without the normalizing that WorkOf applies. The date was parsed once in
  // Query and is copied even when goodTill is off; it is then NoExpiryDate.
  StopLimitForm form;
  form.stop = probe::Option(args, "--stop");
  form.limit = probe::Option(args, "--limit");
  form.goodTill = !probe::Option(args, "--expiry").empty();
  form.expiry = expiry;
  form.trailing = probe::IntOption(args, "--trail", 0) != 0;  // the dialog's one trailing check
  form.active = !probe::HasFlag(args, "--inactive");
  form.group = probe::Option(args, "--group", "0");
  form.activation = probe::Option(args, "--activation", "0");
  return form;
}

// T is the row type of the expected answer and is named by the caller; Q follows from the query
// passed in. Prints the parameters, the result, the outcome and the text a view would show. The
// exit code is 0 as soon as a result came, whatever its value, and 1 without one.
template <class T, class Q>
int SendQuery(const probe::Args& args, std::unique_ptr<Q> query) {
  if (!probe::LogOn(args)) return 1;
  std::string params;
  // Joined with a bar between them: "12" and "1" print as 12|1.
  for (const std::string& p : query->params()) params += (params.empty() ? "" : "|") + p;
  std::printf("query %u: %s\n", query->number(), params.c_str());
  SessionManager& session = SessionManager::Global();
  const auto table =
      RequestTable<T>(session, *query, static_cast<int>(probe::IntOption(args, "--wait", kQueryWaitMs)));
  std::optional<int> result;
  // Decided at compile time, so the code that reads Value further down is never built for the
  // trade-id row.
  if constexpr (std::is_same_v<T, QueryResponse::TRADEID4ORDERID>)
    result = TradeIdOf(table);
  else
    result = ResultOf(table);
  if (result)
    std::printf("result=%d\n", *result);
  else
    std::printf("result: none (last status %d)\n", session.GetLastStatus());
  // The outcome, and what the view's box or the order window tells of it.
  ViewAnswer answer;
  // Only a missing table asks NoTableOutcome. A table that came, even one without rows, leaves the
  // outcome as ViewAnswer starts it.
  if (table.IsNull()) {
    answer.outcome = NoTableOutcome();
  } else if constexpr (!std::is_same_v<T, QueryResponse::TRADEID4ORDERID>) {
    if (table.hasRecords()) answer.value = (*table.Get())[0].Value;
  }
  std::printf("outcome: %s\n", OutcomeName(answer.outcome));
  std::optional<ViewNotice> told;
  // Chosen by the query's number, so a number changed where the query is made must be changed here
  // too. Queries 124 and 129 share one wording. 89 and 111 have a text only when the request was
  // not sent or its answer was lost; for other outcomes, told stays empty and no line is printed.
  switch (query->number()) {
    case 121: told = PendingCancelResult(answer); break;
    case 124:
    case 129: told = StopLimitResult(answer); break;
    case 131: told = PendingChangeResult(answer); break;
    case 89:
    case 111:
      if (answer.outcome == RequestOutcome::kNotSent)
        told = ViewNotice{TicketNotSentText(TicketRequest::kConfirmation)};
      else if (answer.outcome == RequestOutcome::kUnknown)
        told = ViewNotice{TicketAnswerLostText(TicketRequest::kConfirmation)};
      break;
    default: break;
  }
  if (told) std::printf("told: %s\n", told->text.c_str());
  return result ? 0 : 1;
}

// The query the view's dialog sends, or the box it shows instead (then
// nothing is sent).
template <class T>
int SendRequest(const probe::Args& args, ViewRequest request) {
  // The request holds either a notice or a query. A notice ends the command before any logon.
  if (const auto* notice = std::get_if<ViewNotice>(&request)) {
    std::printf("box: %s\nsent: nothing\n", notice->text.c_str());
    return 1;
  }
  // The query is moved out of the variant, which is possible because request was taken by value.
  return SendQuery<T>(args, std::move(std::get<std::unique_ptr<GenericQuery>>(request)));
}

int Query(const std::string& verb, const probe::Args& words, const probe::Args& args) {
  // Gives nullopt for a missing word as well as for one that is no number. "confirm" without an id
  // thus matches no verb below and ends at the usage text.
  const auto number = [&](std::size_t i) {
    return i < words.size() ? platform::text::ParseInt(words[i]) : std::nullopt;
  };
  OleDateTime expiry;
  // Read before any verb is looked at, so a bad date stops the command before it logs on, even for
  // a verb that has no use for a date.
  if (!ReadExpiry(args, expiry)) return 2;
  if (verb == "confirm" && number(1))
    return SendQuery<QueryResponse::ORDER_CONFIRM>(args, MakeOrderConfirm(static_cast<int>(*number(1))));
  if (verb == "confirm-quote" && number(1) && words.size() > 2 && ReadSide(words[2]))
    return SendQuery<QueryResponse::QUOTE_CONFIRM>(
        args, MakeQuoteConfirm(static_cast<int>(*number(1)), *ReadSide(words[2])));
  if (verb == "trade-id" && number(1))
    return SendQuery<QueryResponse::TRADEID4ORDERID>(args, MakeTradeIdForOrder(static_cast<int>(*number(1))));
  if ((verb == "cancel" || verb == "change") && words.size() > 1) {
    PendingOrderForm form;
    // The ticket stays the text that was typed. Unlike the ids of the other verbs it is not
    // checked for being a number here.
    form.ticket = words[1];
    // A cancel fills in the ticket alone and leaves the rest of the form at its defaults.
    if (verb == "cancel") return SendQuery<QueryResponse::GTC_CANCEL>(args, PendingOrdersRows::Cancel(form));
    // The dialog's texts as the user left them.
    form.price = probe::Option(args, "--price");
    form.stop = probe::Option(args, "--stop");
    form.limit = probe::Option(args, "--limit");
    form.goodTill = !probe::Option(args, "--expiry").empty();
    form.expiry = expiry;
    const long long trail = probe::IntOption(args, "--trail", 0);
    // A pending order has two trailing checks, read from two bits, where LevelsForm has one check
    // for any value but 0.
    form.trailingEntry = (trail & kTrailingEntry) != 0;
    form.trailingStop = (trail & kTrailingStop) != 0;
    form.active = !probe::HasFlag(args, "--inactive");
    form.group = probe::Option(args, "--group", "0");
    form.activation = probe::Option(args, "--activation", "0");
    return SendRequest<QueryResponse::GTC_CHANGE>(args, PendingOrdersRows::Change(form));
  }
  // A position is named by its instrument and side, while sl-trade below names a single trade by
  // its ticket.
  if (verb == "sl-position" && number(1) && words.size() > 2 && ReadSide(words[2])) {
    PositionRows::Target target;
    target.instrument = static_cast<int>(*number(1));
    target.buy = *ReadSide(words[2]) == kBuy;
    target.form = LevelsForm(args, expiry);
    return SendRequest<QueryResponse::SLTRAIL_CHANGE>(args, PositionRows::Change(target));
  }
  if (verb == "sl-trade" && number(1)) {
    OpenTradesRows::LevelsChange change;
    change.ticket = static_cast<int>(*number(1));
    change.form = LevelsForm(args, expiry);
    return SendRequest<QueryResponse::SLACT_CHANGE>(args, OpenTradesRows::Change(change));
  }
  return probe::Usage("order");
}

// A strategy's order: automatic through the quick-order worker, or manual
// (the order window, which this harness only names). Prints the boxes, the
// registry and the messages the strategy's chart window got.
int StrategyOrder(const probe::Args& words, const probe::Args& args) {
  // Exactly two words, the verb and the side. Everything is checked before the logon, so a wrong
  // command sends nothing.
  const auto side = words.size() == 2 ? ReadSide(words[1]) : std::nullopt;
  const long long instrument = probe::IntOption(args, "--instrument", 0);
  const long long quantity = probe::IntOption(args, "--qty", 1);
  if (!side || instrument <= 0 || quantity <= 0) return probe::Usage("order");
  if (!probe::LogOn(args)) return 1;
  namespace ui = platform::ui;
  // Installed before the order is submitted, so that boxes raised on the way are recorded and can
  // be printed afterwards. The previous handler is put back at the end.
  auto dialogs = std::make_shared<ui::ScriptedDialogs>();
  const auto previous = ui::SetDialogHandler(dialogs);
  auto loop = ui::ThreadMessageLoop::Start();
  std::atomic<int> told{0};
  // The callback writes to told by reference and may run on another thread than this one, hence
  // the atomic count. The window and its loop must be gone before told is.
  const ui::WindowHandle chart = ui::CreateWindowHandle(loop, [&told](ui::UINT message, ui::WPARAM, ui::LPARAM) {
    if (message == kStrategyOrderDone) ++told;
    return ui::LRESULT{0};
  });
  Gpp_StrategyOrderRegistry& registry = Gpp_StrategyOrderRegistry::Global();
  // --close names the trade an earlier strategy entry opened.
  int closeId = -1;
  // The order is submitted with a strategy order id and not with the trade's number, so a fresh id
  // is bound to the trade first. Without --close the id stays -1.
  if (const long long trade = probe::IntOption(args, "--close", 0); trade > 0) {
    closeId = registry.newOrderId();
    registry.bindTrade(closeId, static_cast<int>(trade));
    std::printf("entry: strategy order %d holds trade %lld\n", closeId, trade);
  }
  SetManualStrategyOrderOpener([](const StrategyOrderRequest& r, int id, int trade) {
    std::printf("manual: order window for %s, %s %d of instrument %d, strategy order %d, trade to close %d\n",
                r.strategyName.c_str(), r.side ? "buy" : "sell", r.quantity, r.instrument, id, trade);
  });
  // The side is written as 1 for buy and 0 for sell, without relying on the values of kBuy and
  // kSell; the opener above reads it the same way.
  const StrategyOrderRequest request{probe::Option(args, "--name", "probe strategy"), static_cast<std::int32_t>(instrument),
                                     static_cast<std::uint8_t>(*side == kBuy ? 1 : 0),
                                     static_cast<std::int32_t>(quantity), 1, chart, {}, {}, {}};
  QuickOrderContext context = QuickOrderContext::Program();
  context.timeoutMs = static_cast<int>(probe::IntOption(args, "--wait", context.timeoutMs));
  const int id = SubmitStrategyOrder(request, probe::HasFlag(args, "--auto"), closeId, context);
  // Waits five seconds longer than a request may take, so a worker that runs into its time-out can
  // still finish: with --wait 30000 the limit is 35000 ms. The workers come first because their
  // notices are waited for next.
  const bool ended = QuickOrderThread::WaitForAll(context.timeoutMs + 5000);
  ui::WaitForPostedNotices(5000);  // the worker's notices are posted, not waited for
  SetManualStrategyOrderOpener(nullptr);
  std::printf("strategy order: %d%s\n", id, ended ? "" : " (still waiting)");
  for (const auto& box : dialogs->Records()) std::printf("box: %s: %s\n", box.caption.c_str(), box.text.c_str());
  for (const auto& [order, trade] : registry.bindings())
    std::printf("registry: strategy order %d -> trade %d\n", order, trade);
  std::printf("registry: entry %d %s\n", request.entryId, registry.isExecuted(request.entryId) ? "executed" : "open");
  // The count is printed only after the window is destroyed and the loop stopped.
  ui::DestroyWindowHandle(chart);
  loop->Stop();
  std::printf("sent: WM_USER+225 x %d\n", told.load());
  ui::SetDialogHandler(previous);
  // The exit code says only that the run was carried through; how the order fared is in the
  // printed lines.
  return 0;
}

// Encode returns directly because it opens no session. The other verbs, with those Query does not
// know, pass through the Disconnect at the end.
int OrderCommand(const probe::Args& args) {
  // Texts are read as the user's locale would show them; the wire keeps
  // the "C" format whatever it is.
  std::setlocale(LC_ALL, "");
  const probe::Args words = probe::Positional(args, Valued());
  if (words.empty()) return probe::Usage("order");
  // Refers into words, which therefore has to live as long as verb is used.
  const std::string& verb = words[0];
  int status;
  if (verb == "encode" && words.size() == 1)
    return Encode(args);
  else if ((verb == "send" || verb == "quote") && words.size() == 1)
    status = SendOrder(args, verb == "quote");
  else if (verb == "strategy")
    status = StrategyOrder(words, args);
  else
    status = Query(verb, words, args);
  SessionManager::Global().Disconnect();
  return status;
}

PROBE_COMMAND("order",
              "encode [--quote] --instrument N --side buy|sell --price X [--amount U] --lot IMM [--stop X] [--limit X] "
              "[--pending] [--close TRADE] [--open-only] [--expiry \"YYYY-MM-DD HH:MM:SS\"] [--trail FLAGS] "
              "[--group N] [--inactive] [--activation X]   (the command in hex; built as the order window builds it)\n"
              "send|quote " PROBE_SESSION_OPTIONS " [--wait MS] [--lot IMM] --instrument N ... (as encode; the lot is "
              "the account's for the instrument unless given, the amount one lot unless given)   "
              "(prints order: status=S id=N price=P | bid=B ask=A, or no table)\n"
              "confirm ID | confirm-quote ID buy|sell | trade-id ORDER | cancel TICKET | change TICKET "
              "[--price X --stop X --limit X ...] | sl-position INSTR buy|sell | sl-trade TRADE [--stop X --limit X "
              "--expiry D --trail 1 --group N --inactive --activation X] " PROBE_SESSION_OPTIONS
              "   (query N: its parameters, then result=R or result: none)\n"
              "   where the order window or the view's dialog would refuse: box: TEXT, sent: nothing (exit 1)\n"
              "strategy buy|sell --instrument N --qty N [--auto] [--close TRADE] [--name TEXT] " PROBE_SESSION_OPTIONS
              "   (a strategy's order: the boxes, the registry, the WM_USER+225 sent)",
              OrderCommand);

}  // namespace
