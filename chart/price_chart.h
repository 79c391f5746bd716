#pragma once
// The chart's own bars in the main pane: holds the drawer of the chart
// type and the pen width, scales the main pane to the visible bars, gives
// the data-window text of the bar under the mouse, and routes a change of
// chart type through the chart view (which builds the box series of
// types 3 to 6).
#include <memory>
#include <string>

#include "chart/chart_drawers.h"
#include "chart/chart_host.h"
#include "chart/data_source.h"
#include "chart/graph_element.h"

class PriceChart : public Gpp_SystemObject, public Gpp_DrawerOwner {
 public:
  // Candles, width 1.
  PriceChart(Gpp_Graph* graph, Gpp_ChartHost* host, const Gpp_DataSource* source);
  // From the object's element: "width", "type" and "drawer".
  PriceChart(Gpp_Graph* graph, Gpp_ChartHost* host, const Gpp_DataSource* source, const XML_Parser::Tag* element);
  ~PriceChart() override;

  // The drawer owner.
  const Gpp_BarSeries* drawerSeries() const override { return m_source ? m_source->series() : nullptr; }
  int penWidth() const override { return m_width; }
  bool isChartSelected() const override { return m_selected; }
  double pipSize() const override { return m_host ? m_host->pipSize() : 0; }

  // The object.
  bool hitTest(const Gpp_HitPoint& point) override;
  bool editProperties(EL_RunState* runState) override;
  std::string tooltipText() override { return dataWindowText(m_hovered); }
  Gpp_Cursor cursor() override { return 336; }
  bool drag(Gpp_GraphElement* hit, const Gpp_DragInfo& info) override;
  void beginDrag(const Gpp_DragInfo& info) override;
  Gpp_Interval barRange() override;
  Gpp_Interval valueRange(const Gpp_Interval& visibleBars) override;
  void draw(Gpp_DrawingContext& dc) override { m_drawer->draw(dc); }
  void onDataUpdate(EL_RunState*) override {}
  void onDataReload(EL_RunState*) override {}
  void moveLeft(double step) override;
  void moveRight(double step) override;
  void moveUp(double step) override;
  void moveDown(double step) override;
  bool isDeletable() override { return false; }
  std::int32_t classId() override { return 1; }
  std::string displayName() override;
  std::string firstTimeText() override;
  std::string lastTimeText() override;
  std::string classKey() override { return "PriceChart"; }
  void writeAttributes(XML_Parser::Writer& writer) override;

  // A line (0), bars (1) or candles (2) drawer; with notify the view is
  // told first when the type changes. Box types change only through
  // applyType and initFromXml.
  void setType(int type, bool notify);
  // The change made by the chart type page: false when nothing would
  // change or the view refuses.
  bool applyType(int type, const Gpp_ChartTypeSettings& settings);
  // After loading: the drawer from the element (null: default
  // parameters) and the view's series to match.
  void initFromXml(int type, const XML_Parser::Tag* drawerElement);

  // "Open = ...\nClose = ...\nHigh = ...\nLow  = ...\nTime = H:MM:SS D.MM.YYYY";
  // empty outside the series.
  std::string dataWindowText(int index) const;

  int type() const { return m_drawer->typeCode(); }
  Gpp_ChartDrawer& drawer() { return *m_drawer; }
  int width() const { return m_width; }
  void setWidth(int width) { m_width = width; }
  int hovered() const { return m_hovered; }

 private:
  void makeDrawer(int type, const XML_Parser::Tag* drawerElement);
  std::string timeText(double index);

  Gpp_ChartHost* m_host;
  const Gpp_DataSource* m_source;
  int m_hovered = -1;
  std::unique_ptr<Gpp_ChartDrawer> m_drawer;
  int m_width = 1;
};
