#include "chart/series/box_series.h"

#include <cmath>
#include <utility>

namespace {

// Calls `visit` for the source's bars, all of them or the newest at or
// after `since`. A live series is read under its own lock in one pass, so a
// bar dropped at its front meanwhile cannot shift the indexes between two
// reads, and nothing is copied; other series are read through their value
// interface. The kinds read a bar's time, open and close.
void VisitSource(const Gpp_BarSeries& source, bool all, std::int32_t since,
                 const std::function<void(const Gpp_Bar&)>& visit) {
  if (const auto* live = dynamic_cast<const Gpp_LiveBarSeries*>(&source)) {
    if (all)
      live->visitBars(visit);
    else
      live->visitBarsSince(since, visit);
    return;
  }
  const int n = source.count();
  int first = all ? 0 : n;
  if (!all)
    while (first > 0 && source.time(first - 1) >= since) --first;
  for (int i = first; i < n; ++i) {
    Gpp_Bar b;
    b.time = source.time(i);
    b.open = source.open(i);
    b.close = source.close(i);
    visit(b);
  }
}

double Snapped(double q) {
  const double r = std::round(q);
  return std::fabs(q - r) < 1e-9 ? r : q;
}

}  // namespace

Gpp_BoxSeries::Gpp_BoxSeries(PipSizeProvider pipSize) : m_pipSize(std::move(pipSize)) {}

double Gpp_BoxSeries::FloorQuotient(double a, double b) { return std::floor(Snapped(a / b)); }
double Gpp_BoxSeries::CeilQuotient(double a, double b) { return std::ceil(Snapped(a / b)); }

void Gpp_BoxSeries::append(std::int32_t time, double open, double high, double low, double close) {
  Gpp_Bar& b = m_size < m_bars.size() ? m_bars[m_size] : m_bars.emplace_back();
  ++m_size;
  b.clear();
  b.time = time;
  b.open = open;
  b.high = high;
  b.low = low;
  b.close = close;
}

void Gpp_BoxSeries::startBox(const Gpp_Bar& first, double size) {
  const double x = first.close;
  const double high = CeilQuotient(x, size) * size;
  const double low = FloorQuotient(x, size) * size;
  if (first.open < x)
    append(first.time, low, high, low, high);
  else
    append(first.time, high, high, low, low);
}

bool Gpp_BoxSeries::resetLocked() {
  m_pip = m_pipSize ? m_pipSize() : 0;
  m_valid = std::isfinite(m_pip) && m_pip > 0;
  m_half = m_valid ? m_pip / 2 : 0;
  if (m_valid) reset();
  return m_valid;
}


// The lock is held from the first read of the source to the last element
// written, so two builds cannot interleave and a reader sees either the old
// list or the new one. The source never takes this series' lock, so the
// order of the two locks is always this one, then the source's.
bool Gpp_BoxSeries::build(const Gpp_BarSeries* source) {
  std::lock_guard lock(m_lock);
  if (!source) {
    m_bars.clear();
    m_size = 0;
    return false;
  }
  if (m_bars.empty())
    rebuildLocked(*source);
  else
    updateLocked(*source);
  return true;
}

void Gpp_BoxSeries::rebuild(const Gpp_BarSeries& source) {
  std::lock_guard lock(m_lock);
  rebuildLocked(source);
}

void Gpp_BoxSeries::update(const Gpp_BarSeries& source) {
  std::lock_guard lock(m_lock);
  updateLocked(source);
}

void Gpp_BoxSeries::rebuildLocked(const Gpp_BarSeries& source) {
  m_size = 0;
  if (&source != this && resetLocked()) {
    VisitSource(source, true, 0, [this](const Gpp_Bar& bar) {
      if (m_size == 0)
        start(bar);
      else
        addBar(bar);
      m_lastSourceTime = bar.time;
    });
  }
  m_bars.resize(m_size);
}

void Gpp_BoxSeries::updateLocked(const Gpp_BarSeries& source) {
  if (&source == this) return;
  // Nothing built yet (or the pip size was unusable): there is no last
  // element to carry on from.
  if (m_bars.empty()) return rebuildLocked(source);
  VisitSource(source, false, m_lastSourceTime, [this](const Gpp_Bar& bar) {
    addBar(bar);
    m_lastSourceTime = bar.time;
  });
}

std::unique_ptr<Gpp_BoxSeries> Gpp_BoxSeries::Create(int typeCode, const Gpp_ChartTypeSettings& settings,
                                                     PipSizeProvider pipSize) {
  switch (typeCode) {
    case 3:
      return std::make_unique<Gpp_PointFigureSeries>(std::move(pipSize), settings);
    case 4:
      return std::make_unique<Gpp_RenkoSeries>(std::move(pipSize), settings);
    case 5:
      return std::make_unique<Gpp_KagiSeries>(std::move(pipSize), settings);
    case 6:
      return std::make_unique<Gpp_LineBreakSeries>(std::move(pipSize), settings);
    default:
      return nullptr;
  }
}
