/*
 * Computes with ranges and with the linear maps built from two of them; a result that does not
 * exist comes back as an invalid object, not as an error.
 */
#include "chart/bars/interval.h"

#include <algorithm>

void Gpp_Interval::set(double a, double b, bool order) {
  m_lower = order ? std::min(a, b) : a;
  m_upper = order ? std::max(a, b) : b;
  m_valid = true;
}

void Gpp_Interval::unite(const Gpp_Interval& other) {
  if (!other.m_valid) return;
  if (!m_valid) {
    *this = other;
    return;
  }
  m_lower = std::min(m_lower, other.m_lower);
  m_upper = std::max(m_upper, other.m_upper);
}

// Ranges that just touch still overlap: 1..2 and 2..3 give the valid interval 2..2.
Gpp_Interval Gpp_Interval::intersection(const Gpp_Interval& other) const {
  if (!m_valid || !other.m_valid || m_lower > other.m_upper || other.m_lower > m_upper) return {};
  return Gpp_Interval(std::max(m_lower, other.m_lower), std::min(m_upper, other.m_upper));
}

Gpp_Interval Gpp_Interval::reversed() const {
  Gpp_Interval result = *this;
  result.m_lower = m_upper;
  result.m_upper = m_lower;
  return result;
}

// For 10..20 with factor 2 and anchor 0.25, c is 10: the lower end drops by 2.5 and the upper
// rises by 7.5, giving 7.5..27.5.
void Gpp_Interval::stretch(double factor, double anchor) {
  const double c = length() * (factor - 1);
  m_lower -= c * anchor;
  m_upper += c * (1 - anchor);
}

Gpp_LinearTransform::Gpp_LinearTransform(const Gpp_Interval& source, const Gpp_Interval& target) {
  if (source.length() == 0) {
    m_slope = source.mid();
    m_intercept = target.mid();
    return;
  }
  m_valid = true;
  m_slope = target.length() / source.length();
  // Source 0..10 onto target 300..100 gives slope -20 and intercept 300, so 5 maps to 200; a
  // reversed target needs no special case.
  m_intercept = target.lower() - source.lower() * m_slope;
}

double Gpp_LinearTransform::map(double x) const { return m_valid ? m_intercept + x * m_slope : m_intercept; }
double Gpp_LinearTransform::unmap(double y) const { return m_valid ? (y - m_intercept) / m_slope : m_slope; }
double Gpp_LinearTransform::scale(double d) const { return m_valid ? d * m_slope : 0; }
double Gpp_LinearTransform::unscale(double d) const { return m_valid ? d / m_slope : 0; }
