#pragma once
// The price graph's auxiliary objects the user does not draw: the current
// price line (a member of the graph, shown or not), the cross-hairs (made
// and dropped by the view), the tick picker's rubber band (alive for one
// drag) and the news line (headline icons along the top of the main pane).
// None of them can be hit as an ordinary object, cloned or edited; only
// the news line is written to the chart's XML.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chart/chart_dialogs.h"
#include "chart/data_source.h"
#include "chart/graph_element.h"
#include "chart/price_graph.h"
#include "platform/gdi/dc.h"

class NewsStore;
class TimeRuler;

// The last close of the series as a horizontal line in the top pane with
// its price in the price ruler.
class CurPriceLine : public Gpp_SystemObject, public Gpp_ChartOverlay {
 public:
  CurPriceLine(Gpp_PriceGraph* graph, const Gpp_DataSource* source);
  void attachPane(PriceRuler* pane) { m_pane = pane; }

  void draw(Gpp_DrawingContext& dc) override;
  bool hitTest(const Gpp_HitPoint&) override { return false; }
  bool editProperties(EL_RunState*) override { return false; }
  bool isDeletable() override { return false; }
  void onDataUpdate(EL_RunState*) override {}
  void onDataReload(EL_RunState*) override {}
  std::int32_t classId() override { return 6; }
  std::string classKey() override { return "CurPriceLine"; }
  std::string displayName() override;
  void writeAttributes(XML_Parser::Writer&) override {}
  // Never written: the graph's flag stands for it.
  void saveXML(XML_Parser::Writer&) override {}

  void setVisible(bool visible) { m_visible = visible; }
  bool isVisible() const { return m_visible; }

 private:
  Gpp_PriceGraph* m_priceGraph;
  const Gpp_DataSource* m_source;
  platform::gdi::HPEN m_pen;
  bool m_visible = true;
};

// A horizontal and a vertical line through the mouse, drawn inverted, with
// the price and the time in the rulers.
class CrossHairs : public Gpp_SystemObject, public Gpp_ChartOverlay {
 public:
  explicit CrossHairs(Gpp_PriceGraph* graph);

  void draw(Gpp_DrawingContext& dc) override;
  void moveTo(int x, int y) override { m_x = x, m_y = y; }
  bool hitTest(const Gpp_HitPoint&) override { return false; }
  bool editProperties(EL_RunState*) override { return false; }
  bool isDeletable() override { return false; }
  void onDataUpdate(EL_RunState*) override {}
  void onDataReload(EL_RunState*) override {}
  std::string classKey() override { return "CrossHairs"; }
  std::string displayName() override { return "CrossHairs"; }
  void writeAttributes(XML_Parser::Writer&) override {}
  void saveXML(XML_Parser::Writer&) override {}

  int x() const { return m_x; }
  int y() const { return m_y; }

 private:
  Gpp_PriceGraph* m_priceGraph;
  platform::gdi::HPEN m_pen;
  int m_x = 0;
  int m_y = 0;
};

// The tick picker's dotted rectangle across every pane, from the bar
// where the drag began to the bar under the mouse. Releasing the mouse
// shows the spanned bars in the tick data dialog and removes the picker.
class TickPickerRect : public Gpp_SystemObject {
 public:
  TickPickerRect(Gpp_PriceGraph* graph, double bar, const Gpp_DataSource* source);

  void draw(Gpp_DrawingContext& dc) override;
  bool hitTest(const Gpp_HitPoint&) override { return false; }
  bool editProperties(EL_RunState*) override { return false; }
  void onDataUpdate(EL_RunState*) override {}
  void onDataReload(EL_RunState*) override {}
  Gpp_Cursor dragCursor() override { return 193; }
  bool drag(Gpp_GraphElement* hit, const Gpp_DragInfo& info) override;
  bool endDrag(Gpp_GraphElement* hit, const Gpp_DragInfo& info) override;
  std::string classKey() override { return "TickPickerRect"; }
  std::string displayName() override { return "TickPickerRect"; }
  void writeAttributes(XML_Parser::Writer&) override {}
  void saveXML(XML_Parser::Writer&) override {}

