#include "tools/corvant-dealer/server/dealer_chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dealer {

namespace {

constexpr double kOleUnixEpoch = 25569.0;  // 1970-01-01 as an OLE date
constexpr std::int64_t kTickSpacing = 5;   // seconds between the bars of a tick chart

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

std::int64_t Seconds(double ole) { return std::llround((ole - kOleUnixEpoch) * 86400.0); }
double Ole(std::int64_t seconds) { return kOleUnixEpoch + static_cast<double>(seconds) / 86400.0; }

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
std::int64_t FloorMod(std::int64_t a, std::int64_t b) { return a - FloorDiv(a, b) * b; }

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

std::uint64_t Key(std::uint64_t seed, std::uint64_t a, std::uint64_t b) { return Mix(Mix(seed ^ a) + b); }

// In (0, 1).
double Uniform(std::uint64_t key) { return (static_cast<double>(key >> 11) + 0.5) / 9007199254740992.0; }

double Gauss(std::uint64_t key) {
  const double u = Uniform(key), v = Uniform(Mix(key));
  return std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * v);
}

bool Trading(std::int64_t minute) { return FloorMod(minute - kWeekStart, kWeek) < kTradingWeek; }

// The walk's own clock: trading minutes, with each weekend worth
// kWeekendGap of them at the week's opening minute.
std::int64_t PathTime(std::int64_t minute) {
  const std::int64_t week = FloorDiv(minute - kWeekStart, kWeek), into = FloorMod(minute - kWeekStart, kWeek);
  return week * (kTradingWeek + kWeekendGap) + kWeekendGap + std::min(into, kTradingWeek);
}

// The logarithm of the price relative to its mean, as a random walk built
// by midpoint displacement: any stretch of it is computed alone, and always
// the same for the same seed.
class Walk {
 public:
  Walk(std::int32_t instrument) : m_seed(Mix(0x436F7276616E74ULL ^ static_cast<std::uint64_t>(instrument))) {
    // A daily volatility of 0.45 % to 0.70 %, as the major pairs have.
    const double daily = 0.0045 + 0.0025 * Uniform(Key(m_seed, 1, 0));
    m_minuteSigma = daily / std::sqrt(1440.0);
  }

  // Calls `visit` (path time, value) for each path time in [from, to].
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

 private:
  double Anchor(std::int64_t t) const { return 0.04 * (2 * Uniform(Key(m_seed, 2, static_cast<std::uint64_t>(t))) - 1); }

  // A calm day moves the price about half as much as a busy one.
  double Regime(std::int64_t t) const {
    return 0.6 + Uniform(Key(m_seed, 3, static_cast<std::uint64_t>(FloorDiv(t, 1440))));
  }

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
    const double xmid = (xlo + xhi) / 2 + sigma * Gauss(Key(m_seed, 4 + level, static_cast<std::uint64_t>(mid)));
    Fill(lo, xlo, mid, xmid, level - 1, from, to, visit);
    Fill(mid, xmid, hi, xhi, level - 1, from, to, visit);
  }

  std::uint64_t m_seed;
  double m_minuteSigma;
};

double Round(double price, double base) {
  const double scale = base >= 20 ? 1000.0 : 100000.0;
  return std::round(price * scale) / scale;
}

// Whether any minute of [from, to) trades.
bool TradesWithin(std::int64_t from, std::int64_t to) {
  if (to - from >= 2 * 1440) return true;
  const std::int64_t into = FloorMod(from - kWeekStart, kWeek);
  return into < kTradingWeek || from + (kWeek - into) < to;
}

}  // namespace

