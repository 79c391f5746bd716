// What a trading strategy holds in the account outlives its position book
// and the terminal: a full run's new book takes over the trades the last one
// held, the chart saves them with what order entry has in flight for the
// strategy (the "Held" element of the strategy), and a strategy read from a
// saved chart hands them to order entry at its first run to be bound and
// watched again. A live run closes the trades its position no longer holds
// (a recalculation that came to another position), as a catch-up closes
// those of entries closed while no orders went. What it holds changes with
// its runs and with order entry's answers; the chart window hears of each
// change and writes the screen again when "Held" would change, so that a
// terminal killed keeps what a normal close keeps.
//
// "Held" holds "account" (the account it was written for) and one "Trade"
// per trade: "number", "instrument", "side" ("buy" or "sell"), "lots",
// "opened" ("YYYY-MM-DD HH:MM:SS") and "quantity" (strategy lots the
// strategy holds of it), with "closing" (the strategy lots a close sent
// and not yet proven takes from it, "quantity" then 0 or more) and "sent"
// (when that close went, "YYYY-MM-DD HH:MM:SS" UTC) while one is in
// flight; an opening order whose answer was still awaited has "group" (the
// group number it went with) in place of "number" and "opened", and
// "sent". Records kept for another account are written back in a "Held" of
// their own. A chart without it holds nothing; older readers pass it over.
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
constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as an OLE date

// A whole number from `least` up to the int32 range, or none.
std::optional<int> Whole(const XML_Parser::Tag& trade, const char* name, long long least = 1) {
  const XML_Parser::Tag* child = trade.FindChild(name);
  const char* text = child ? child->GetText() : nullptr;
  const std::optional<long long> n = text ? platform::text::ParseInt(text) : std::nullopt;
  if (!n || *n < least || *n > 2147483647LL) return std::nullopt;
  return static_cast<int>(*n);
}

// "YYYY-MM-DD HH:MM:SS": the open time to the second, as servers keep it
// (a fraction is dropped).
std::string OpenTimeText(double openTime) {
  const double second = std::floor(openTime * 86400.0 + 0.0005);
  return OleDateTime(second / 86400.0).Format("%Y-%m-%d %H:%M:%S");
}

std::optional<double> ReadTime(std::string_view text) {
  OleDateTime time;
  if (!QueryResponse::detail::ParseDumpDate(text, time)) return std::nullopt;
  return time.GetDays();
}

std::string SentText(std::time_t sent) { return OpenTimeText(static_cast<double>(sent) / 86400.0 + kUnixEpochDays); }

// What a record is named by when it does not read whole: its trade, else
// its group number.
std::string RecordName(std::optional<int> number, std::optional<int> group) {
  if (number) return FormatC(LocalizedText("сделка %d: ", "trade %d: ").c_str(), *number);
  if (group) return FormatC(LocalizedText("ордер с номером группы %d: ", "the order of group number %d: ").c_str(), *group);
  return {};
}

