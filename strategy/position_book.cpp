/*
 * Keeps a strategy's fills and derives its position, profit and live orders from them. Entries are
 * owned by the list of their side and exits by one list; the other lists hold plain pointers into
 * these, so no record may be removed while the book lives. An entry goes through Open, which
 * closes the opposite side first, then RegisterEntry; an exit goes through Exit, which picks the
 * entries, then ApplyExit. The live holdings of each entry are kept apart from its simulated
 * quantity, and SettleCatchUp, TakeHoldings and CloseSpare bring the two together.
 */
#include "strategy/position_book.h"

#include <algorithm>

PositionBook::PositionBook(int instrument, MoneyConverter converter, std::string name)
    : m_instrument(instrument), m_converter(converter), m_name(std::move(name)) {}

PositionBook::~PositionBook() = default;

int PositionBook::MarketPosition(int n) const {
  if (n < 0) return 0;
  const StrategyEntry* entry = nullptr;
  // Ended positions are stored oldest first, so n counts from the back: with three stored, n = 1
  // reads index 2, n = 3 reads index 0 and n = 4 gives 0.
  if (n == 0) entry = m_current;
  else if (static_cast<std::size_t>(n) <= m_positions.size()) entry = m_positions[m_positions.size() - n];
  if (!entry) return 0;
  return entry->IsLong() ? 1 : -1;
}

// The cursor only moves forward, past the closed entries at the front, so repeated scans stay
// short. An exit by name can close a later entry before an earlier one, so callers still have to
// test IsOpen on what follows. The list's size is returned when nothing is open.
std::size_t PositionBook::FirstOpen(bool isLong) {
  auto& side = Side(isLong);
  std::size_t& cursor = Cursor(isLong);
  while (cursor < side.size() && !side[cursor]->IsOpen()) ++cursor;
  return cursor;
}

void PositionBook::OpenLong(std::unique_ptr<StrategyEntry> entry, bool live, bool automatic) {
  Open(std::move(entry), live, automatic);
}

void PositionBook::OpenShort(std::unique_ptr<StrategyEntry> entry, bool live, bool automatic) {
  Open(std::move(entry), live, automatic);
}

// The reference taken first stays valid when ownership moves into the list. On a reversal the old
// side is closed before the new entry is registered: with a net of -3, closing 3 short brings it
// to 0, and only then is the new long entry added.
void PositionBook::Open(std::unique_ptr<StrategyEntry> owned, bool live, bool automatic) {
  StrategyEntry& entry = *owned;
  const bool isLong = entry.IsLong();
  // A reversal: the new entry closes every open entry of the other side.
  if (MarketPosition(0) == (isLong ? -1 : 1)) {
    auto& other = Side(!isLong);
    for (std::size_t i = FirstOpen(!isLong); i < other.size(); ++i) {
      const int q = other[i]->CloseAll(entry, live, automatic);
      m_net += isLong ? q : -q;
    }
  }
  Side(isLong).push_back(std::move(owned));
  RegisterEntry(entry, live, automatic);
}

void PositionBook::RegisterEntry(StrategyEntry& entry, bool live, bool automatic) {
  entry.m_book = this;
  m_allEntries.push_back(&entry);
  m_events.push_back(&entry);
  // Only a live fill with a sink gets an order and holdings; other entries are recorded without a
  // real trade, which SettleCatchUp depends on. The -1 means that the order closes no existing
  // trade, where SubmitSpareClose passes that trade's id.
  if (live && m_sink) {
    StrategyOrderRequest request;
    request.strategy = m_name;
    request.instrument = m_instrument;
    request.side = entry.IsLong() ? 1 : 0;
    request.quantity = entry.Quantity();
    request.serialId = entry.SerialId();
    entry.m_orderId = m_sink->SubmitStrategyOrder(request, automatic, -1);
    entry.m_holdings = {{entry.m_orderId, entry.Quantity()}};
    entry.m_liveOrder = true;
  }
  m_net = entry.AddToNet(m_net);
  SetCurrent(&entry);
}

