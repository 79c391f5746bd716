#include "tools/corvant-dealer/server/dealer_walk.h"

#include <algorithm>
#include <cmath>

namespace dealer {

namespace {

constexpr double kOleUnixEpoch = 25569.0;  // 1970-01-01 as an OLE date
constexpr std::int64_t kMinuteMs = 60000;
constexpr int kSlowestTickMs = 15000;

// The market's week in minutes, counted from Sunday 22:00 UTC: it trades
// for five days and is closed from Friday 22:00 to Sunday 22:00.
constexpr std::int64_t kWeek = 7 * 1440;
constexpr std::int64_t kTradingWeek = 5 * 1440;
// 1970-01-04 (a Sunday) 22:00 UTC in minutes since the Unix epoch.
constexpr std::int64_t kWeekStart = 3 * 1440 + 22 * 60;
// A closed weekend moves the price as much as this many trading minutes:
// Monday opens with a gap.
constexpr std::int64_t kWeekendGap = 240;
// The walk's coarsest step in path minutes (about four years): at these
// points it is pinned near its mean, so prices stay within a realistic band.
constexpr int kTopLevel = 21;
// The displacements of steps up to this level (about 17 hours) follow the
// day's volatility regime: quiet days and busy days.
constexpr int kRegimeLevel = 10;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
std::int64_t FloorMod(std::int64_t a, std::int64_t b) { return a - FloorDiv(a, b) * b; }

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

std::uint64_t Key(std::uint64_t seed, std::uint64_t a, std::int64_t b) {
  return Mix(Mix(seed ^ a) + static_cast<std::uint64_t>(b));
}

// In (0, 1).
double Uniform(std::uint64_t key) { return (static_cast<double>(key >> 11) + 0.5) / 9007199254740992.0; }

double Gauss(std::uint64_t key) {
  const double u = Uniform(key), v = Uniform(Mix(key));
  return std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * v);
}

std::int64_t IntoWeek(std::int64_t minute) { return FloorMod(minute - kWeekStart, kWeek); }

// The walk's own clock: trading minutes, with each weekend worth
// kWeekendGap of them at the week's opening minute. While the market is
// closed it stands at the week's close.
std::int64_t PathTime(std::int64_t minute) {
  const std::int64_t week = FloorDiv(minute - kWeekStart, kWeek);
  return week * (kTradingWeek + kWeekendGap) + kWeekendGap + std::min(IntoWeek(minute), kTradingWeek);
}

// The last trading minute of the week of a trading minute, and the first
// trading minute after a closed one.
std::int64_t WeekClose(std::int64_t minute) { return minute + kTradingWeek - 1 - IntoWeek(minute); }
std::int64_t WeekOpenAfter(std::int64_t minute) { return minute + kWeek - IntoWeek(minute); }

// The logarithm of the price relative to its mean at each path minute, as a
// random walk built by midpoint displacement: any stretch of it is computed
// alone, and always the same for the same seed.
class MinuteWalk {
 public:
  MinuteWalk(std::uint64_t seed, double minuteSigma) : m_seed(seed), m_minuteSigma(minuteSigma) {}

  // Calls `visit` (path time, value) for each path time in [from, to], in order.
  template <typename Visit>
  void Values(std::int64_t from, std::int64_t to, Visit&& visit) const {
    const std::int64_t span = std::int64_t{1} << kTopLevel;
    for (std::int64_t lo = FloorDiv(from, span) * span; lo <= to; lo += span)
      Fill(lo, Anchor(lo), lo + span, Anchor(lo + span), kTopLevel, from, to, visit);
  }

  double At(std::int64_t t) const {
    double value = 0;
    Values(t, t, [&value](std::int64_t, double x) { value = x; });
    return value;
  }

  // A calm day moves the price about half as much as a busy one.
  double Regime(std::int64_t t) const { return 0.6 + Uniform(Key(m_seed, 3, FloorDiv(t, 1440))); }

 private:
  double Anchor(std::int64_t t) const { return 0.04 * (2 * Uniform(Key(m_seed, 2, t)) - 1); }