// One "Trade" element; why it does not read whole otherwise.
std::optional<StrategyKeptTrade> ReadTrade(const XML_Parser::Tag& element, std::string& why) {
  StrategyKeptTrade kept;
  const std::optional<int> number = Whole(element, "number"), instrument = Whole(element, "instrument"),
                           lots = Whole(element, "lots"), quantity = Whole(element, "quantity", 0),
                           closing = Whole(element, "closing"), group = Whole(element, "group");
  const XML_Parser::Tag* sideTag = element.FindChild("side");
  const std::string side = sideTag && sideTag->GetText() ? sideTag->GetText() : "";
  const XML_Parser::Tag* opened = element.FindChild("opened");
  const XML_Parser::Tag* sent = element.FindChild("sent");
  // An order awaited when the chart was saved has a group number, no trade.
  const bool awaited = !element.FindChild("number") && group;
  const std::optional<double> openTime =
      opened ? ReadTime(opened->GetText() ? opened->GetText() : "") : std::optional<double>();
  const std::optional<double> sentTime = sent ? ReadTime(sent->GetText() ? sent->GetText() : "") : std::optional<double>();
  if (!number && !awaited) why = LocalizedText("нет номера сделки", "no trade number");
  else if (!instrument) why = LocalizedText("нет инструмента", "no instrument");
  else if (side != "buy" && side != "sell") why = LocalizedText("нет стороны", "no side");
  else if (!lots) why = LocalizedText("нет объема", "no lots");
  else if (!quantity || (*quantity == 0 && (awaited || !closing))) why = LocalizedText("нет количества", "no quantity");
  else if (opened && !openTime) why = LocalizedText("неверное время открытия", "a wrong open time");
  // A trade is known by its open time with its number: without it the
  // number could be any trade's, and nothing is bound by it.
  else if (!awaited && !opened) why = LocalizedText("нет времени открытия", "no open time");
  else if (sent && !sentTime) why = LocalizedText("неверное время отправки ордера", "a wrong time the order went");
  if (!why.empty()) {
    why = RecordName(number, awaited ? group : std::nullopt) + why;
    return std::nullopt;
  }
  kept.proof.trade = number.value_or(0);
  kept.proof.group = awaited ? *group : 0;
  kept.proof.instrument = *instrument;
  kept.proof.buy = side == "buy";
  kept.proof.lots = *lots;
  kept.proof.openTime = awaited ? 0 : *openTime;
  kept.quantity = *quantity;
  kept.closing = awaited ? 0 : closing.value_or(0);
  if (sentTime) kept.sent = static_cast<std::time_t>(std::llround((*sentTime - kUnixEpochDays) * 86400.0));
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

std::string TooManyText(std::size_t beyond) {
  return FormatC(LocalizedText("Записей о сделках, которые стратегия держала до перезапуска терминала, больше %zu: "
                               "прочитаны первые %zu, остальные (%zu) стратегия не ведет. Проверьте открытые позиции.",
                               "There are more than %zu records of trades the strategy held before the terminal was "
                               "restarted: the first %zu were read, the strategy does not manage the other %zu. Check "
                               "the open trades.")
                     .c_str(),
                 TradingStrategy::kHeldMax, TradingStrategy::kHeldMax, beyond);
}

std::string ForeignText(std::int32_t written, std::int32_t account, std::size_t count) {
  if (written == 0)
    return FormatC(LocalizedText("В записях о сделках, которые стратегия держала до перезапуска терминала (%zu), не "
                                 "указан счет, для которого они сделаны: стратегия их не берет. Проверьте открытые "
                                 "позиции.",
                                 "The records of trades the strategy held before the terminal was restarted (%zu) do "
                                 "not name the account they were written for: the strategy does not take them. Check "
                                 "the open trades.")
                       .c_str(),
                   count);
  return FormatC(LocalizedText("Записи о сделках, которые стратегия держала до перезапуска терминала (%zu), сделаны "
                               "для счета %d, а терминал вошел в счет %d: стратегия их не берет и сохраняет для того "
                               "счета.",
                               "The records of trades the strategy held before the terminal was restarted (%zu) were "
                               "written for account %d, and the terminal is logged on to account %d: the strategy "
                               "does not take them and keeps them for that account.")
                     .c_str(),
                 count, written, account);
}

std::string SpareName(const Gpp_HeldOrder& held) {
  if (held.proof.trade != 0) return std::to_string(held.proof.trade);
  return FormatC(LocalizedText("ордер с номером группы %d", "the order of group number %d").c_str(), held.proof.group);
}

bool SameRecords(const std::vector<StrategyKeptTrade>& a, const std::vector<StrategyKeptTrade>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const StrategyKeptTrade& x, const StrategyKeptTrade& y) {
    return x.quantity == y.quantity && x.closing == y.closing && x.sent == y.sent && x.proof.trade == y.proof.trade &&
           x.proof.group == y.proof.group && x.proof.instrument == y.proof.instrument && x.proof.buy == y.proof.buy &&
           x.proof.lots == y.proof.lots && OpenTimeText(x.proof.openTime) == OpenTimeText(y.proof.openTime);
  });
}

void WriteRecords(XML_Parser::Writer& writer, std::int32_t account, const std::vector<StrategyKeptTrade>& trades) {
  if (trades.empty()) return;
  writer.OpenElement(kHeld);
  if (account != 0) writer.WriteIntElement("account", account);
  for (const StrategyKeptTrade& t : trades) {
    writer.OpenElement(kTrade);
    if (t.proof.trade != 0) writer.WriteIntElement("number", t.proof.trade);
    else writer.WriteIntElement("group", t.proof.group);
    writer.WriteIntElement("instrument", t.proof.instrument);
    writer.WriteTextElement("side", t.proof.buy ? "buy" : "sell");
    writer.WriteIntElement("lots", t.proof.lots);
    if (t.proof.openTime != 0) writer.WriteTextElement("opened", OpenTimeText(t.proof.openTime));
    writer.WriteIntElement("quantity", t.quantity);
    if (t.closing > 0) writer.WriteIntElement("closing", t.closing);
    if (t.sent != 0) writer.WriteTextElement("sent", SentText(t.sent));
    writer.CloseElement(kTrade);
  }
  writer.CloseElement(kHeld);
}

}  // namespace