void PositionBook::SetCurrent(const StrategyEntry* entry) {
  if (!entry) {
    if (m_current) m_positions.push_back(m_current);
    m_current = nullptr;
    return;
  }
  // A position is known by its first entry, so adding to the same side changes nothing here. Long
  // A, long B, short C leaves A in the history and C current.
  if (m_current && m_current->IsLong() == entry->IsLong()) return;
  if (m_current) m_positions.push_back(m_current);
  m_current = entry;
}

void PositionBook::ExitLong(std::unique_ptr<StrategyExit> exit, bool live, bool automatic) {
  Exit(std::move(exit), live, automatic);
}

void PositionBook::ExitShort(std::unique_ptr<StrategyExit> exit, bool live, bool automatic) {
  Exit(std::move(exit), live, automatic);
}

void PositionBook::Exit(std::unique_ptr<StrategyExit> exit, bool live, bool automatic) {
  const bool isLong = exit->IsLong();
  if (MarketPosition(0) != (isLong ? 1 : -1)) {
    ++m_discarded;
    return;
  }
  auto& side = Side(isLong);
  std::vector<StrategyEntry*> entries;
  for (std::size_t i = FirstOpen(isLong); i < side.size(); ++i) {
    StrategyEntry& entry = *side[i];
    // An exit without an entry name takes the whole rest of the list, closed entries included; a
    // named one needs an open entry with the same signal and name.
    if (exit->FromEntry().empty() ||
        (entry.IsOpen() && entry.Signal() == exit->Signal() && entry.Name() == exit->FromEntry()))
      entries.push_back(&entry);
  }
  if (!exit->FromEntry().empty() && entries.empty()) {
    ++m_discarded;
    return;
  }
  ApplyExit(entries, std::move(exit), live, automatic);
}

void PositionBook::ApplyExit(const std::vector<StrategyEntry*>& entries, std::unique_ptr<StrategyExit> owned,
                             bool live, bool automatic) {
  StrategyExit& exit = *owned;
  exit.m_book = this;
  for (StrategyEntry* entry : entries) {
    const int q = entry->CloseBy(exit, live, automatic);
    m_net = exit.ApplyToNet(m_net, q);
  }
  if (entries.empty()) exit.m_netAfter = m_net;
  m_allExits.push_back(std::move(owned));
  m_events.push_back(&exit);
  // A partial exit leaves the position current; it ends only when neither side has an open entry.
  if (!AnyOpen()) {
    SetCurrent(nullptr);
    m_exitsHistory.push_back(&exit);
  }
}

