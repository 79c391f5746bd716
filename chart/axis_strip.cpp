/*
 * Maps an axis's visible scope onto the pixels of its screen strip. Values are gathered in the
 * data range, and the first mapping afterwards builds a transform that stays until a reset,
 * scroll, zoom or new strip drops it. The horizontal axis keeps a usable scope across builds,
 * while the vertical one takes the data range anew, so values must be reported before anything is
 * mapped.
 */
#include "chart/axis_strip.h"

#include <cmath>
#include <cstdio>

#include "chart/drawing_context.h"

void Gpp_AxisStrip::resetRange() {
  m_transform.reset();
  m_dataRange = Gpp_Interval();
}

void Gpp_AxisStrip::resetScale() {
  resetRange();
  m_scope = Gpp_Interval();
}

void Gpp_AxisStrip::setRect(double left, double top, double width, double height) {
  m_strip = {static_cast<int>(std::trunc(left)), static_cast<int>(std::trunc(top)), static_cast<int>(std::trunc(width)),
             static_cast<int>(std::trunc(height))};
  // The transform holds the old strip's pixels, so it must be rebuilt.
  m_transform.reset();
}

const Gpp_LinearTransform& Gpp_AxisStrip::setRange(const Gpp_Interval& range) {
  resetScale();
  addValueRange(range);
  return transform();
}

const Gpp_LinearTransform& Gpp_AxisStrip::transform() {
  if (!m_transform) makeTransform();
  // An override of makeTransform may leave none; the default one keeps the dereference below
  // valid.
  if (!m_transform) m_transform = std::make_unique<Gpp_LinearTransform>();
  return *m_transform;
}

void Gpp_HorizontalAxisStrip::makeTransform() {
  // Only an unusable scope is replaced, so scrolling and zooming survive a rebuild.
  if (!usable(m_scope)) m_scope = m_dataRange;
  m_transform = std::make_unique<Gpp_LinearTransform>(
      m_scope, Gpp_Interval(m_strip.left, m_strip.left + m_strip.width, true));
}

void Gpp_HorizontalAxisStrip::draw(Gpp_DrawingContext& dc) {
  dc.selectFramePen();
  dc.rectangle(m_strip.left, m_strip.top, m_strip.right(), m_strip.bottom(), true);
}

void Gpp_HorizontalAxisStrip::scrollLeft(double percent) {
  const double length = m_scope.length();
  if (percent >= 0) {
    m_scope.shiftDown(percent * length / 100);
  } else {
    // With data starting at 0 and a scope of length 100, this shows -3 to 97.
    const double lower = m_dataRange.lower() - 3;
    m_scope.set(lower, lower + length);
  }
  m_transform.reset();
}

void Gpp_HorizontalAxisStrip::scrollRight(double percent) {
  const double length = m_scope.length();
  if (percent >= 0) {
    m_scope.shiftUp(percent * length / 100);
  } else {
    // Data ending at 500 with length 100 gives 403 to 503.
    const double upper = m_dataRange.upper() + 3;
    m_scope.set(upper - length, upper);
  }
  m_transform.reset();
}

void Gpp_VerticalAxisStrip::makeTransform() {
  m_scope = m_dataRange;
  m_transform = std::make_unique<Gpp_LinearTransform>(
      m_scope, Gpp_Interval(m_strip.top, m_strip.top + m_strip.height, true));
}

void Gpp_VerticalAxisStrip::draw(Gpp_DrawingContext& dc) {
  dc.selectFramePen();
  dc.rectangle(m_strip.left, m_strip.top, m_strip.right(), m_strip.bottom(), true);
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", m_scope.lower());
  dc.selectRulerFont();
  dc.textOut(m_strip.left, m_strip.top, text);
}

double intPower(double x, int n) {
  double result = 1;
  double base = n < 0 ? 1 / x : x;
  for (unsigned long long e = n < 0 ? -static_cast<long long>(n) : n; e; e >>= 1) {
    if (e & 1) result *= base;
    base *= base;
  }
  return result;
}