  template <typename Visit>
  void Fill(std::int64_t lo, double xlo, std::int64_t hi, double xhi, int level, std::int64_t from,
            std::int64_t to, Visit& visit) const {
    if (hi < from || lo > to) return;
    if (level == 0) {
      if (lo >= from) visit(lo, xlo);
      return;
    }
    const std::int64_t mid = lo + (std::int64_t{1} << (level - 1));
    double sigma = m_minuteSigma * std::sqrt(static_cast<double>(hi - lo)) / 2;
    if (level <= kRegimeLevel) sigma *= Regime(mid);
    const double xmid = (xlo + xhi) / 2 + sigma * Gauss(Key(m_seed, 4 + static_cast<std::uint64_t>(level), mid));
    Fill(lo, xlo, mid, xmid, level - 1, from, to, visit);
    Fill(mid, xmid, hi, xhi, level - 1, from, to, visit);
  }

  std::uint64_t m_seed;
  double m_minuteSigma;
};

}  // namespace

int TickStepFor(int pushEveryMs) {
  if (pushEveryMs <= kFinestTickMs) return kFinestTickMs;
  for (int step = pushEveryMs; step < kSlowestTickMs; ++step)
    if (kMinuteMs % step == 0) return step;
  return kSlowestTickMs;
}

bool MarketOpen(std::int64_t minute) { return IntoWeek(minute) < kTradingWeek; }

std::int64_t OleToUnixMs(double ole) { return std::llround((ole - kOleUnixEpoch) * 86400000.0); }
double UnixMsToOle(std::int64_t ms) { return kOleUnixEpoch + static_cast<double>(ms) / 86400000.0; }

MarketWalk::MarketWalk(std::int32_t instrument, double pips, int tickMs)
    : m_seed(Mix(0x436F7276616E74ULL ^ static_cast<std::uint64_t>(instrument))),
      m_scale(pips > 0 ? std::max(1.0, std::round(1 / pips)) : 10000),
      m_tickMs(std::clamp(tickMs, kFinestTickMs, kSlowestTickMs)) {
  if (kMinuteMs % m_tickMs != 0) m_tickMs = TickStepFor(m_tickMs);
  m_ticksPerMinute = static_cast<int>(kMinuteMs / m_tickMs);
  // A daily volatility of 0.45 % to 0.70 %, as the major pairs have.
  const double daily = 0.0045 + 0.0025 * Uniform(Key(m_seed, 1, 0));
  m_minuteSigma = daily / std::sqrt(1440.0);
}

void MarketWalk::Pin(double bid, double spread, std::int64_t ms) {
  m_bid = bid > 0 ? bid : 1.0;
  m_spread = std::max(0.0, spread);
  m_pinValue = TickValue(FloorDiv(ms, m_tickMs));
  m_pinned = true;
}

double MarketWalk::Bid(std::int64_t ms) const { return PriceOf(TickValue(FloorDiv(ms, m_tickMs))); }

double MarketWalk::Ask(std::int64_t ms) const { return AskOf(Bid(ms)); }

double MarketWalk::AskOf(double bid) const { return std::round((bid + m_spread) * m_scale) / m_scale; }

double MarketWalk::PriceOf(double x) const { return std::round(m_bid * std::exp(x - m_pinValue) * m_scale) / m_scale; }

double MarketWalk::At(std::int64_t path) const { return MinuteWalk(m_seed, m_minuteSigma).At(path); }

double MarketWalk::MinuteSigma(std::int64_t path) const {
  return m_minuteSigma * MinuteWalk(m_seed, m_minuteSigma).Regime(path);
}

MarketWalk::MinuteShape MarketWalk::Shape(std::int64_t path, double open, double next) const {
  MinuteShape shape;
  const double sigma = MinuteSigma(path);
  // The high and low of a bridge from `open` to `next` with the minute's
  // variance, drawn by inverting their distribution.
  const double mid = (open + next) / 2, half = std::abs(open - next) / 2;
  const auto reach = [&](std::uint64_t which) {
    return std::sqrt(half * half - sigma * sigma * std::log(Uniform(Key(m_seed, which, path))) / 2);
  };
  shape.high = mid + reach(40);
  shape.low = mid - reach(41);
  // Two distinct ticks inside the minute reach them.
  const auto inner = static_cast<std::uint64_t>(m_ticksPerMinute - 2);
  shape.highAt = 1 + static_cast<int>(Key(m_seed, 42, path) % inner);
  shape.lowAt = 1 + static_cast<int>(Key(m_seed, 43, path) % (inner - 1));
  if (shape.lowAt >= shape.highAt) ++shape.lowAt;
  shape.stepSigma = sigma / std::sqrt(static_cast<double>(m_ticksPerMinute - 1));
  return shape;
}