void TradingStrategy::readHeld(const XML_Parser::Tag& element) {
  m_kept.clear();
  m_keptDamage.clear();
  // Each damaged record is told up to a few; the rest are counted.
  constexpr std::size_t kToldAtMost = 10;
  std::size_t read = 0, beyond = 0, damaged = 0;
  const auto damage = [&](const std::string& why) {
    if (++damaged <= kToldAtMost) m_keptDamage.push_back(DamageText(why));
  };
  for (int h = 0; h < element.GetChildCount(); ++h) {
    const XML_Parser::Tag* held = element.GetChild(h);
    if (!held || std::string(held->GetName()) != kHeld) continue;
    const XML_Parser::Tag* accountTag = held->FindChild("account");
    const std::optional<int> account = accountTag ? Whole(*held, "account") : std::optional<int>(0);
    if (!account) {
      damage(LocalizedText("неверный номер счета", "a wrong account number"));
      continue;
    }
    for (int i = 0; i < held->GetChildCount(); ++i) {
      const XML_Parser::Tag* trade = held->GetChild(i);
      if (!trade || std::string(trade->GetName()) != kTrade) continue;
      if (read == kHeldMax) {
        ++beyond;
        continue;
      }
      ++read;
      std::string why;
      if (auto kept = ReadTrade(*trade, why)) m_kept[*account].push_back(*kept);
      else damage(why);
    }
  }
  if (damaged > kToldAtMost)
    m_keptDamage.push_back(FormatC(LocalizedText("Еще повреждено и не прочитано записей о сделках стратегии: %zu.",
                                                 "%zu more records of the strategy's trades are damaged and were not "
                                                 "read.")
                                       .c_str(),
                                   damaged - kToldAtMost));
  if (beyond > 0) m_keptDamage.push_back(TooManyText(beyond));
  noteHeld();
  HeldNow now = heldNow();
  std::lock_guard<std::mutex> guard(m_heldLock);
  m_heldSaved = std::move(now);
}

std::vector<StrategyKeptTrade> TradingStrategy::KeptTrades() const {
  std::lock_guard<std::mutex> guard(m_heldLock);
  std::vector<StrategyKeptTrade> all;
  for (const auto& [account, records] : m_keptNoted) all.insert(all.end(), records.begin(), records.end());
  return all;
}

TradingStrategy::HeldNow TradingStrategy::heldNow() const {
  std::vector<PositionBook::Held> held;
  HeldNow now;
  {
    std::lock_guard<std::mutex> guard(m_heldLock);
    held = m_heldNoted;
    now.others = m_keptNoted;
  }
  auto& sink = const_cast<OwnerSink&>(m_ownerSink);
  now.account = sink.AccountNumber();
  // What is kept for this account and not taken yet is this account's.
  if (const auto it = now.others.find(now.account); it != now.others.end() && now.account != 0) {
    now.mine = it->second;
    now.others.erase(it);
  }
  // One record per strategy order, however many entries share its trade.
  std::map<int, StrategyKeptTrade> byOrder;
  std::vector<int> order;
  const auto recordOf = [&](int id) -> StrategyKeptTrade& {
    auto [it, added] = byOrder.try_emplace(id);
    if (added) order.push_back(id);
    return it->second;
  };
  for (const PositionBook::Held& h : held) {
    const std::optional<Gpp_TradeProof> proof = sink.HeldTradeOf(h.holding.orderId);
    if (!proof || proof->trade == 0 || proof->instrument == 0) continue;
    StrategyKeptTrade& record = recordOf(h.holding.orderId);
    record.proof = *proof;
    record.quantity += h.holding.quantity;
  }
  for (const Gpp_HeldOrder& flying : sink.OrdersInFlight(ordersRequest())) {
    if (flying.proof.instrument == 0) continue;
    StrategyKeptTrade& record = recordOf(flying.orderId);
    if (flying.proof.trade == 0) {
      // An opening order in flight may open all it asked for.
      record = flying;
      continue;
    }
    if (record.proof.trade == 0) record.proof = flying.proof;
    record.quantity += flying.quantity;
    record.closing += flying.closing;
    if (flying.closing > 0) record.sent = flying.sent;
  }
  for (const int id : order) {
    StrategyKeptTrade record = byOrder[id];
    record.orderId = 0;
    if (record.proof.trade == 0 && record.proof.group == 0) continue;
    if (record.quantity == 0 && record.closing == 0) continue;
    now.mine.push_back(record);
  }
  return now;
}