  // The first and last bar the dialog lists: ceil of the smaller bar (0
  // below the first bar), floor of the larger (the bar count beyond it).
  static void PickedRange(const Gpp_BarSeries& series, std::int32_t time1, std::int32_t time2, int& first, int& last);
  std::int32_t time1() const { return m_time1; }
  std::int32_t time2() const { return m_time2; }

 private:
  const Gpp_BarSeries* series() const { return m_source ? m_source->series() : nullptr; }

  Gpp_PriceGraph* m_priceGraph;
  const Gpp_DataSource* m_source;
  std::int32_t m_time1 = 0;
  std::int32_t m_time2 = 0;
  platform::gdi::HPEN m_pen;
};

// The picked bars of a chart as the tick data dialog reads them: the
// series' values and the chart's instrument and period.
class Gpp_TickPickerData : public Gpp_TickData {
 public:
  Gpp_TickPickerData(const Gpp_BarSeries& series, Gpp_ChartHost* host, std::int32_t instrument);
  int count() override;
  double close(int i) override;
  double upperValue(int i) override;
  double lowerValue(int i) override;
  double open(int i) override;
  int itemData(int i) override;
  OleDateTime dateTime(int i) override;
  void invalidateChart() override;
  std::int32_t instrument() override { return m_instrument; }
  std::int32_t period() override;
  std::string formatPrice(double x) override;

 private:
  const Gpp_BarSeries& m_series;
  Gpp_ChartHost* m_host;
  std::int32_t m_instrument;
};

// One headline as the news line keeps it: its local time in bar seconds
// and its text.
struct Gpp_NewsHeadline {
  std::int32_t time = 0;
  std::string text;
};

// Icons along the top of the main pane at the times of the news
// headlines; an icon's tooltip lists the headlines it stands for.
class NewsLine : public Gpp_SystemObject {
 public:
  static constexpr int kIconSize = 8;

  NewsLine(Gpp_PriceGraph* graph, const Gpp_DataSource* source);
  ~NewsLine() override;

  // Copies the headlines' texts and times: the store belongs to the data
  // manager's thread and changes under the chart.
  void setNews(const NewsStore& store);
  void setHeadlines(std::vector<Gpp_NewsHeadline> headlines);
  bool hasNews() const { return m_hasNews; }
  std::size_t headlineCount() const { return m_news.size(); }

  void draw(Gpp_DrawingContext& dc) override;
  bool hitTest(const Gpp_HitPoint& point) override;
  std::string tooltipText() override;
  bool editProperties(EL_RunState*) override { return false; }
  bool isDeletable() override { return false; }
  void onDataUpdate(EL_RunState*) override {}
  void onDataReload(EL_RunState*) override {}
  Gpp_Cursor cursor() override { return 1038; }
  Gpp_Cursor dragCursor() override { return 1019; }
  // Dragging on the line scrolls the chart as the background does.
  bool drag(Gpp_GraphElement* hit, const Gpp_DragInfo& info) override;
  void beginDrag(const Gpp_DragInfo& info) override;
  std::int32_t classId() override { return 11; }
  std::string classKey() override { return "NewsLine"; }
  std::string displayName() override;
  void writeAttributes(XML_Parser::Writer&) override {}

  // What the last drawing showed: headline index and icon left per icon.
  struct DrawnIcon {
    int index = 0;
    int left = 0;
  };
  const std::vector<DrawnIcon>& drawnIcons() const { return m_drawn; }
  int iconTop() const { return m_iconTop; }
  // The icon: 8 x 8, transparent where the picture is pure red.
  static const platform::gdi::Image& Icon();

 private:
  const Gpp_BarSeries* series() const { return m_source ? m_source->series() : nullptr; }
  double barOf(const Gpp_BarSeries& series, int index) const;

  Gpp_PriceGraph* m_priceGraph;
  const Gpp_DataSource* m_source;
  std::vector<Gpp_NewsHeadline> m_news;
  bool m_hasNews = false;
  int m_iconTop = 0;
  int m_firstIndex = -1;
  int m_lastIndex = -1;
  int m_hovered = -1;
  std::vector<DrawnIcon> m_drawn;
  double m_tolerance = 0;
};
