// What a trading strategy holds in the account outlives its position book
// and the terminal: a full run's new book takes over the trades the last one
// held, the chart saves them (the "Held" element of the strategy), and a
// strategy read from a saved chart hands them to order entry at its first
// run to be bound again. A live run closes the trades its position no
// longer holds (a recalculation that came to another position), as a
// catch-up closes those of entries closed while no orders went. What it
// holds changes with its runs and with order entry's answers; the chart
// window hears of each change and writes the screen again when "Held" would
// change, so that a terminal killed keeps what a normal close keeps.
//
// "Held" holds one "Trade" per trade: "number", "instrument", "side" ("buy"
// or "sell"), "lots", "opened" ("YYYY-MM-DD HH:MM:SS", when known) and
// "quantity" (strategy lots); an opening order whose answer was still
// awaited has "group" (the group number it went with) in place of "number"
// and no "opened". A chart without it holds nothing; older readers pass it
// over.
#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

#include "data/record_fields.h"
#include "foundation/localized_text.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/text/text.h"
#include "platform/ui/program_messages.h"
#include "strategy/trading_strategy.h"

using platform::text::FormatC;

namespace {

constexpr const char* kHeld = "Held";
constexpr const char* kTrade = "Trade";

// A whole number from 1 up to the int32 range, or none.
std::optional<int> Positive(const XML_Parser::Tag& trade, const char* name) {
  const XML_Parser::Tag* child = trade.FindChild(name);
  const char* text = child ? child->GetText() : nullptr;
  const std::optional<long long> n = text ? platform::text::ParseInt(text) : std::nullopt;
  if (!n || *n < 1 || *n > 2147483647LL) return std::nullopt;
  return static_cast<int>(*n);
}

// "YYYY-MM-DD HH:MM:SS": the open time to the second, as servers keep it
// (a fraction is dropped).
std::string OpenTimeText(double openTime) {
  const double second = std::floor(openTime * 86400.0 + 0.0005);
  return OleDateTime(second / 86400.0).Format("%Y-%m-%d %H:%M:%S");
}

std::optional<double> ReadOpenTime(std::string_view text) {
  OleDateTime time;
  if (!QueryResponse::detail::ParseDumpDate(text, time)) return std::nullopt;
  return time.GetDays();
}

// One "Trade" element; why it does not read whole otherwise.
std::optional<StrategyKeptTrade> ReadTrade(const XML_Parser::Tag& element, std::string& why) {
  StrategyKeptTrade kept;
  const std::optional<int> number = Positive(element, "number"), instrument = Positive(element, "instrument"),
                           lots = Positive(element, "lots"), quantity = Positive(element, "quantity"),
                           group = Positive(element, "group");
  const XML_Parser::Tag* sideTag = element.FindChild("side");
  const std::string side = sideTag && sideTag->GetText() ? sideTag->GetText() : "";
  // An order awaited when the chart was saved has a group number, no trade.
  const bool awaited = !element.FindChild("number") && group;
  if (!number && !awaited) why = LocalizedText("нет номера сделки", "no trade number");
  else if (!instrument) why = LocalizedText("нет инструмента", "no instrument");
  else if (side != "buy" && side != "sell") why = LocalizedText("нет стороны", "no side");
  else if (!lots) why = LocalizedText("нет объема", "no lots");
  else if (!quantity) why = LocalizedText("нет количества", "no quantity");
  if (!why.empty()) {
    if (number) why = FormatC(LocalizedText("сделка %d: ", "trade %d: ").c_str(), *number) + why;
    return std::nullopt;
  }
  kept.proof.trade = number.value_or(0);
  kept.proof.group = awaited ? *group : 0;
  kept.proof.instrument = *instrument;
  kept.proof.buy = side == "buy";
  kept.proof.lots = *lots;
  kept.quantity = *quantity;
  if (const XML_Parser::Tag* opened = element.FindChild("opened")) {
    const std::optional<double> time = ReadOpenTime(opened->GetText() ? opened->GetText() : "");
    if (!time) {
      why = FormatC(LocalizedText("сделка %d: неверное время открытия", "trade %d: a wrong open time").c_str(),
                    *number);
      return std::nullopt;
    }
    kept.proof.openTime = *time;
  }
  return kept;
}

std::string DamageText(const std::string& why) {
  return FormatC(LocalizedText("Запись о сделке, которую стратегия держала до перезапуска терминала, повреждена и не "
                               "прочитана (%s). Такую сделку стратегия не ведет: проверьте открытые позиции.",
                               "A record of a trade the strategy held before the terminal was restarted is damaged "
                               "and was not read (%s). The strategy does not manage such a trade: check the open "
                               "trades.")
                     .c_str(),
                 why.c_str());
}

std::string TradeNumbers(const std::vector<int>& trades) {
  std::string names;
  for (const int id : trades) names += (names.empty() ? "" : ", ") + std::to_string(id);
  return names;
}

}  // namespace

