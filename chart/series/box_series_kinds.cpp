// The four kinds of box series. The comparisons of Point and Figure, Renko
// and Kagi keep half a pip of margin, so a close that only touches a level
// (within the prices' rounding) does not move the chart; line break
// compares plainly.
#include <algorithm>
#include <utility>

#include "chart/series/box_series.h"

namespace {
// A zero or negative parameter would make a box of no height: the loops
// would divide by zero or never end.
std::int32_t AtLeastOne(std::int32_t value) { return std::max(value, 1); }
}  // namespace

// --- Point and Figure ---

Gpp_PointFigureSeries::Gpp_PointFigureSeries(PipSizeProvider pipSize, const Gpp_ChartTypeSettings& settings)
    : Gpp_BoxSeries(std::move(pipSize)),
      m_boxPips(AtLeastOne(settings.boxSize)),
      m_reversalBoxes(AtLeastOne(settings.reversal)) {}

void Gpp_PointFigureSeries::reset() { m_box = m_pip * m_boxPips; }

void Gpp_PointFigureSeries::start(const Gpp_Bar& first) { startBox(first, m_box); }

void Gpp_PointFigureSeries::addBar(const Gpp_Bar& bar) {
  const double x = bar.close;
  Gpp_Bar& q = last();
  const double turn = m_reversalBoxes * m_box;
  if (q.close > q.open) {  // a column of X
    if (x > q.high + m_box + m_half) {
      q.high += FloorQuotient(x - q.high, m_box) * m_box;
      q.close = q.high;
    } else if (x + m_half < q.high - turn) {
      const double top = q.high - m_box;
      const double bottom = FloorQuotient(x, m_box) * m_box;
      append(bar.time, top, top, bottom, bottom);
    }
  } else {  // a column of O
    if (x + m_half < q.low - m_box) {
      q.low -= FloorQuotient(q.low - x, m_box) * m_box;
      q.close = q.low;
    } else if (q.low + turn + m_half < x) {
      const double bottom = q.low + m_box;
      const double top = CeilQuotient(x, m_box) * m_box;
      append(bar.time, bottom, top, bottom, top);
    }
  }
}

// --- Renko ---

Gpp_RenkoSeries::Gpp_RenkoSeries(PipSizeProvider pipSize, const Gpp_ChartTypeSettings& settings)
    : Gpp_BoxSeries(std::move(pipSize)), m_brickPips(AtLeastOne(settings.brickSize)) {}

void Gpp_RenkoSeries::reset() { m_brick = m_pip * m_brickPips; }

void Gpp_RenkoSeries::start(const Gpp_Bar& first) { startBox(first, m_brick); }

void Gpp_RenkoSeries::addBar(const Gpp_Bar& bar) {
  const double x = bar.close;
  const Gpp_Bar q = last();
  if (q.high + m_brick + m_half < x) {
    const double k = FloorQuotient(x - q.high, m_brick);
    double from = q.high;
    for (double j = 0; j < k; ++j, from += m_brick) append(bar.time, from, from + m_brick, from, from + m_brick);
  } else if (x + m_half < q.low - m_brick) {
    const double k = FloorQuotient(q.low - x, m_brick);
    double from = q.low;
    for (double j = 0; j < k; ++j, from -= m_brick) append(bar.time, from, from, from - m_brick, from - m_brick);
  }
}

// --- Kagi ---

Gpp_KagiSeries::Gpp_KagiSeries(PipSizeProvider pipSize, const Gpp_ChartTypeSettings& settings)
    : Gpp_BoxSeries(std::move(pipSize)), m_reversalPips(AtLeastOne(settings.kagiReversal)) {}

void Gpp_KagiSeries::reset() {
  m_reversal = m_pip * m_reversalPips;
  m_up = m_thick = m_changed = false;
}

void Gpp_KagiSeries::start(const Gpp_Bar& first) {
  const double x = first.close;
  append(first.time, x, x, x, x);
  m_priorHigh = m_priorLow = x;
}

// A new line starting where the current one ends, running the other way.
void Gpp_KagiSeries::reverse(std::int32_t time, bool up) {
  const double at = last().close;
  if (up)
    m_priorLow = at;
  else
    m_priorHigh = at;
  m_up = up;
  m_changed = false;
  append(time, at, at, at, at);
}

void Gpp_KagiSeries::addBar(const Gpp_Bar& bar) {
  const double x = bar.close;
  // At most two rounds: a reversal starts the new line, and the same close
  // then extends it.
  for (;;) {
    Gpp_Bar& q = last();
    if (exceeds(x, q.close)) {
      if (!m_up) {
        if (!exceeds(x - q.close, m_reversal)) return;
        reverse(bar.time, true);
        continue;
      }
      q.close = q.high = x;
      if (m_thick) return;
      if (exceeds(x, m_priorHigh)) {
        q.open = m_priorHigh;
        m_changed = m_thick = true;
      } else if (!m_changed) {
        q.open = x;
      }
      return;
    }
    if (m_up) {
      if (!exceeds(q.close - x, m_reversal)) return;
      reverse(bar.time, false);
      continue;
    }
    q.close = q.low = x;
    // A thick down line stays thick from its start until it breaks the
    // prior low; a thin one is thin down to its close. (The drawer draws a
    // line thick from the start to open and thin beyond, so the down line's
    // open must stay at its start while it is thick.)
    if (m_thick) {
      if (exceeds(m_priorLow, x)) {
        q.open = m_priorLow;
        m_changed = true;
        m_thick = false;
      }
    } else if (!m_changed) {
      q.open = x;
    }
    return;
  }
}

// --- line break ---

Gpp_LineBreakSeries::Gpp_LineBreakSeries(PipSizeProvider pipSize, const Gpp_ChartTypeSettings& settings)
    : Gpp_BoxSeries(std::move(pipSize)), m_lineCount(AtLeastOne(settings.lineCount)) {}

void Gpp_LineBreakSeries::reset() {
  m_ring.assign(static_cast<std::size_t>(m_lineCount), 0.0);
  ringClear();
  m_up = false;
}

void Gpp_LineBreakSeries::ringAdd(double value) {
  if (m_ringCount < m_lineCount) {
    m_ring[static_cast<std::size_t>(m_ringCount++)] = value;
    return;
  }
  m_ring[static_cast<std::size_t>(m_ringPos)] = value;
  m_ringPos = (m_ringPos + 1) % m_lineCount;
}

double Gpp_LineBreakSeries::ringOldest() const {
  return m_ring[static_cast<std::size_t>(m_ringCount < m_lineCount ? 0 : m_ringPos)];
}

void Gpp_LineBreakSeries::newLine(std::int32_t time, double from, double to) {
  if (to > from)
    append(time, from, to, from, to);
  else
    append(time, from, from, to, to);
  ringAdd(from);
}

void Gpp_LineBreakSeries::start(const Gpp_Bar& first) {
  m_up = first.close > first.open;
  newLine(first.time, first.open, first.close);
}

void Gpp_LineBreakSeries::addBar(const Gpp_Bar& bar) {
  const double x = bar.close;
  const Gpp_Bar q = last();
  if (m_up) {
    if (x > q.high) {
      newLine(bar.time, q.high, x);
    } else if (ringOldest() > x) {
      ringClear();
      m_up = false;
      newLine(bar.time, q.low, x);
    }
  } else {
    if (x < q.low) {
      newLine(bar.time, q.low, x);
    } else if (ringOldest() < x) {
      ringClear();
      m_up = true;
      newLine(bar.time, q.high, x);
    }
  }
}