// Works in four steps whose order matters: surplus real trades are split off, passed to entries
// that lack them, closed if nobody takes them, and only then are new orders opened for what is
// still lacking. Without a sink it returns at once and leaves the mark and the holdings as they
// were.
std::vector<int> PositionBook::SettleCatchUp(bool automatic) {
  if (!m_sink) return {};
  const int position = MarketPosition(0);
  // The book owns every entry it lists; the lists hold them read-only for
  // the words and the report.
  std::vector<StrategyEntry*> entries;
  for (const StrategyEntry* entry : m_allEntries) entries.push_back(const_cast<StrategyEntry*>(entry));
  const auto wanted = [position](const StrategyEntry& e) {
    return e.IsOpen() && position != 0 && e.IsLong() == (position > 0);
  };
  // Each entry keeps its oldest real trades up to what it holds open in the
  // book; the rest is spare.
  struct Spare {
    StrategyEntry* entry;  // none for a trade taken over that no entry held
    bool isLong;
    StrategyHolding holding;
  };
  std::vector<Spare> spare;
  for (const Held& h : m_spare) spare.push_back({nullptr, h.isLong, h.holding});
  m_spare.clear();
  for (StrategyEntry* entry : entries) {
    // An entry that is closed or on the wrong side keeps nothing. One with 3 open that holds
    // trades of 2 and 3 keeps 2 and 1, and the remaining 2 become spare.
    int keep = wanted(*entry) ? entry->OpenQuantity() : 0;
    std::vector<StrategyHolding> kept;
    for (const StrategyHolding& held : entry->m_holdings) {
      const int q = std::min(keep, held.quantity);
      if (q > 0) kept.push_back({held.orderId, q});
      if (held.quantity > q) spare.push_back({entry, entry->IsLong(), {held.orderId, held.quantity - q}});
      keep -= q;
    }
    entry->m_holdings = std::move(kept);
  }
  // Spare trades go to the open entries of their side that want them, those
  // made since the mark first.
  std::vector<StrategyEntry*> takers;
  for (std::size_t i = m_catchUpFrom; i < entries.size(); ++i) takers.push_back(entries[i]);
  for (std::size_t i = 0; i < std::min(m_catchUpFrom, entries.size()); ++i) takers.push_back(entries[i]);
  for (StrategyEntry* entry : takers) {
    if (!wanted(*entry)) continue;
    // One spare trade may be split between several takers: an entry with 5 open and 2 held takes 3
    // out of a spare 4 and leaves 1 for the next.
    int want = entry->OpenQuantity() - entry->HeldQuantity();
    for (Spare& s : spare) {
      if (want <= 0) break;
      if (s.isLong != entry->IsLong() || s.holding.quantity == 0) continue;
      const int q = std::min(want, s.holding.quantity);
      entry->m_holdings.push_back({s.holding.orderId, q});
      if (entry->m_orderId == 0) entry->m_orderId = s.holding.orderId;
      s.holding.quantity -= q;
      want -= q;
    }
  }
  std::vector<int> sent;
  StrategyOrderRequest request;
  request.strategy = m_name;
  request.instrument = m_instrument;
  // What no entry takes is closed, for the record that closed it in the book.
  for (const Spare& s : spare) {
    if (s.holding.quantity == 0) continue;
    StrategyTradeEvent* closing = LastEvent();
    // The close is marked on the record that last closed the entry, or on the entry itself if it
    // has no closing pairs; a trade without an entry uses the latest record.
    if (s.entry) {
      const auto& pairs = s.entry->m_closingPairs;
      closing = pairs.empty() ? s.entry : const_cast<StrategyTradeEvent*>(pairs.back().first);
    }
    sent.push_back(SubmitSpareClose({s.isLong, s.holding}, closing, automatic));
  }
  // What the entries made since the mark hold open beyond that is opened.
  for (std::size_t i = m_catchUpFrom; i < entries.size(); ++i) {
    StrategyEntry& entry = *entries[i];
    const int want = wanted(entry) ? entry.OpenQuantity() - entry.HeldQuantity() : 0;
    if (want <= 0) continue;
    request.side = entry.IsLong() ? 1 : 0;
    request.quantity = want;
    request.serialId = entry.SerialId();
    const int id = m_sink->SubmitStrategyOrder(request, automatic, -1);
    entry.m_holdings.push_back({id, want});
    if (entry.m_orderId == 0) entry.m_orderId = id;
    entry.m_liveOrder = true;
    sent.push_back(id);
  }
  // Moving the mark to the end keeps a later call from treating these entries as new.
  m_catchUpFrom = m_allEntries.size();
  return sent;
}

StrategyTradeEvent* PositionBook::LastEvent() {
  // The book owns every record it lists; the list holds them read-only.
  return m_events.empty() ? nullptr : const_cast<StrategyTradeEvent*>(m_events.back());
}

// The side is the opposite of the held trade's, 0 for a long one. The sink must be set; both
// callers return early without it.
int PositionBook::SubmitSpareClose(const Held& held, StrategyTradeEvent* closing, bool automatic) {
  StrategyOrderRequest request;
  request.strategy = m_name;
  request.instrument = m_instrument;
  request.side = held.isLong ? 0 : 1;
  request.quantity = held.holding.quantity;
  request.serialId = closing ? closing->SerialId() : 0;
  if (closing) closing->m_liveOrder = true;
  return m_sink->SubmitStrategyOrder(request, automatic, held.holding.orderId);
}

std::vector<PositionBook::Held> PositionBook::LiveHoldings() const {
  std::vector<Held> held;
  for (const StrategyEntry* entry : m_allEntries)
    for (const StrategyHolding& h : entry->Holdings())
      if (h.quantity > 0) held.push_back({entry->IsLong(), h});
  held.insert(held.end(), m_spare.begin(), m_spare.end());
  return held;
}

