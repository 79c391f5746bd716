#pragma once
// The common base of the chart's axes: the time ruler under the panes and
// the price ruler of each pane. An axis owns its screen strip, its visible
// scope, the data range its objects reported in this pass and a transform
// from scope to pixels built on first use; through its second interface the
// axis itself is that transform for every drawer and object.
#include <memory>

#include "chart/bars/interval.h"
#include "chart/graph_element.h"

class Gpp_AxisStrip : public Gpp_RectElement, public Gpp_LinearTransform {
 public:
  explicit Gpp_AxisStrip(Gpp_Graph* graph) : m_graph(graph) {}

  // The transform interface, forwarded to the current transform.
  double mapLength(double a, double b) const override { return current().mapLength(a, b); }
  double map(double x) const override { return current().map(x); }
  double unmapLength(double a, double b) const override { return current().unmapLength(a, b); }
  double unmap(double y) const override { return current().unmap(y); }
  double scale(double d) const override { return current().scale(d); }
  double unscale(double d) const override { return current().unscale(d); }

  virtual void makeTransform() = 0;
  virtual void addValueRange(const Gpp_Interval& range) { m_dataRange.unite(range); }
  virtual void layoutGrid(Gpp_DrawingContext& dc) = 0;
  // Drops the transform and empties the data range.
  virtual void resetRange();
  // Also empties the scope, so the next transform spans the data.
  virtual void resetScale();
  virtual void zoomIn(double f) { m_scope.zoomIn(f), m_transform.reset(); }
  virtual void zoomOut(double f) { m_scope.zoomOut(f), m_transform.reset(); }
  // Each value truncated toward zero.
  virtual void setRect(double left, double top, double width, double height);
  virtual void draw(Gpp_DrawingContext& dc) = 0;
  virtual void scrollLeft(double percent) {}
  virtual void scrollRight(double percent) {}

  // resetScale, then the range, then the transform built afresh.
  const Gpp_LinearTransform& setRange(const Gpp_Interval& range);
  const Gpp_LinearTransform& transform();

  const Gpp_Interval& scope() const { return m_scope; }
  void setScope(const Gpp_Interval& scope) { m_scope = scope, m_transform.reset(); }
  const Gpp_Interval& dataRange() const { return m_dataRange; }
  Gpp_Graph* graph() const { return m_graph; }

 protected:
  const Gpp_LinearTransform& current() const { return const_cast<Gpp_AxisStrip*>(this)->transform(); }
  // An interval of length 0 shows nothing and maps everything to one pixel:
  // it counts as empty.
  static bool usable(const Gpp_Interval& i) { return i.isValid() && i.length() != 0; }

  Gpp_Interval m_scope;
  Gpp_Interval m_dataRange;
  std::unique_ptr<Gpp_LinearTransform> m_transform;
  Gpp_Graph* m_graph;
};

// The base of the time ruler: scope onto the strip's horizontal extent.
class Gpp_HorizontalAxisStrip : public Gpp_AxisStrip {
 public:
  using Gpp_AxisStrip::Gpp_AxisStrip;
  Gpp_Cursor cursor() override { return kCursorSizeWE; }
  void makeTransform() override;
  void draw(Gpp_DrawingContext& dc) override;
  // A percentage of the scope; a negative one jumps to three bars before
  // the first bar (left) or after the last (right), keeping the zoom.
  void scrollLeft(double percent) override;
  void scrollRight(double percent) override;
};

// The base of the price ruler: the data range onto the vertical extent.
class Gpp_VerticalAxisStrip : public Gpp_AxisStrip {
 public:
  using Gpp_AxisStrip::Gpp_AxisStrip;
  Gpp_Cursor cursor() override { return kCursorSizeNS; }
  void makeTransform() override;
  void draw(Gpp_DrawingContext& dc) override;
};

// x raised to the whole power n.
double intPower(double x, int n);
