#include "trading/core/strategy_order_texts.h"

#include "foundation/localized_text.h"
#include "foundation/ole_date_time.h"

namespace trading {

namespace {

std::string ClockText(std::time_t at) {
  std::tm local{};
  localtime_r(&at, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

std::string JoinIds(const std::vector<int>& trades) {
  std::string ids;
  for (const int id : trades) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
  return ids;
}

std::string HeldExitText(bool sent) {
  return sent ? LocalizedText(" Задержанный выход из нее отправлен.", " The exit held back from it was sent.") : "";
}

}  // namespace

std::string OrderName(const NamedOrder& order, bool capital) {
  // An order held back never went: it has no time of its own.
  const std::string at =
      order.sentAt != 0 ? LocalizedText(", отправленный в ", " sent at ") + ClockText(order.sentAt) : std::string();
  const std::string what = LocalizedText(capital ? "Ордер" : "ордер", capital ? "The order" : "the order");
  if (order.closing)
    return what + LocalizedText(" на закрытие сделки ", " to close trade ") + std::to_string(order.tradeToClose) + at;
  const std::string lots = std::to_string(order.lots);
  const std::string tag = order.tag != 0
                              ? LocalizedText(" (номер группы ", " (group number ") + std::to_string(order.tag) + ")"
                              : std::string();
  return what +
         LocalizedText((order.buy ? " на покупку объемом " : " на продажу объемом ") + lots,
                       (order.buy ? " to buy " : " to sell ") + lots + " lots") +
         at + tag;
}

std::string NotSentText(bool confirmation) {
  return confirmation ? LocalizedText(
                            "Подтверждение новой цены не отправлено: нет соединения с сервером. Сделка "
                            "не заключена.",
                            "The confirmation of the new price was not sent: no connection to the "
                            "server. No deal was made.")
                      : LocalizedText("Ордер не отправлен: нет соединения с сервером.",
                                      "The order was not sent: no connection to the server.");
}

std::string UnknownText(const NamedOrder& order) {
  const std::string name = OrderName(order);
  return LocalizedText("Нет ответа от брокера на " + name +
                           ". Проверьте открытые позиции: ордер мог быть исполнен. Пока это не известно, стратегия не "
                           "отправит ордеров, которые от него зависят.",
                       "No answer from the broker to " + name +
                           ". Check the open trades: the order may have been filled. Until that is known the strategy "
                           "sends no order that depends on it.");
}

// Never taken for the order's on a likeness alone: what depends on it waits.
std::string CandidatesText(const NamedOrder& order, const std::vector<int>& trades) {
  const std::string name = OrderName(order), ids = JoinIds(trades);
  return LocalizedText("Ответ брокера на " + name +
                           " потерян. Среди открытых позиций есть сделки того же инструмента, направления и объема, "
                           "которые не доказано открыты этим ордером: " +
                           ids +
                           ". Стратегия не считает их своими и не отправит ордеров, которые зависят от этого ордера. "
                           "Проверьте открытые позиции.",
                       "The broker's answer to " + name +
                           " was lost. The open trades hold trades of the same instrument, side and lots that are not "
                           "shown to have been opened by this order: " +
                           ids +
                           ". The strategy does not take them as its own and sends no order that depends on this "
                           "one. Check the open trades.");
}

std::string FoundFilledText(const NamedOrder& order, int trade, bool heldExitSent) {
  const std::string id = std::to_string(trade);
  return LocalizedText(OrderName(order, true) + ", исполнен: его сделка " + id + ".",
                       OrderName(order, true) + " was filled: its trade is " + id + ".") +
         HeldExitText(heldExitSent);
}

std::string FoundClosedText(const NamedOrder& order) {
  const std::string id = std::to_string(order.tradeToClose);
  return LocalizedText(OrderName(order, true) + ", исполнен: сделки " + id + " среди открытых позиций больше нет.",
                       OrderName(order, true) + " was filled: trade " + id + " is no longer among the open trades.");
}

std::string FoundRefusedText(const NamedOrder& order, const std::string& why) {
  return LocalizedText(OrderName(order, true) + ", не исполнен: " + why + ".",
                       OrderName(order, true) + " was not filled: " + why + ".");
}

std::string NotFilledAtTimeOutText(const NamedOrder& order) {
  return LocalizedText(OrderName(order, true) +
                           ", не исполнен: время ожидания ответа брокера истекло, а сделки с его номером группы среди "
                           "открытых позиций нет. Если такая сделка появится, стратегия возьмет ее.",
                       OrderName(order, true) +
                           " was not filled: the wait for the broker's answer ran out, and no open trade carries its "
                           "group number. Should one appear, the strategy takes it.");
}

std::string CloseStillOpenText(const NamedOrder& order) {
  const std::string id = std::to_string(order.tradeToClose);
  return LocalizedText(OrderName(order, true) + ", не исполнен: время ожидания ответа брокера истекло, а сделка " + id +
                           " открыта. Стратегия закроет ее перед своим следующим ордером.",
                       OrderName(order, true) +
                           " was not filled: the wait for the broker's answer ran out, and trade " + id +
                           " is open. The strategy closes it before its next order.");
}

std::string FoundLateText(const NamedOrder& order, int trade, bool heldExitSent) {
  const std::string id = std::to_string(trade);
  return LocalizedText(OrderName(order, true) + ", сочтенный неисполненным, все же исполнен: его сделка " + id + "." +
                           (heldExitSent ? "" : " Стратегия ведет ее."),
                       OrderName(order, true) + ", taken as not filled, was filled after all: its trade is " + id +
                           "." + (heldExitSent ? "" : " The strategy manages it.")) +
         HeldExitText(heldExitSent);
}

std::string TradeUnknownText() {
  return LocalizedText(
      "Ордер исполнен, но его сделку узнать не удалось. Проверьте открытые позиции: пока она не "
      "известна, выход из нее стратегия не отправит.",
      "The order was filled, but its trade could not be found out. Check the open trades: until "
      "it is known the strategy sends no exit from it.");
}

std::string HeldBackText(const NamedOrder* inDoubt) {
  const std::string name = inDoubt ? OrderName(*inDoubt) : LocalizedText("ордер стратегии", "the strategy's order");
  return LocalizedText(
      "Ордер не отправлен: неизвестно, исполнен ли " + name + ", от которого он зависит. Проверьте открытые позиции.",
      "The order was not sent: whether " + name +
          ", which it depends on, was filled is not known. Check the open trades.");
}

std::string HeldBehindNotFilledText(const NamedOrder& entry) {
  const std::string name = OrderName(entry);
  return LocalizedText(
      "Выход не отправлен: " + name + " сочтен неисполненным. Если его сделка появится, стратегия закроет ее.",
      "The exit was not sent: " + name + " was taken as not filled. Should its trade appear, the strategy closes it.");
}

std::string ExitTradeUnknownText() {
  return LocalizedText("Выход не отправлен: сделка, открытая ордером входа, неизвестна. Проверьте открытые позиции.",
                       "The exit was not sent: the trade the entry's order opened is not known. Check the open "
                       "trades.");
}

std::string LeftOpenText(const std::vector<int>& trades) {
  const std::string ids = JoinIds(trades);
  return LocalizedText("Вход не отправлен: счет еще держит позицию, которую стратегия закрыла (" +
                           std::string(trades.size() > 1 ? "сделки " : "сделка ") + ids +
                           "). Стратегия закроет ее перед своим следующим ордером. Проверьте открытые позиции.",
                       "The entry was not sent: the account still holds the position the strategy closed (" +
                           std::string(trades.size() > 1 ? "trades " : "trade ") + ids +
                           "). The strategy closes it before its next order. Check the open trades.");
}

std::string GoneButOpenText(int trade) {
  const std::string id = std::to_string(trade);
  return LocalizedText("Брокер ответил, что сделки " + id +
                           " нет, но она среди открытых позиций. Стратегия считает ее открытой: закроет ее перед своим "
                           "следующим ордером и до тех пор не откроет позиции рядом с ней.",
                       "The broker answered that trade " + id +
                           " does not exist, but it is among the open trades. The strategy takes it as open: it closes "
                           "it before its next order and opens no position beside it until then.");
}

std::string NettedText() {
  return LocalizedText(
      "Сигналы стратегии, поданные, пока предыдущий ордер ждал ответа, сведены: отправлены только "
      "ордера, которые приводят позицию счета к текущей позиции стратегии.",
      "The strategy's signals given while an earlier order waited for its answer were netted: only "
      "the orders that take the account's position to the strategy's current one were sent.");
}

std::string TradeName(const Gpp_TradeProof& trade) {
  std::string name = std::to_string(trade.trade);
  if (trade.instrument == 0) return name;
  const std::string lots = std::to_string(trade.lots);
  std::string what = LocalizedText((trade.buy ? "покупка объемом " : "продажа объемом ") + lots,
                                   (trade.buy ? "buy of " : "sell of ") + lots + " lots");
  if (trade.openTime != 0)
    what += LocalizedText(", открыта ", ", opened ") + OleDateTime(trade.openTime).Format("%d.%m.%Y %H:%M:%S");
  return name + " (" + what + ")";
}

std::string ExitTradeGoneText(const Gpp_TradeProof& held, const Gpp_TradeProof* reused) {
  const std::string name = TradeName(held);
  if (!reused)
    return LocalizedText("Выход не отправлен: сделки " + name + " среди открытых позиций уже нет.",
                         "The exit was not sent: trade " + name + " is no longer among the open trades.");
  const std::string id = std::to_string(held.trade);
  const std::string other = TradeName(*reused).substr(id.size());
  return LocalizedText("Выход не отправлен: сделки " + name + " среди открытых позиций уже нет; под номером " + id +
                           " теперь другая сделка" + other + ", ее стратегия не трогает.",
                       "The exit was not sent: trade " + name + " is no longer among the open trades; number " + id +
                           " is now another trade's" + other + ", which the strategy leaves alone.");
}

std::string FoundGoneText(const NamedOrder& order, const Gpp_TradeProof& held, const Gpp_TradeProof& reused) {
  const std::string name = TradeName(held), id = std::to_string(held.trade);
  const std::string other = TradeName(reused).substr(id.size());
  return LocalizedText(OrderName(order, true) + ": сделки " + name +
                           " среди открытых позиций больше нет; под номером " + id + " теперь другая сделка" + other +
                           ", ее стратегия не трогает.",
                       OrderName(order, true) + ": trade " + name + " is no longer among the open trades; number " +
                           id + " is now another trade's" + other + ", which the strategy leaves alone.");
}

std::string KeptTradesGoneText(const std::vector<Gpp_TradeProof>& trades) {
  std::string names;
  for (const Gpp_TradeProof& t : trades) names += (names.empty() ? "" : ", ") + TradeName(t);
  if (trades.size() == 1)
    return LocalizedText("Сделки " + names +
                             ", которую стратегия держала до перезапуска терминала, среди открытых позиций нет: "
                             "стратегия ее больше не ведет и выхода из нее не отправит.",
                         "Trade " + names +
                             ", which the strategy held before the terminal was restarted, is not among the open "
                             "trades: the strategy no longer manages it and sends no exit from it.");
  return LocalizedText("Сделок, которые стратегия держала до перезапуска терминала, среди открытых позиций нет: " +
                           names + ". Стратегия их больше не ведет и выходов из них не отправит.",
                       "Trades the strategy held before the terminal was restarted are not among the open trades: " +
                           names + ". The strategy no longer manages them and sends no exit from them.");
}

std::string KeptTradeHeldElsewhereText(const Gpp_TradeProof& trade) {
  const std::string name = TradeName(trade);
  return LocalizedText("Сделку " + name + " уже ведет другая стратегия терминала: эта стратегия ее не берет.",
                       "Trade " + name + " is already managed by another strategy of the terminal: this strategy "
                       "does not take it.");
}

std::string KeptOrderFilledText(const NamedOrder& order, int trade) {
  const std::string id = std::to_string(trade);
  return LocalizedText(OrderName(order, true) + ", ответа на который стратегия ждала до перезапуска терминала, "
                           "исполнен: его сделка " + id + ". Стратегия ведет ее.",
                       OrderName(order, true) + ", whose answer the strategy awaited before the terminal was "
                       "restarted, was filled: its trade is " + id + ". The strategy manages it.");
}

std::string KeptOrderMissingText(const NamedOrder& order) {
  return LocalizedText(OrderName(order, true) + ", ответа на который стратегия ждала до перезапуска терминала, "
                           "среди открытых позиций не найден. Если его сделка появится, стратегия возьмет ее.",
                       OrderName(order, true) + ", whose answer the strategy awaited before the terminal was "
                       "restarted, is not among the open trades. Should its trade appear, the strategy takes it.");
}

}  // namespace trading