std::vector<QueryResponse::BAR> GenerateChartBars(const ChartRequest& request, double basePrice, double now) {
  const std::int64_t p = request.period > 0 ? std::int64_t{request.period} * 60 : kTickSpacing;
  const double base = basePrice > 0 ? basePrice : 1.0;
  const std::int64_t nowSeconds = Seconds(now);
  const std::int64_t nowBar = FloorDiv(nowSeconds, p);
  const std::int64_t last = request.to != 0 ? std::min(nowBar, FloorDiv(Seconds(request.to), p)) : nowBar;
  const std::int64_t wanted = request.count > 0 ? request.count : kDefaultChartBars;
  const std::int64_t from = request.from != 0 ? -FloorDiv(-Seconds(request.from), p) : std::numeric_limits<std::int64_t>::min();
  const std::int64_t limit = request.from != 0 && request.count <= 0 ? kMaxChartBars : std::min(wanted, std::int64_t{kMaxChartBars});

  // The walk is pinned to the instrument's price at the current minute:
  // the newest bar closes there and the live rates go on from it.
  const Walk walk(request.instrument);
  const std::int64_t nowMinute = FloorDiv(nowSeconds, 60);
  const double pinned = walk.At(PathTime(nowMinute));
  const auto price = [&](double x) { return Round(base * std::exp(x - pinned), base); };

  std::vector<QueryResponse::BAR> bars;
  for (std::int64_t k = last; k >= from && static_cast<std::int64_t>(bars.size()) < limit; --k) {
    const std::int64_t start = k * p, end = std::min((k + 1) * p, nowSeconds + 1);
    // The market's weekend has no bars (and there is no bar before 1970).
    const std::int64_t firstMinute = FloorDiv(start, 60), endMinute = -FloorDiv(-end, 60);
    if (!TradesWithin(firstMinute, std::max(endMinute, firstMinute + 1))) continue;
    QueryResponse::BAR bar;
    bar.Time = OleDateTime(Ole(start));
    if (request.period > 0) {
      // The bar's prices are the walk's at each minute it covers, up to the
      // minute that closes it (or the current one): a longer bar is exactly
      // the union of the shorter bars inside it.
      const std::int64_t lastMinute = std::min(FloorDiv((k + 1) * p, 60), nowMinute);
      // A bar that starts while the market is closed opens at the week's
      // first trade (after the weekend's gap).
      const std::int64_t openMinute =
          Trading(firstMinute) ? firstMinute : firstMinute + kWeek - FloorMod(firstMinute - kWeekStart, kWeek);
      const std::int64_t t0 = PathTime(openMinute), t1 = std::max(t0, PathTime(lastMinute));
      double open = 0, close = 0, high = -1e300, low = 1e300;
      bool first = true;
      walk.Values(t0, t1, [&](std::int64_t, double x) {
        if (first) open = x;
        first = false;
        close = x;
        high = std::max(high, x);
        low = std::min(low, x);
      });
      bar.Open = price(open);
      bar.Close = price(close);
      bar.Hi = price(high);
      bar.Lo = price(low);
    } else {
      // Ticks: between the minutes of the walk, a small jitter of its own.
      const auto at = [&](std::int64_t second) {
        const std::int64_t minute = FloorDiv(second, 60);
        const double a = walk.At(PathTime(minute)), b = walk.At(PathTime(minute + 1));
        const double f = static_cast<double>(FloorMod(second, 60)) / 60.0;
        const double jitter = 0.00002 * Gauss(Key(7, static_cast<std::uint64_t>(request.instrument), static_cast<std::uint64_t>(second)));
        return a + (b - a) * f + (FloorMod(second, 60) == 0 ? 0 : jitter);
      };
      const double o = at(start), c = k == nowBar ? pinned : at(start + p);
      bar.Open = price(o);
      bar.Close = price(c);
      bar.Hi = std::max(bar.Open, bar.Close);
      bar.Lo = std::min(bar.Open, bar.Close);
    }
    bar.Vol = static_cast<int>(10 + Mix(static_cast<std::uint64_t>(k) * 31 + static_cast<std::uint64_t>(request.instrument)) % 90) *
              static_cast<int>(std::max<std::int64_t>(1, std::llround(std::sqrt(static_cast<double>(p) / 60.0))));
    bars.push_back(bar);
  }
  return bars;
}

}  // namespace dealer
