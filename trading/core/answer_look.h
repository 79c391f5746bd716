#pragma once
// A request whose answer may have been lost on the way, and what the
// trading tables (which the program asks again after any loss) tell of
// it. Once the connection says a lost frame may have been the answer, the
// waiter looks in its table for the request's work while it goes on
// waiting for the answer itself, until its time-out: a loss that names
// nobody ends no wait. Only evidence the request alone explains is taken: a row that changed
// to what was asked, a row that left the table; a sum that moved by the
// amount, which anyone may have moved, is told as a candidate only; where
// the table shows nothing of the kind, the answer is lost.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "data/npp_table.h"
#include "data/records_trading.h"

namespace trading {

// How often a waiting worker asks whether the look told the outcome, in ms.
inline constexpr int kSettledLookMs = 500;

// The table a waiter looks in.
enum class LookPlace { kOpenTrades, kPendingOrders, kPositions, kAccount };

// The wait for one answer, second by second: what the waiting line says,
// and when the look after a loss is over.
class AnswerLook {
 public:
  AnswerLook(LookPlace place, int limitSeconds) : m_place(place), m_limit(limitSeconds) {}
  // The connection told that a lost frame may have been the answer.
  void OnMaybeLost();
  // One second more; true once the wait's limit came after a loss.
  bool Tick();
  bool lost() const { return m_lostAt >= 0; }
  int waited() const { return m_waited; }
  std::string Text() const;

 private:
  LookPlace m_place;
  int m_limit;
  int m_waited = 0;
  int m_lostAt = -1;
};

// One row of a table as the look compares it: a key and numbers.
struct LookRow {
  long long key = 0;
  std::vector<double> values;
};

// The values of each table's rows, by index.
namespace look_value {
// Pending orders: the key is the order number.
enum Pending { kPrice, kStop, kLimit, kPendingCount };
// Open trades: the key is the trade number.
enum Trade { kTradeStop, kTradeLimit, kTradeTrail, kTradeCount };
// Positions: the key is the instrument twice, plus one for a buy.
enum Position { kSlRate, kTpRate, kPositionCount };
// The account: one row, key 0.
enum Account { kDeposit, kWithdraw, kBalance, kAccountCount };
}  // namespace look_value

std::vector<LookRow> LookRows(const Npp_Table<QueryResponse::GTC>& table);
std::vector<LookRow> LookRows(const Npp_Table<QueryResponse::TRADES>& table);
std::vector<LookRow> LookRows(const Npp_Table<QueryResponse::POSITION_REVIEW>& table);
std::vector<LookRow> LookRows(const Npp_Table<QueryResponse::ACCOUNT_STATE>& table);
long long PositionKey(int instrument, bool buy);

// What a request's work looks like in its table, and what the trader is
// told once it is seen there.
struct LookTarget {
  LookPlace place = LookPlace::kOpenTrades;
  long long key = 0;
  bool gone = false;   // the work is the row leaving the table (a cancel)
  bool moves = false;  // `asked` are moves of the values (a payment), not values
  // Per value: what the request asked for (none: not compared). Any one of
  // `asked` or `orAsked` met (all its values) is the work done.
  std::vector<std::optional<double>> asked;
  std::vector<std::optional<double>> orAsked;
  std::string found;
  // What the table shows may as well be another's work (a sum another
  // session, or another request, moved alike): the look goes on to its end,
  // since the answer itself may still come, and the work still shown then
  // is told as `found`, a candidate, never as the request's outcome.
  bool candidate = false;
};

// Whether the table `now` shows the target's work against `before` (the
// table when the request went): the row was there then, and now it is gone
// (a cancel), or its values moved by what was asked (a payment), or it
// changed and holds every value asked.
bool ShowsWork(const LookTarget& target, const std::vector<LookRow>& before, const std::vector<LookRow>& now);

// What the waiting worker and the window watching the tables share.
struct AnswerWatchState {
  std::atomic<bool> settled{false};  // the look is over: the wait ends
  std::mutex lock;
  std::optional<std::string> found;  // what the tables told, under `lock`

  void Settle(std::optional<std::string> text);
  std::optional<std::string> Found();
};

// The watching side of one wait, on one thread (the GUI's): the waiting
// line, the look in the table once the answer may be lost, and the state
// it shares with the waiting worker. Each step returns true once it settled
// the wait: the table showed the work (`found`; a candidate's only once the
// wait's limit came), or the limit came after a loss with nothing seen.
class AnswerWatch {
 public:
  // `before`: the table when the request went (none: never seen).
  AnswerWatch(LookTarget target, std::optional<std::vector<LookRow>> before, int limitSeconds);

  bool OnMaybeLost();
  // The table as it stands now.
  bool OnRows(std::vector<LookRow> rows);
  // One second more.
  bool Tick();

  std::string Text() const { return m_look.Text(); }
  int waited() const { return m_look.waited(); }
  bool lost() const { return m_look.lost(); }
  bool settled() const { return m_state->settled; }
  std::optional<std::string> found() const { return m_state->Found(); }
  // What the table shows of the request's work now, candidate or not
  // (for a wait whose time-out came before the look's own end).
  std::optional<std::string> Seen() const {
    return Shows() ? std::optional<std::string>(m_target.found) : std::nullopt;
  }
  const std::shared_ptr<AnswerWatchState>& state() const { return m_state; }

 private:
  bool Look();
  bool Shows() const;
  LookTarget m_target;
  std::optional<std::vector<LookRow>> m_before;
  std::optional<std::vector<LookRow>> m_now;
  AnswerLook m_look;
  std::shared_ptr<AnswerWatchState> m_state = std::make_shared<AnswerWatchState>();
};

}  // namespace trading
