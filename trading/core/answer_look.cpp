#include "trading/core/answer_look.h"

#include <algorithm>
#include <cmath>

#include "foundation/localized_text.h"
#include "platform/text/text.h"
#include "trading/core/order_texts.h"

namespace trading {

namespace {

std::string PlaceWords(LookPlace place) {
  switch (place) {
    case LookPlace::kOpenTrades:
      return LocalizedText("проверяются открытые позиции", "checking the open trades");
    case LookPlace::kPendingOrders:
      return LocalizedText("проверяются ордера на открытие", "checking the opening orders");
    case LookPlace::kPositions:
      return LocalizedText("проверяется совокупная позиция", "checking the position review");
    case LookPlace::kAccount:
      return LocalizedText("проверяется счет", "checking the account");
  }
  return {};
}

// Prices come back as the server keeps them: a difference below a
// millionth is no difference.
bool Same(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a)); }

const LookRow* Find(const std::vector<LookRow>& rows, long long key) {
  const auto it = std::find_if(rows.begin(), rows.end(), [key](const LookRow& r) { return r.key == key; });
  return it == rows.end() ? nullptr : &*it;
}

double Day(const OleDateTime& date) { return date.GetStatus() == OleDateTime::valid ? date.GetDays() : 0; }

// Every value asked is met (by value, or by move from `was`); an empty set
// is never met.
bool Meets(const std::vector<std::optional<double>>& asked, const LookRow& was, const LookRow& is, bool moves) {
  bool any = false;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    if (!asked[i]) continue;
    if (i >= is.values.size() || i >= was.values.size()) return false;
    const double seen = moves ? is.values[i] - was.values[i] : is.values[i];
    // A sum of money moves by whole kopecks.
    if (moves ? std::fabs(seen - *asked[i]) > 0.005 : !Same(seen, *asked[i])) return false;
    any = true;
  }
  return any;
}

}  // namespace

void AnswerLook::OnMaybeLost() {
  if (m_lostAt < 0) m_lostAt = m_waited;
}

bool AnswerLook::Tick() {
  ++m_waited;
  // A loss ends no wait: the answer may still come until the time-out.
  return lost() && m_waited >= m_limit;
}

std::string AnswerLook::Text() const {
  if (!lost()) return TicketWaitingText(m_waited, m_limit);
  return platform::text::FormatC(LocalizedText("Ответ брокера мог быть потерян: %s, еще до %d сек.",
                                               "The broker's answer may have been lost: %s, up to %d sec more")
                                     .c_str(),
                                 PlaceWords(m_place).c_str(), std::max(0, m_limit - m_waited));
}

std::vector<LookRow> LookRows(const Npp_Table<QueryResponse::GTC>& table) {
  std::vector<LookRow> rows;
  for (std::uint32_t i = 0; i < table.size(); ++i) {
    const QueryResponse::GTC& g = table.at(i);
    // The values the look compares first; the rest only tell a change.
    rows.push_back({g.ID,
                    {g.PRICE, g.STOP, g.LIMIT, Day(g.EXPIRE), double(g.TRAIL), double(g.GID), g.ACTRATE,
                     g.STATUS.empty() ? 0.0 : double(static_cast<unsigned char>(g.STATUS[0]))}});
  }
  return rows;
}

std::vector<LookRow> LookRows(const Npp_Table<QueryResponse::TRADES>& table) {
  std::vector<LookRow> rows;
  for (std::uint32_t i = 0; i < table.size(); ++i) {
    const QueryResponse::TRADES& t = table.at(i);
    rows.push_back({t.ID, {t.STOP, t.LIMIT, t.TRAIL, Day(t.EXPIRE), double(t.GID), t.ACTRATE, double(t.STATUS)}});
  }
  return rows;
}

long long PositionKey(int instrument, bool buy) { return 2LL * instrument + (buy ? 1 : 0); }

std::vector<LookRow> LookRows(const Npp_Table<QueryResponse::POSITION_REVIEW>& table) {
  std::vector<LookRow> rows;
  for (std::uint32_t i = 0; i < table.size(); ++i) {
    const QueryResponse::POSITION_REVIEW& p = table.at(i);
    const bool buy = !p.BUYSELL.empty() && (p.BUYSELL[0] == 'B' || p.BUYSELL[0] == 'b');
    rows.push_back({PositionKey(p.INSTRUMENT, buy),
                    {p.SLRATE, p.TPRATE, double(p.TRAIL), double(p.STATUS), double(p.GID), p.ACTRATE}});
  }
  return rows;
}

std::vector<LookRow> LookRows(const Npp_Table<QueryResponse::ACCOUNT_STATE>& table) {
  std::vector<LookRow> rows;
  if (table.size() > 0) {
    const QueryResponse::ACCOUNT_STATE& a = table.at(0);
    rows.push_back({0, {a.DEPOSIT, a.WITHDRAW, a.CURRBALANCE}});
  }
  return rows;
}

bool ShowsWork(const LookTarget& target, const std::vector<LookRow>& before, const std::vector<LookRow>& now) {
  // A row that was not there when the request went tells nothing.
  const LookRow* was = Find(before, target.key);
  if (!was) return false;
  const LookRow* is = Find(now, target.key);
  if (target.gone) return is == nullptr;
  if (!is) return false;
  // A row just as it was shows no work, whatever it holds.
  if (!target.moves && is->values == was->values) return false;
  return Meets(target.asked, *was, *is, target.moves) || Meets(target.orAsked, *was, *is, target.moves);
}

void AnswerWatchState::Settle(std::optional<std::string> text) {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (settled) return;
    found = std::move(text);
  }
  settled = true;
}

std::optional<std::string> AnswerWatchState::Found() {
  std::lock_guard<std::mutex> guard(lock);
  return found;
}

AnswerWatch::AnswerWatch(LookTarget target, std::optional<std::vector<LookRow>> before, int limitSeconds)
    : m_target(std::move(target)), m_before(std::move(before)), m_look(m_target.place, limitSeconds) {}

bool AnswerWatch::OnMaybeLost() {
  if (settled()) return false;
  m_look.OnMaybeLost();
  return Look();
}

bool AnswerWatch::OnRows(std::vector<LookRow> rows) {
  // The first table seen is the one the request went against.
  if (!m_before) {
    m_before = std::move(rows);
    return false;
  }
  m_now = std::move(rows);
  return !settled() && Look();
}

bool AnswerWatch::Tick() {
  if (settled()) return false;
  if (!m_look.Tick()) return Look();
  m_state->Settle(m_target.candidate && Shows() ? std::optional<std::string>(m_target.found) : std::nullopt);
  return true;
}

bool AnswerWatch::Shows() const { return m_before && m_now && ShowsWork(m_target, *m_before, *m_now); }

bool AnswerWatch::Look() {
  // Only once the answer may be lost: before that the answer itself tells.
  // A candidate waits for the look's end.
  if (!m_look.lost() || m_target.candidate || !Shows()) return false;
  m_state->Settle(m_target.found);
  return true;
}

}  // namespace trading