const std::vector<double>& MarketWalk::MinuteTicks(std::int64_t path, double open, double next) const {
  if (m_cacheValid && m_cachedPath == path) return m_cachedTicks;
  const MinuteShape shape = Shape(path, open, next);
  const int last = m_ticksPerMinute - 1;
  struct Point {
    int at;
    double x;
  };
  Point points[4] = {{0, open}, {shape.highAt, shape.high}, {shape.lowAt, shape.low}, {last, next}};
  if (points[1].at > points[2].at) std::swap(points[1], points[2]);
  std::vector<double>& ticks = m_cachedTicks;
  ticks.assign(static_cast<std::size_t>(m_ticksPerMinute), open);
  const std::uint64_t minuteKey = Key(m_seed, 44, path);
  // A bridge between each two fixed points, kept within the minute's range
  // so that the high and low are the minute's own.
  for (int k = 0; k < 3; ++k) {
    const Point from = points[k], to = points[k + 1];
    double x = from.x;
    for (int i = from.at + 1; i <= to.at; ++i) {
      if (i == to.at) {
        x = to.x;
      } else {
        const double left = to.at - i + 1;
        x += (to.x - x) / left + shape.stepSigma * std::sqrt((left - 1) / left) * Gauss(Key(minuteKey, 0, i));
        x = std::clamp(x, shape.low, shape.high);
      }
      ticks[static_cast<std::size_t>(i)] = x;
    }
  }
  m_cachedPath = path;
  m_cacheValid = true;
  return ticks;
}

double MarketWalk::TickValue(std::int64_t tick) const {
  const std::int64_t minute = FloorDiv(tick, m_ticksPerMinute);
  const std::int64_t path = PathTime(minute);
  if (!MarketOpen(minute)) return At(path);
  const auto i = static_cast<std::size_t>(tick - minute * m_ticksPerMinute);
  if (m_cacheValid && m_cachedPath == path) return m_cachedTicks[i];
  const double open = At(path);
  if (i == 0) return open;
  return MinuteTicks(path, open, At(path + 1))[i];
}

TickSpan MarketWalk::Span(std::int64_t fromMs, std::int64_t toMs) const {
  TickSpan span;
  const std::int64_t first = -FloorDiv(-fromMs, m_tickMs), last = FloorDiv(toMs, m_tickMs);
  if (first > last) return span;
  const auto fold = [&span](double open, double high, double low, double close) {
    if (!span.any) {
      span = {true, open, high, low, close};
      return;
    }
    span.high = std::max(span.high, high);
    span.low = std::min(span.low, low);
    span.close = close;
  };
  const MinuteWalk walk(m_seed, m_minuteSigma);
  const int n = m_ticksPerMinute;
  const std::int64_t firstMinute = FloorDiv(first, n), lastMinute = FloorDiv(last, n);
  std::vector<double> values;
  for (std::int64_t minute = firstMinute; minute <= lastMinute;) {
    if (!MarketOpen(minute)) {
      minute = WeekOpenAfter(minute);
      continue;
    }
    // A run of trading minutes: consecutive path times.
    const std::int64_t runEnd = std::min(lastMinute, WeekClose(minute));
    const std::int64_t path = PathTime(minute);
    values.clear();
    walk.Values(path, path + (runEnd - minute) + 1, [&values](std::int64_t, double x) { values.push_back(x); });
    for (std::int64_t m = minute; m <= runEnd; ++m) {
      const auto at = static_cast<std::size_t>(m - minute);
      const double open = values[at], next = values[at + 1];
      const int from = m == firstMinute ? static_cast<int>(first - m * n) : 0;
      const int to = m == lastMinute ? static_cast<int>(last - m * n) : n - 1;
      if (from == 0 && to == n - 1) {
        // A whole minute: its shape alone, without its ticks.
        const MinuteShape shape = Shape(path + (m - minute), open, next);
        fold(open, shape.high, shape.low, next);
        continue;
      }
      const std::vector<double>& ticks = MinuteTicks(path + (m - minute), open, next);
      for (int i = from; i <= to; ++i) {
        const double x = ticks[static_cast<std::size_t>(i)];
        fold(x, x, x, x);
      }
    }
    minute = runEnd + 1;
  }
  if (span.any) span = {true, PriceOf(span.open), PriceOf(span.high), PriceOf(span.low), PriceOf(span.close)};
  return span;
}

}  // namespace dealer