// Sends no orders. A trade of 5 met by two entries that each lack 2 is split 2 and 2, and the last
// 1 is added to the spare ones.
void PositionBook::TakeHoldings(const std::vector<Held>& held) {
  for (const Held& h : held) {
    int left = h.holding.quantity;
    auto& side = Side(h.isLong);
    for (std::size_t i = FirstOpen(h.isLong); i < side.size() && left > 0; ++i) {
      StrategyEntry& entry = *side[i];
      const int want = entry.IsOpen() ? entry.OpenQuantity() - entry.HeldQuantity() : 0;
      if (want <= 0) continue;
      const int q = std::min(want, left);
      entry.m_holdings.push_back({h.holding.orderId, q});
      if (entry.m_orderId == 0) entry.m_orderId = h.holding.orderId;
      left -= q;
    }
    if (left > 0) m_spare.push_back({h.isLong, {h.holding.orderId, left}});
  }
}

std::vector<int> PositionBook::CloseSpare(bool automatic) {
  std::vector<int> sent;
  // Without a sink the spare trades stay listed for a later call.
  if (!m_sink) return sent;
  for (const Held& h : m_spare) sent.push_back(SubmitSpareClose(h, LastEvent(), automatic));
  m_spare.clear();
  return sent;
}

bool PositionBook::AnyOpen() { return FirstOpen(true) < m_long.size() || FirstOpen(false) < m_short.size(); }

double PositionBook::OpenProfit(double price, bool perPosition) {
  const int position = MarketPosition(0);
  if (position == 0) return 0;
  const bool isLong = position > 0;
  auto& side = Side(isLong);
  double sum = 0;
  int open = 0;
  for (std::size_t i = FirstOpen(isLong); i < side.size(); ++i) {
    const StrategyEntry& entry = *side[i];
    if (!entry.IsOpen()) continue;
    const double d = isLong ? price - entry.Price() : entry.Price() - price;
    sum += perPosition ? d * entry.OpenQuantity() : d;
    ++open;
  }
  if (!perPosition && open > 0) sum /= open;
  return sum * m_converter.lotFactor;
}

const StrategyEntry* PositionBook::FindSignalEntry(const std::string& signal, const std::string& name) {
  for (const bool isLong : {true, false}) {
    auto& side = Side(isLong);
    for (std::size_t i = FirstOpen(isLong); i < side.size(); ++i) {
      const StrategyEntry& entry = *side[i];
      if (entry.IsOpen() && entry.Signal() == signal && entry.Name() == name) return &entry;
    }
  }
  return nullptr;
}

bool PositionBook::HasOpenEntryOf(bool isLong, const std::string& signal) {
  auto& side = Side(isLong);
  for (std::size_t i = FirstOpen(isLong); i < side.size(); ++i) {
    const StrategyEntry& entry = *side[i];
    if (entry.IsOpen() && (signal.empty() || entry.Signal() == signal)) return true;
  }
  return false;
}

void PositionBook::UpdateTotals() const {
  // The stored count starts at the largest size_t value, so the first call computes even for an
  // empty book.
  if (m_totalsAt == m_events.size()) return;
  m_pairSum.Clear();
  m_winning = m_losing = 0;
  for (const StrategyEntry* entry : m_allEntries)
    for (const auto& [closing, q] : entry->ClosingPairs()) {
      const ProfitPair pair = entry->PairProfit(*closing, q);
      m_pairSum += pair;
      // Losses are summed as positive numbers and a pair with zero money joins neither sum: 30,
      // -10 and 0 give 30 and 10. The lot factor is applied by the getters.
      if (pair.money > 0) m_winning += pair.money;
      if (pair.money < 0) m_losing += -pair.money;
    }
  m_totalsAt = m_events.size();
}

ProfitPair PositionBook::Summary() const {
  UpdateTotals();
  return m_converter.Scale(m_pairSum);
}

double PositionBook::GrossProfit() const {
  UpdateTotals();
  return m_converter.lotFactor * m_winning;
}

double PositionBook::GrossLoss() const {
  UpdateTotals();
  return m_converter.lotFactor * m_losing;
}

// Counts entry quantities only; exits add nothing.
long long PositionBook::TradedVolume() const {
  long long volume = 0;
  for (const StrategyEntry* entry : m_allEntries) volume += entry->Quantity();
  return volume;
}
