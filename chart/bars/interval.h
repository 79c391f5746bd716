#pragma once
// The two small value types of rulers, drawers and drawing objects: a range
// of doubles, and a linear map from one range onto another.

class Gpp_Interval {
 public:
  Gpp_Interval() = default;  // empty (not valid)
  Gpp_Interval(double a, double b, bool order = false) { set(a, b, order); }

  // lower = a, upper = b; with order the smaller goes to lower.
  void set(double a, double b, bool order = false);
  bool isValid() const { return m_valid; }
  double lower() const { return m_lower; }
  double upper() const { return m_upper; }
  double mid() const { return (m_lower + m_upper) / 2; }
  double length() const { return m_upper - m_lower; }

  // Widens this interval over another; an invalid one changes nothing, and
  // an invalid this becomes a copy of the other.
  void unite(const Gpp_Interval& other);
  // The common part when the two overlap (neither lies wholly above the
  // other), else the empty interval. Both are taken as lower <= upper.
  Gpp_Interval intersection(const Gpp_Interval& other) const;
  // v between the ends, in either orientation.
  bool containsEither(double v) const { return (m_lower <= v && v <= m_upper) || (m_upper <= v && v <= m_lower); }
  // Lower and upper swapped, not re-ordered.
  Gpp_Interval reversed() const;
  // Grows by length x (factor - 1), the anchor's share below and the rest
  // above (anchor 0.5 keeps the middle).
  void stretch(double factor, double anchor);
  void zoomIn(double factor) { stretch(1 / factor, 0.5); }
  void zoomOut(double factor) { stretch(factor, 0.5); }
  void shiftDown(double d) { m_lower -= d, m_upper -= d; }
  void shiftUp(double d) { m_lower += d, m_upper += d; }

 private:
  double m_lower = 0;
  double m_upper = 0;
  bool m_valid = false;
};

// y = intercept + x * slope from a source interval onto a target interval.
// A source of length 0 makes a constant transform (not valid): every value
// maps to the target's middle and every length to 0.
class Gpp_LinearTransform {
 public:
  Gpp_LinearTransform() = default;
  Gpp_LinearTransform(const Gpp_Interval& source, const Gpp_Interval& target);
  virtual ~Gpp_LinearTransform() = default;

  virtual double mapLength(double a, double b) const { return scale(b - a); }
  virtual double map(double x) const;
  virtual double unmapLength(double a, double b) const { return unscale(b - a); }
  virtual double unmap(double y) const;
  virtual double scale(double d) const;
  virtual double unscale(double d) const;

  bool isValid() const { return m_valid; }
  double intercept() const { return m_intercept; }
  double slope() const { return m_slope; }

 private:
  // For a constant transform the intercept holds the target's middle and
  // the slope the source's middle.
  double m_intercept = 0;
  double m_slope = 0;
  bool m_valid = false;
};