void TradingStrategy::readHeld(const XML_Parser::Tag& element) {
  m_kept.clear();
  m_keptDamage.clear();
  if (const XML_Parser::Tag* held = element.FindChild(kHeld))
    for (int i = 0; i < held->GetChildCount(); ++i) {
      const XML_Parser::Tag* trade = held->GetChild(i);
      if (!trade || std::string(trade->GetName()) != kTrade) continue;
      std::string why;
      if (auto kept = ReadTrade(*trade, why)) m_kept.push_back(*kept);
      else m_keptDamage.push_back(why);
    }
  noteHeld();
  const std::vector<StrategyKeptTrade> read = heldNow();
  std::lock_guard<std::mutex> guard(m_heldLock);
  m_heldSaved = read;
}

std::vector<StrategyKeptTrade> TradingStrategy::KeptTrades() const {
  std::lock_guard<std::mutex> guard(m_heldLock);
  return m_keptNoted;
}

std::vector<StrategyKeptTrade> TradingStrategy::heldNow() const {
  std::vector<StrategyKeptTrade> trades;
  std::vector<PositionBook::Held> held;
  std::vector<SentEntry> sent;
  {
    std::lock_guard<std::mutex> guard(m_heldLock);
    trades = m_keptNoted;
    held = m_heldNoted;
    sent = m_sentEntries;
  }
  auto& sink = const_cast<OwnerSink&>(m_ownerSink);
  // One element per trade, however many entries share it.
  std::map<int, StrategyKeptTrade> bound;
  std::vector<int> order;
  for (const PositionBook::Held& h : held) {
    const std::optional<Gpp_TradeProof> proof = sink.HeldTradeOf(h.holding.orderId);
    if (!proof || proof->instrument == 0 || (proof->trade == 0 && proof->group == 0)) continue;
    auto [it, added] = bound.try_emplace(h.holding.orderId, StrategyKeptTrade{*proof, 0});
    it->second.quantity += h.holding.quantity;
    if (added) order.push_back(h.holding.orderId);
  }
  // An order still awaited may open all it asked for, whatever the book
  // made of it since: no exit of it can have gone before its answer.
  for (const SentEntry& entry : sent) {
    const std::optional<Gpp_TradeProof> proof = sink.HeldTradeOf(entry.orderId);
    if (!proof || proof->instrument == 0 || proof->trade != 0 || proof->group == 0) continue;
    auto [it, added] = bound.try_emplace(entry.orderId, StrategyKeptTrade{*proof, 0});
    it->second.quantity = entry.quantity;
    if (added) order.push_back(entry.orderId);
  }
  for (const int id : order) trades.push_back(bound[id]);
  return trades;
}

namespace {

bool SameHeld(const std::vector<StrategyKeptTrade>& a, const std::vector<StrategyKeptTrade>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const StrategyKeptTrade& x, const StrategyKeptTrade& y) {
    return x.quantity == y.quantity && x.proof.trade == y.proof.trade && x.proof.group == y.proof.group &&
           x.proof.instrument == y.proof.instrument && x.proof.buy == y.proof.buy && x.proof.lots == y.proof.lots &&
           OpenTimeText(x.proof.openTime) == OpenTimeText(y.proof.openTime);
  });
}

}  // namespace

bool TradingStrategy::HeldChangedSinceSaved() const {
  const std::vector<StrategyKeptTrade> now = heldNow();
  std::lock_guard<std::mutex> guard(m_heldLock);
  return !SameHeld(now, m_heldSaved);
}

void TradingStrategy::writeHeld(XML_Parser::Writer& writer) const {
  const std::vector<StrategyKeptTrade> trades = heldNow();
  {
    std::lock_guard<std::mutex> guard(m_heldLock);
    m_heldSaved = trades;
  }
  if (trades.empty()) return;
  writer.OpenElement(kHeld);
  for (const StrategyKeptTrade& t : trades) {
    writer.OpenElement(kTrade);
    if (t.proof.trade != 0) writer.WriteIntElement("number", t.proof.trade);
    else writer.WriteIntElement("group", t.proof.group);
    writer.WriteIntElement("instrument", t.proof.instrument);
    writer.WriteTextElement("side", t.proof.buy ? "buy" : "sell");
    writer.WriteIntElement("lots", t.proof.lots);
    if (t.proof.openTime != 0)
      writer.WriteTextElement("opened", OpenTimeText(t.proof.openTime));
    writer.WriteIntElement("quantity", t.quantity);
    writer.CloseElement(kTrade);
  }
  writer.CloseElement(kHeld);
}