bool TradingStrategy::HeldChangedSinceSaved() const {
  const HeldNow now = heldNow();
  std::lock_guard<std::mutex> guard(m_heldLock);
  const auto sameOthers = [](const auto& a, const auto& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x.first == y.first && SameRecords(x.second, y.second); });
  };
  return now.account != m_heldSaved.account || !SameRecords(now.mine, m_heldSaved.mine) ||
         !sameOthers(now.others, m_heldSaved.others);
}

void TradingStrategy::writeHeld(XML_Parser::Writer& writer) const {
  HeldNow now = heldNow();
  WriteRecords(writer, now.account, now.mine);
  for (const auto& [account, records] : now.others) WriteRecords(writer, account, records);
  std::lock_guard<std::mutex> guard(m_heldLock);
  m_heldSaved = std::move(now);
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
  const auto tell = [this, &who](const std::string& text) {
    m_ownerSink.TellAfterOrders(who, {}, [text](int, int) { return text; }, {});
  };
  for (const std::string& text : m_keptDamage) tell(text);
  m_keptDamage.clear();
  // What was kept with the chart, once order entry is there to bind it:
  // for the account it was written for only.
  const std::int32_t account = m_sink && !m_kept.empty() ? m_ownerSink.AccountNumber() : 0;
  if (account != 0) {
    std::size_t foreign = 0;
    std::int32_t written = 0;
    for (const auto& [other, records] : m_kept)
      if (other != account) {
        foreign += records.size();
        written = other;
      }
    if (foreign > 0 && m_foreignToldFor != account) {
      m_foreignToldFor = account;
      tell(ForeignText(written, account, foreign));
    }
    const auto mine = m_kept.find(account);
    if (mine != m_kept.end()) {
      // None when order entry cannot take them here: they stay kept. A 0
      // for one it would not take (told there).
      const std::vector<int> ids = m_ownerSink.AdoptHeldTrades(who, mine->second);
      for (std::size_t i = 0; i < ids.size() && i < mine->second.size(); ++i) {
        const StrategyKeptTrade& k = mine->second[i];
        if (ids[i] != 0 && k.quantity > 0) m_carried.push_back({k.proof.buy, {ids[i], k.quantity}});
      }
      if (!ids.empty()) m_kept.erase(mine);
    }
  }
  m_book->TakeHoldings(m_carried);
  m_carried.clear();
}

void TradingStrategy::closeSpare() {
  if (!m_book || !m_book->HasSpare() || m_props.mode < 1 || Optimising() || !m_sink) return;
  // Each spare trade named by its number, an opening order in flight by
  // its group number.
  std::map<int, Gpp_HeldOrder> flying;
  for (const Gpp_HeldOrder& f : m_ownerSink.OrdersInFlight(ordersRequest())) flying.emplace(f.orderId, f);
  std::vector<std::string> names;
  for (const PositionBook::Held& h : m_book->Spare()) {
    if (const auto proof = m_ownerSink.HeldTradeOf(h.holding.orderId); proof && proof->trade != 0) {
      Gpp_HeldOrder named;
      named.proof = *proof;
      names.push_back(SpareName(named));
    } else if (const auto it = flying.find(h.holding.orderId); it != flying.end()) {
      names.push_back(SpareName(it->second));
    }
  }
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
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
  const std::string named = list.empty() ? std::string() : " (" + list + ")";
  m_ownerSink.TellAfterOrders(
      ordersRequest(), orders,
      [format, waiting, named](int went, int held) {
        // Nothing to close after all (no trade behind them): nothing to tell.
        if (went == 0 && held == 0) return std::string();
        return FormatC(format.c_str(), named.c_str(), went) +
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
    std::size_t keptBefore = 0, keptNow = 0;
    for (const auto& [a, r] : m_keptNoted) keptBefore += r.size();
    for (const auto& [a, r] : m_kept) keptNow += r.size();
    changed = !same(held, m_heldNoted) || keptBefore != keptNow;
    m_heldNoted = std::move(held);
    m_keptNoted = m_kept;
  }
  if (changed) tellHeldChanged();
}

void TradingStrategy::tellHeldChanged() const { postToChart(platform::ui::msg::kStrategyHeldChanged, 0, 0); }
