/*
 * Builds the notices a trader reads about a strategy's automatic orders, wording each one in
 * Russian and English side by side for LocalizedText to choose from. The functions only turn their
 * arguments into a string: they send nothing, keep no state of their own and need no order of
 * calls. Orders are named through OrderName and trades through TradeName, so the same order or
 * trade reads alike from one notice to the next, and lists are joined by JoinIds or NameList. The
 * sentences also promise behaviour (what waits, what is watched, what is never sent), so a change
 * to how orders are settled or held back has to be matched here.
 */
#include "trading/core/strategy_order_texts.h"

#include <algorithm>

#include "foundation/localized_text.h"
#include "foundation/ole_date_time.h"

namespace trading {

namespace {

// Gives the local time of day without a date, so it suits moments close to the present. A time of
// 0 is not treated as "unset": it would print the epoch's local time, which is why OrderName tests
// sentAt first and why the `until` arguments must be real times.
std::string ClockText(std::time_t at) {
  std::tm local{};
  // localtime_r fills the caller's own struct, where plain localtime would share one static buffer
  // between threads.
  localtime_r(&at, &local);
  // "%H:%M:%S" needs eight characters and the terminating null, so 16 leaves room.
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// Joins all the ids with no upper limit, unlike NameList: {12, 15} gives "12, 15", and an empty
// list gives an empty string.
std::string JoinIds(const std::vector<int>& trades) {
  std::string ids;
  for (const int id : trades) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
  return ids;
}

// Up to this many are named in one notice; the rest are counted.
constexpr std::size_t kNamedAtMost = 10;

// "a, b, c и еще 7": a list a notice can hold.
template <class T, class Name>
std::string NameList(const std::vector<T>& items, Name name) {
  std::string text;
  // With 13 items ten are named and the tail reads " and 3 more"; with exactly ten there is no
  // tail. `name` has to return a std::string, since the separator before it is a plain character
  // pointer.
  const std::size_t named = std::min(items.size(), kNamedAtMost);
  for (std::size_t i = 0; i < named; ++i) text += (i == 0 ? "" : ", ") + name(items[i]);
  if (items.size() > named)
    text += LocalizedText(" и еще ", " and ") + std::to_string(items.size() - named) + LocalizedText("", " more");
  return text;
}

// Ends without a full stop on purpose of its callers' sentences, which go on with "; until its
// outcome is known...". It speaks of a single order, so the notice about several awaited orders
// words its own deadline.
std::string Watched(std::time_t until) {
  return LocalizedText("Стратегия следит за ним до " + ClockText(until), "The strategy watches it until " + ClockText(until));
}

}  // namespace

// Names an order as part of a sentence; `capital` changes only the first word, for a notice that
// opens with the name. An opening order of 3 lots with tag 77 reads "the order to buy 3 lots sent
// at 14:05:09 (group number 77)".
std::string OrderName(const NamedOrder& order, bool capital) {
  // An order held back never went: it has no time of its own.
  const std::string at =
      order.sentAt != 0 ? LocalizedText(", отправленный в ", " sent at ") + ClockText(order.sentAt) : std::string();
  const std::string what = LocalizedText(capital ? "Ордер" : "ордер", capital ? "The order" : "the order");
  // A close is told by the trade it closes alone: its lots, side and group number are left out, as
  // in "the order to close trade 812 sent at 14:05:09".
  if (order.closing)
    return what + LocalizedText(" на закрытие сделки ", " to close trade ") + std::to_string(order.tradeToClose) + at;
  const std::string lots = std::to_string(order.lots);
  // Tag 0 means there is no group number to show, so the bracket is dropped whole rather than
  // printed with a zero.
  const std::string tag = order.tag != 0
                              ? LocalizedText(" (номер группы ", " (group number ") + std::to_string(order.tag) + ")"
                              : std::string();
  // The time comes before the group number in both languages, and either may be empty; each brings
  // its own leading space or comma, so nothing is left over when it is missing.
  return what +
         LocalizedText((order.buy ? " на покупку объемом " : " на продажу объемом ") + lots,
                       (order.buy ? " to buy " : " to sell ") + lots + " lots") +
         at + tag;
}

// A lost confirmation of a new price needs the other wording: there the trader has to hear that no
// deal came of it, not merely that an order stayed behind.
std::string NotSentText(bool confirmation) {
  return confirmation ? LocalizedText(
                            "Подтверждение новой цены не отправлено: нет соединения с сервером. Сделка "
                            "не заключена.",
                            "The confirmation of the new price was not sent: no connection to the "
                            "server. No deal was made.")
                      : LocalizedText("Ордер не отправлен: нет соединения с сервером.",
                                      "The order was not sent: no connection to the server.");
}

// No answer is not a refusal, so the text says the order may have been filled and sends the trader
// to the open trades. It serves while the watch still runs; GivenUpText and CloseGivenUpText serve
// after it.
std::string UnknownText(const NamedOrder& order, std::time_t until) {
  const std::string name = OrderName(order);
  return LocalizedText("Нет ответа от брокера на " + name +
                           ". Проверьте открытые позиции: ордер мог быть исполнен. ",
                       "No answer from the broker to " + name + ". Check the open trades: the order may have been "
                       "filled. ") +
         Watched(until) +
         LocalizedText("; пока его исход не известен, она не отправит ордеров, которые от него зависят, и не откроет "
                       "позиции рядом с ним.",
                       "; until its outcome is known it sends no order that depends on it and opens no position "
                       "beside it.");
}

// Never taken for the order's on a likeness alone: what depends on it waits.
std::string CandidatesText(const NamedOrder& order, const std::vector<int>& trades, std::time_t until) {
  // The wording needs at least one trade: an empty list would leave a colon with nothing after it.
  // The ids are all listed, since the trader has to check each of them by hand.
  const std::string name = OrderName(order), ids = JoinIds(trades);
  return LocalizedText("Ответа брокера на " + name +
                           " пока нет. Среди открытых позиций есть сделки того же инструмента, направления и объема, "
                           "которые не доказано открыты этим ордером: " +
                           ids + ". Стратегия не считает их своими. ",
                       "No answer from the broker to " + name +
                           " yet. The open trades hold trades of the same instrument, side and lots that are not "
                           "shown to have been opened by this order: " +
                           ids + ". The strategy does not take them as its own. ") +
         Watched(until) +
         LocalizedText("; пока его исход не известен, она не отправит ордеров, которые от него зависят. Проверьте "
                       "открытые позиции.",
                       "; until its outcome is known it sends no order that depends on it. Check the open trades.");
}

// The name opens the sentence, hence the capital form. `trade` must be the trade proven to be the
// order's, because the text states it as fact, unlike CandidatesText.
std::string FoundFilledText(const NamedOrder& order, int trade) {
  const std::string id = std::to_string(trade);
  return LocalizedText(OrderName(order, true) + ", исполнен: его сделка " + id + ".",
                       OrderName(order, true) + " was filled: its trade is " + id + ".");
}

// States that the trade has left the open trades, so it does not fit a close that only made the
// trade smaller, nor one whose number now belongs to another trade; FoundGoneText words the
// latter.
std::string FoundClosedText(const NamedOrder& order) {
  const std::string id = std::to_string(order.tradeToClose);
  return LocalizedText(OrderName(order, true) + ", исполнен: сделки " + id + " среди открытых позиций больше нет.",
                       OrderName(order, true) + " was filled: trade " + id + " is no longer among the open trades.");
}

// `why` goes in unchanged and a full stop is added after it, so a reason that brings its own stop
// would end in two.
std::string FoundRefusedText(const NamedOrder& order, const std::string& why) {
  return LocalizedText(OrderName(order, true) + ", не исполнен: " + why + ".",
                       OrderName(order, true) + " was not filled: " + why + ".");
}

// For opening orders only: it speaks of the group number and of a trade that may still appear,
// neither of which applies to a close. CloseGivenUpText is its counterpart.
std::string GivenUpText(const NamedOrder& order, const std::vector<int>& candidates) {
  // The optional sentence starts with a space and ends with a stop, so it slips between its
  // neighbours, and an empty string leaves them correctly spaced.
  const std::string alike =
      candidates.empty()
          ? std::string()
          : LocalizedText(" Сделки того же инструмента, направления и объема, не доказано открытые им: " +
                              JoinIds(candidates) + ".",
                          " Trades of the same instrument, side and lots not shown to be its own: " +
                              JoinIds(candidates) + ".");
  return LocalizedText(OrderName(order, true) +
                           ": исход не известен и после слежения за ним — среди открытых позиций нет сделки с его "
                           "номером группы, журнал ордеров о нем молчит." +
                           alike +
                           " Стратегия больше не ждет его; если его сделка появится, стратегия ее не ведет. Проверьте "
                           "открытые позиции.",
                       OrderName(order, true) +
                           ": its outcome is still not known after it was watched: no open trade carries its group "
                           "number, and the orders journal says nothing of it." +
                           alike +
                           " The strategy no longer waits for it; should its trade appear, the strategy does not "
                           "manage it. Check the open trades.");
}

// Giving up a close does not free the strategy of its trade, as giving up an entry does: the trade
// is still taken as open and bars a position of the other side until it is closed
// (OrderFate::leftOpen).
std::string CloseGivenUpText(const NamedOrder& order) {
  const std::string id = std::to_string(order.tradeToClose);
  return LocalizedText(OrderName(order, true) + ", не исполнен и после слежения за ним: сделка " + id +
                           " открыта. Стратегия считает ее открытой и не откроет позиции в другую сторону, пока не "
                           "закроет ее.",
                       OrderName(order, true) + " was not filled, watched to the end: trade " + id +
                           " is open. The strategy takes it as open and opens no position of the other side before "
                           "it has closed it.");
}

// Here the order is known to have been executed and only its trade was never identified, while
// GivenUpText covers an order whose very execution is unknown. Without the trade's number there is
// nothing an exit could name.
std::string TradeGivenUpText(const NamedOrder& order) {
  return LocalizedText("Сделку, которую открыл " + OrderName(order) +
                           ", так и не удалось узнать. Выход из нее стратегия не отправит: проверьте открытые позиции.",
                       "The trade " + OrderName(order) +
                           " opened could not be found out. The strategy sends no exit from it: check the open "
                           "trades.");
}

// The earlier stage of TradeGivenUpText, while the search still runs: exits are held until the
// time named, not abandoned.
std::string TradeUnknownText(const NamedOrder& order, std::time_t until) {
  return LocalizedText(OrderName(order, true) + " исполнен, но его сделку пока узнать не удалось. Стратегия ищет ее до " +
                           ClockText(until) + "; до тех пор выход из нее не отправит. Проверьте открытые позиции.",
                       OrderName(order, true) + " was filled, but its trade could not be found out yet. The strategy "
                       "looks for it until " + ClockText(until) + " and sends no exit from it before. Check the "
                       "open trades.");
}

// Takes the order whose outcome is in doubt, not the orders that wait for it; those are mentioned
// only in general.
std::string HeldBackText(const NamedOrder& inDoubt) {
  const std::string name = OrderName(inDoubt);
  return LocalizedText("Ордера стратегии ждут, пока не станет известно, исполнен ли " + name +
                           ". Проверьте открытые позиции.",
                       "The strategy's orders wait until it is known whether " + name +
                           " was filled. Check the open trades.");
}

// Names no trade and no order, since the missing trade number is exactly what kept the exit from
// going.
std::string ExitTradeUnknownText() {
  return LocalizedText("Выход не отправлен: сделка, открытая ордером входа, неизвестна. Проверьте открытые позиции.",
                       "The exit was not sent: the trade the entry's order opened is not known. Check the open "
                       "trades.");
}

// The count picks the noun: {5} gives "trade 5", {5, 9} gives "trades 5, 9". The chosen word is
// wrapped in std::string because two character pointers cannot be joined with +.
std::string LeftOpenText(const std::vector<int>& trades) {
  const std::string ids = JoinIds(trades);
  return LocalizedText("Вход не отправлен: счет еще держит позицию, которую стратегия закрыла (" +
                           std::string(trades.size() > 1 ? "сделки " : "сделка ") + ids +
                           "), и закрыть ее снова не удалось. Стратегия закроет ее перед своим следующим ордером. "
                           "Проверьте открытые позиции.",
                       "The entry was not sent: the account still holds the position the strategy closed (" +
                           std::string(trades.size() > 1 ? "trades " : "trade ") + ids +
                           "), and closing it again failed. The strategy closes it before its next order. Check the "
                           "open trades.");
}

// The broker's answer and the list of open trades contradict each other, and the list wins: taking
// the answer at its word would let the strategy open a position beside a trade the account still
// holds.
std::string GoneButOpenText(int trade) {
  const std::string id = std::to_string(trade);
  return LocalizedText("Брокер ответил, что сделки " + id +
                           " нет, но она среди открытых позиций. Стратегия считает ее открытой: закроет ее перед своим "
                           "следующим ордером и до тех пор не откроет позиции рядом с ней.",
                       "The broker answered that trade " + id +
                           " does not exist, but it is among the open trades. The strategy takes it as open: it closes "
                           "it before its next order and opens no position beside it until then.");
}

// Fits only when the new position has the side and size of the trade left open, because the text
// says the trade itself serves as that position and no order went out.
std::string KeptOpenTradeText(const Gpp_TradeProof& trade) {
  const std::string name = TradeName(trade);
  return LocalizedText("Сделка " + name +
                           ", которую стратегии не удалось закрыть, осталась за ней: новая позиция стратегии — в ту же "
                           "сторону и того же объема. Ордеров не отправлено.",
                       "Trade " + name +
                           ", which the strategy could not close, stays its own: the strategy's new position is of "
                           "its side and size. No order was sent.");
}

// Names no signals or orders, as several may have been folded together and some of them never
// became orders at all.
std::string NettedText() {
  return LocalizedText(
      "Сигналы стратегии, поданные, пока предыдущий ордер ждал ответа, сведены: отправлены только "
      "ордера, которые приводят позицию счета к текущей позиции стратегии.",
      "The strategy's signals given while an earlier order waited for its answer were netted: only "
      "the orders that take the account's position to the strategy's current one were sent.");
}

// The result begins with the trade's number in plain digits, and that must stay so:
// ExitTradeGoneText, FoundGoneText, GoneName and KeptTradesGoneText cut the number off by its
// length to reuse the rest. Trade 812, a buy of 3 lots with no open time, reads "812 (buy of 3
// lots)".
std::string TradeName(const Gpp_TradeProof& trade) {
  std::string name = std::to_string(trade.trade);
  // Instrument 0 marks a proof of which little more than the number is known; side and lots would
  // then be printed as if they were facts.
  if (trade.instrument == 0) return name;
  const std::string lots = std::to_string(trade.lots);
  std::string what = LocalizedText((trade.buy ? "покупка объемом " : "продажа объемом ") + lots,
                                   (trade.buy ? "buy of " : "sell of ") + lots + " lots");
  // The full date is shown, unlike in ClockText, because a trade may have been opened on an
  // earlier day.
  if (trade.openTime != 0)
    what += LocalizedText(", открыта ", ", opened ") + OleDateTime(trade.openTime).Format("%d.%m.%Y %H:%M:%S");
  return name + " (" + what + ")";
}

// `reused` is null when nothing stands under the number any more; otherwise it is the different
// trade found there, and its number must equal that of `held`.
std::string ExitTradeGoneText(const Gpp_TradeProof& held, const Gpp_TradeProof* reused) {
  const std::string name = TradeName(held);
  if (!reused)
    return LocalizedText("Выход не отправлен: сделки " + name + " среди открытых позиций уже нет.",
                         "The exit was not sent: trade " + name + " is no longer among the open trades.");
  const std::string id = std::to_string(held.trade);
  // Drops the shared number so that it is not said twice: for 812 the text "812 (sell of 2 lots)"
  // loses three characters and leaves " (sell of 2 lots)", its leading space included. If only the
  // number is known, what remains is empty and the sentence still reads.
  const std::string other = TradeName(*reused).substr(id.size());
  return LocalizedText("Выход не отправлен: сделки " + name + " среди открытых позиций уже нет; под номером " + id +
                           " теперь другая сделка" + other + ", ее стратегия не трогает.",
                       "The exit was not sent: trade " + name + " is no longer among the open trades; number " + id +
                           " is now another trade's" + other + ", which the strategy leaves alone.");
}

// Follows an order that did go out, where ExitTradeGoneText explains one that did not. It says
// only that the trade is gone and its number taken over, without claiming that this order closed
// it.
std::string FoundGoneText(const NamedOrder& order, const Gpp_TradeProof& held, const Gpp_TradeProof& reused) {
  const std::string name = TradeName(held), id = std::to_string(held.trade);
  const std::string other = TradeName(reused).substr(id.size());
  return LocalizedText(OrderName(order, true) + ": сделки " + name +
                           " среди открытых позиций больше нет; под номером " + id + " теперь другая сделка" + other +
                           ", ее стратегия не трогает.",
                       OrderName(order, true) + ": trade " + name + " is no longer among the open trades; number " +
                           id + " is now another trade's" + other + ", which the strategy leaves alone.");
}

namespace {

// One entry of a list, so it has no capital and no full stop, and a reused number is explained
// within the entry itself.
std::string GoneName(const KeptTradeGone& gone) {
  const std::string name = TradeName(gone.held);
  if (!gone.reused) return name;
  const std::string id = std::to_string(gone.held.trade);
  return name + LocalizedText(" — под номером " + id + " теперь другая сделка" + TradeName(*gone.reused).substr(id.size()),
                              " — number " + id + " is now another trade's" +
                                  TradeName(*gone.reused).substr(id.size()));
}

}  // namespace

std::string KeptTradesGoneText(const std::vector<KeptTradeGone>& trades) {
  const std::string names = NameList(trades, GoneName);
  // Looks through the whole list, not just the ten that are named, so the closing sentence can
  // appear even when the reused number is among those merely counted.
  const bool reused = std::any_of(trades.begin(), trades.end(), [](const KeptTradeGone& g) { return g.reused; });
  const std::string untouched = reused ? LocalizedText(" Сделки под их номерами теперь чужие: стратегия их не трогает.",
                                                       " The trades under their numbers now are others': the "
                                                       "strategy leaves them alone.")
                                       : std::string();
  // A single trade with a reused number gets full sentences of its own. It has to be tested before
  // the plain single case, whose text would otherwise take in GoneName's inserted remark about the
  // number.
  if (trades.size() == 1 && trades[0].reused) {
    const std::string name = TradeName(trades[0].held), id = std::to_string(trades[0].held.trade);
    const std::string other = TradeName(*trades[0].reused).substr(id.size());
    return LocalizedText("Сделки " + name +
                             ", которую стратегия держала до перезапуска терминала, среди открытых позиций нет; под "
                             "номером " + id + " теперь другая сделка" + other +
                             ", ее стратегия не трогает. Выхода из сделки " + id + " стратегия не отправит.",
                         "Trade " + name +
                             ", which the strategy held before the terminal was restarted, is not among the open "
                             "trades; number " + id + " is now another trade's" + other +
                             ", which the strategy leaves alone. The strategy sends no exit from trade " + id + ".");
  }
  // Only a single trade without a reused number gets here, so `names` is its bare TradeName and
  // `untouched` is empty and can be left out.
  if (trades.size() == 1)
    return LocalizedText("Сделки " + names +
                             ", которую стратегия держала до перезапуска терминала, среди открытых позиций нет: "
                             "стратегия ее больше не ведет и выхода из нее не отправит.",
                         "Trade " + names +
                             ", which the strategy held before the terminal was restarted, is not among the open "
                             "trades: the strategy no longer manages it and sends no exit from it.");
  // The plural text, which an empty list would also reach and leave without names: call it with at
  // least one trade.
  return LocalizedText("Сделок, которые стратегия держала до перезапуска терминала, среди открытых позиций нет: " +
                           names + ". Стратегия их больше не ведет и выходов из них не отправит.",
                       "Trades the strategy held before the terminal was restarted are not among the open trades: " +
                           names + ". The strategy no longer manages them and sends no exit from them.") +
         untouched;
}

// Only the grammar depends on the count; the list follows NameList's limit, so 12 trades show ten
// and " and 2 more".
std::string KeptTradesHeldElsewhereText(const std::vector<Gpp_TradeProof>& trades) {
  const std::string names = NameList(trades, TradeName);
  if (trades.size() == 1)
    return LocalizedText("Сделку " + names + " уже ведет другая стратегия терминала: эта стратегия ее не берет.",
                         "Trade " + names + " is already managed by another strategy of the terminal: this strategy "
                         "does not take it.");
  return LocalizedText("Сделки " + names + " уже ведет другая стратегия терминала: эта стратегия их не берет.",
                       "Trades " + names + " are already managed by another strategy of the terminal: this "
                       "strategy does not take them.");
}

// Gathers orders kept over a restart into one notice, each paired with the number of the trade it
// turned out to have opened, as in "the order to buy 3 lots — trade 812".
std::string KeptOrdersFilledText(const std::vector<std::pair<NamedOrder, int>>& orders) {
  const std::string names = NameList(orders, [](const std::pair<NamedOrder, int>& o) {
    return OrderName(o.first) + LocalizedText(" — сделка ", " — trade ") + std::to_string(o.second);
  });
  return LocalizedText("Исполнены ордера, ответа на которые стратегия ждала до перезапуска терминала: " + names + ".",
                       "Orders whose answer the strategy awaited before the terminal was restarted were filled: " +
                           names + ".");
}

std::string KeptClosesSettledText(const std::vector<NamedOrder>& orders) {
  // The lambda is needed because NameList calls `name` with one argument: OrderName's default for
  // `capital` is lost when the function itself is passed on.
  const std::string names = NameList(orders, [](const NamedOrder& o) { return OrderName(o); });
  return LocalizedText("Исполнены ордера на закрытие, ответа на которые стратегия ждала до перезапуска терминала: " +
                           names + ".",
                       "Closing orders whose answer the strategy awaited before the terminal was restarted were "
                       "filled: " + names + ".");
}

// One deadline stands for the whole list, so `until` must hold for each order named; with
// differing watch ends the latest is the one that keeps the promise to send nothing before.
std::string KeptOrdersAwaitedText(const std::vector<NamedOrder>& orders, std::time_t until) {
  const std::string names = NameList(orders, [](const NamedOrder& o) { return OrderName(o); });
  return LocalizedText("Исход ордеров, ответа на которые стратегия ждала до перезапуска терминала, пока не известен: " +
                           names + ". Стратегия следит за ними до " + ClockText(until) +
                           "; до тех пор она не отправит ордеров, которые от них зависят, и не откроет позиции рядом "
                           "с ними. Проверьте открытые позиции.",
                       "The outcome of orders whose answer the strategy awaited before the terminal was restarted "
                       "is not known yet: " + names + ". The strategy watches them until " + ClockText(until) +
                           " and sends no order that depends on them nor opens a position beside them before. Check "
                           "the open trades.");
}

std::string KeptOrdersGivenUpText(const std::vector<NamedOrder>& orders) {
  const std::string names = NameList(orders, [](const NamedOrder& o) { return OrderName(o); });
  // An order is either an entry or a close, so a list that is not empty sets at least one of the
  // two flags, and a mixed list sets both. Each flag adds the consequence that belongs to its
  // kind.
  const bool entries = std::any_of(orders.begin(), orders.end(), [](const NamedOrder& o) { return !o.closing; });
  const bool closes = std::any_of(orders.begin(), orders.end(), [](const NamedOrder& o) { return o.closing; });
  // Both languages grow step by step in parallel and carry no final stop until the return, so a
  // clause added to one must be added to the other at the same point.
  std::string ru = "Исход ордеров, ответа на которые стратегия ждала до перезапуска терминала, не известен и после "
                   "слежения за ними: " + names + ". Стратегия больше не ждет их";
  std::string en = "The outcome of orders whose answer the strategy awaited before the terminal was restarted is "
                   "still not known after they were watched: " + names + ". The strategy no longer waits for them";
  if (entries) {
    ru += ": если сделка такого ордера на открытие появится, стратегия ее не ведет";
    en += ": should an opening order's trade appear, the strategy does not manage it";
  }
  if (closes) {
    // The first clause after the main sentence takes a colon and a second one a semicolon: closes
    // alone give ": a trade that could not be closed...", while after the entries' clause the same
    // words follow "; ".
    ru += entries ? "; сделку, которую не удалось закрыть, стратегия считает открытой"
                  : ": сделку, которую не удалось закрыть, стратегия считает открытой";
    en += entries ? "; a trade that could not be closed it takes as open" : ": a trade that could not be closed it takes as open";
  }
  return LocalizedText(ru + ". Проверьте открытые позиции.", en + ". Check the open trades.");
}

}  // namespace trading