void TradingStrategy::carryHoldings() {
  if (!m_book) return;
  const std::vector<PositionBook::Held> held = m_book->LiveHoldings();
  m_carried.insert(m_carried.end(), held.begin(), held.end());
}

StrategyOrderRequest TradingStrategy::ordersRequest() const {
  StrategyOrderRequest who;
  who.strategy = m_name;
  who.instrument = m_book ? m_book->Instrument() : 0;
  return who;
}

void TradingStrategy::handOverHoldings() {
  if (!m_book) return;
  const StrategyOrderRequest who = ordersRequest();
  for (const std::string& why : m_keptDamage) {
    const std::string text = DamageText(why);
    m_ownerSink.TellAfterOrders(who, {}, [text](int, int) { return text; }, {});
  }
  m_keptDamage.clear();
  // The trades kept with the chart, once order entry is there to bind them.
  if (!m_kept.empty() && m_sink) {
    std::vector<Gpp_TradeProof> proofs;
    for (const StrategyKeptTrade& k : m_kept) proofs.push_back(k.proof);
    // None when order entry cannot take them here: they stay kept. A 0 for
    // one it would not take (told there).
    const std::vector<int> ids = m_ownerSink.AdoptHeldTrades(who, proofs);
    for (std::size_t i = 0; i < ids.size() && i < m_kept.size(); ++i)
      if (ids[i] != 0) m_carried.push_back({m_kept[i].proof.buy, {ids[i], m_kept[i].quantity}});
    if (!ids.empty()) m_kept.clear();
  }
  m_book->TakeHoldings(m_carried);
  m_carried.clear();
}

void TradingStrategy::closeSpare() {
  if (!m_book || !m_book->HasSpare() || m_props.mode < 1 || Optimising() || !m_sink) return;
  std::vector<int> trades;
  for (const PositionBook::Held& h : m_book->Spare())
    if (const auto proof = m_ownerSink.HeldTradeOf(h.holding.orderId)) trades.push_back(proof->trade);
  const std::vector<int> orders = m_book->CloseSpare(Automatic());
  const std::string format =
      LocalizedText("После пересчета позиция стратегии не включает сделки, открытые ее ордерами раньше%s; чтобы их "
                    "закрыть, отправлено ордеров: %d.",
                    "After the recalculation the strategy's position no longer holds trades its orders opened "
                    "before%s; orders sent to close them: %d.");
  const std::string waiting = LocalizedText(
      " Еще ордеров: %d — они ждут исхода предыдущего ордера стратегии; когда он станет известен, об их отправке "
      "будет сообщено.",
      " %d more orders wait for the outcome of the strategy's earlier order; whether they went is told once it is "
      "known.");
  const std::string rest = LocalizedText(
      "Из ордеров на закрытие сделок, которые позиция стратегии после пересчета не включает, отправлено: %d из %d.",
      "Of the orders to close the trades the strategy's position no longer holds after the recalculation, %d of %d "
      "were sent.");
  const std::string names = trades.empty() ? std::string() : " (" + TradeNumbers(trades) + ")";
  m_ownerSink.TellAfterOrders(
      ordersRequest(), orders,
      [format, waiting, names](int went, int held) {
        return FormatC(format.c_str(), names.c_str(), went) +
               (held > 0 ? FormatC(waiting.c_str(), held) : std::string());
      },
      [rest](int went, int of) { return FormatC(rest.c_str(), went, of); });
}

void TradingStrategy::noteHeld() {
  std::vector<PositionBook::Held> held = m_book ? m_book->LiveHoldings() : std::vector<PositionBook::Held>{};
  held.insert(held.end(), m_carried.begin(), m_carried.end());
  const auto same = [](const std::vector<PositionBook::Held>& a, const std::vector<PositionBook::Held>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
      return x.isLong == y.isLong && x.holding.orderId == y.holding.orderId && x.holding.quantity == y.holding.quantity;
    });
  };
  bool changed = false;
  {
    std::lock_guard<std::mutex> guard(m_heldLock);
    changed = !same(held, m_heldNoted) || m_kept.size() != m_keptNoted.size();
    m_heldNoted = std::move(held);
    m_keptNoted = m_kept;
  }
  if (changed) tellHeldChanged();
}

void TradingStrategy::tellHeldChanged() const { postToChart(platform::ui::msg::kStrategyHeldChanged, 0, 0); }
