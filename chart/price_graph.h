#pragma once
// The graph of one chart view: one time ruler, the main pane and the price
// chart to begin with, the rulers and drawing context of a price chart, the
// eight drawing tools and the factories behind them, the overlay, the
// printed page with its caption and the picture for export.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "chart/chart_host.h"
#include "chart/data_source.h"
#include "chart/drawing_tools.h"
#include "chart/graph.h"
#include "platform/gdi/memory_canvas.h"

class PriceChart;
class NewsLine;
class OpenTradeLines;
class GTCLines;
class CrossHairs;
class CurPriceLine;
namespace XML_Parser {
class Tag;
class Writer;
}  // namespace XML_Parser

// Something drawn over the finished chart (cross-hairs, the current price
// line); it follows the mouse when it wants to.
class Gpp_ChartOverlay {
 public:
  virtual ~Gpp_ChartOverlay() = default;
  virtual void draw(Gpp_DrawingContext& dc) = 0;
  // The mouse position relative to the graph.
  virtual void moveTo(int x, int y) {}
};

class Gpp_PriceGraph : public Gpp_Graph {
 public:
  // Makes a drawing tool's object from its click; null makes none.
  using ObjectFactory = std::function<std::unique_ptr<Gpp_GraphObject>(Gpp_PriceGraph& graph, const Gpp_ToolPoint& point)>;

  // Builds an object of one class from its element of the chart's XML;
  // null builds nothing.
  using ElementFactory = std::function<std::unique_ptr<Gpp_GraphObject>(Gpp_PriceGraph& graph, const XML_Parser::Tag* element)>;
  // Builds an indicator of the older layout from its compiled name and
  // patch text.
  using OldIndicatorFactory = std::function<std::unique_ptr<Gpp_GraphObject>(
      Gpp_PriceGraph& graph, const std::string& compiledName, const std::string& patch)>;

  // The view passes left 0, top 16 (its caption bar) and margin 8.
  Gpp_PriceGraph(Gpp_ChartHost* host, const Gpp_DataSource* source, int left, int top, int margin);
  ~Gpp_PriceGraph() override;

  std::int32_t chartInstrument() const override { return instrument(); }
  std::string instrumentName(std::int32_t instrument) const override;
  int precision() const override;
  bool editProperties(EL_RunState* runState) override;
  Gpp_Cursor cursor() override { return 1014; }
  Gpp_Cursor dragCursor() override { return 1019; }
  void beginCell(int left, int top, int right, int bottom, TimeRuler& ruler, PriceRuler& pane) override;
  void drawOverlay(Gpp_DrawingContext& dc) override;
  std::unique_ptr<TimeRuler> createTimeRuler() override;
  std::unique_ptr<PriceRuler> createPane() override;
  std::unique_ptr<Gpp_DrawingContext> createDrawingContext(const Gpp_ColorScheme& scheme) override;
  // The page with a top margin of three 80ths of its height and the
  // caption with the view's title above the chart (called by printTo, under
  // the object lock: the title was asked for before).
  void print(platform::gdi::Dc& printer) override;
  // Printing goes through printPage.
  void draw(platform::gdi::Dc& dc, bool printing) override;
  // Asks the view for its title, then prints the page.
  void printPage(platform::gdi::Dc& printer);
  void setColorScheme(const Gpp_ColorScheme& scheme) override;
  bool mouseMove(int x, int y, std::string& tooltip, bool ctrl) override;

  // The "Graph" element, version 2: the current price line flag, the
  // colour scheme, the time rulers, the panes and every object that is not
  // dependent.
  void saveXML(XML_Parser::Writer& writer) override;
  // Nothing without an element; the version 2 reader when it has a
  // "version", else the reader of the older layout. Afterwards the graph
  // always has a time ruler, a pane and a price chart.
  void loadXML(const XML_Parser::Tag* element);
  // The factory of a class id of the chart's XML (classes whose objects
  // live outside the chart engine register theirs). An element of a class
  // from 1 to 14 with no factory is kept as it was read (Gpp_InertObject).
  static void setElementFactory(std::int32_t classId, ElementFactory factory);
  static void setOldIndicatorFactory(OldIndicatorFactory factory);

  // The chart's trading strategy (class 12; at most one): the object, none
  // without one.
  static constexpr std::int32_t kStrategyClass = 12;
  Gpp_GraphObject* strategy();
  // The current strategy deleted (not forced), the new one (none: only the
  // removal) attached to the main pane; the view is told. False when the
  // current one refused to go (the new one is dropped then).
  bool setStrategy(std::unique_ptr<Gpp_GraphObject> strategy);
  // The strategy's own answer; true without one.
  bool canRemoveStrategy();
  // Deleting the strategy tells the view.
  bool deleteObject(Gpp_GraphObject* object, bool force) override;
  bool deleteObjects(std::int32_t classId, bool includeDependent) override;

  std::int32_t instrument() const;
  PriceChart& priceChart() { return *m_priceChart; }
  const Gpp_DataSource* dataSource() const { return m_source; }
  Gpp_ChartHost* host() const { return m_chartHost; }

  // Four pixels of the ruler in bars, signed.
  double timeTolerance(TimeRuler& ruler);

  // The chart with the watermark in every pane, and a 16-pixel band on top
  // naming the application. The caller writes it to a file.
  std::unique_ptr<platform::gdi::MemoryCanvas> exportPicture(const platform::gdi::Dc& window);
  // The dealing centre's web address; starts as the host's.
  void setWatermarkText(std::string text) { m_watermark = std::move(text); }
  const std::string& watermarkText() const { return m_watermark; }
  // Background mixed 5% towards RulerText, but no darker than 48,48,48 on
  // average.
  static platform::gdi::COLORREF WatermarkColour(const Gpp_ColorScheme& scheme);

  // The drawing tools and what they make.
  Gpp_DrawingTool& tool(Gpp_ToolKind kind) { return *m_tools[static_cast<std::size_t>(kind)]; }
  void selectTool(Gpp_ToolKind kind) { setCurrentTool(&tool(kind)); }
  void setObjectFactory(Gpp_ToolKind kind, ObjectFactory factory) { m_factories[static_cast<std::size_t>(kind)] = std::move(factory); }
  // Vertical lines and tick pickers belong to no pane: their point loses it.
  std::unique_ptr<Gpp_GraphObject> createToolObject(Gpp_ToolKind kind, Gpp_ToolPoint& point);

  // Where the next indicator legend goes in the cell being drawn; each one
  // moves it right by its text width + 4.
  platform::gdi::POINT legendPosition() const { return m_legend; }
  void advanceLegend(int textWidth) { m_legend.x += textWidth + 4; }
  // The time ruler and pane of the cell being drawn.
  TimeRuler* cellRuler() const { return m_cellRuler; }
  PriceRuler* cellPane() const { return m_cellPane; }

  void setCrossHairs(std::unique_ptr<Gpp_ChartOverlay> crossHairs) { m_crossHairs = std::move(crossHairs); }
  Gpp_ChartOverlay* crossHairs() const { return m_crossHairs.get(); }
  // Cross-hairs made (at the mouse's last place) or dropped; true when
  // there are cross-hairs now.
  bool toggleCrossHairs();
  // The graph draws its own current price line (a CurPriceLine in the main
  // pane) unless another is set.
  void setCurrentPriceLine(std::unique_ptr<Gpp_ChartOverlay> line) { m_currentPriceLine = std::move(line); }
  Gpp_ChartOverlay* currentPriceLine() const { return m_currentPriceLine.get(); }
  void showCurrentPriceLine(bool shown) { m_currentPriceLineShown = shown; }
  bool currentPriceLineShown() const { return m_currentPriceLineShown; }

  // The lines a chart has at most once: each toggle deletes the one there
  // is or attaches a new one to the main pane.
  void toggleNewsLine();
  void toggleOpenTradeLines();
  void togglePendingOrderLines();
  NewsLine* newsLine() const { return m_newsLine; }
  OpenTradeLines* openTradeLines() const { return m_openTradeLines; }
  GTCLines* pendingOrderLines() const { return m_gtcLines; }
  // Called by those lines as they go.
  void forgetLine(const Gpp_GraphObject* line);

 protected:
  // A line of the older layout's "lines_a" by its type (1 horizontal, 2
  // vertical, 3 custom) with its pen; null for any other type.
  virtual std::unique_ptr<Gpp_GraphObject> makeOldLine(int type, const Gpp_Pen& pen, const XML_Parser::Tag* element);

 private:
  // The factories of the drawing tools, as a chart view's graph has them.
  void installObjectFactories();
  void loadVersion2(const XML_Parser::Tag* element);
  void loadOldLayout(const XML_Parser::Tag* element);
  std::unique_ptr<Gpp_GraphObject> buildObject(const XML_Parser::Tag* element);
  // Empties the object list: nothing selected or dragged, no price chart.
  void dropObjects();
  // Deletes the object when it is there (forced), else attaches the new
  // one to the main pane; the one there is afterwards or null.
  template <class Line>
  static std::unique_ptr<Gpp_GraphObject> keepLine(Line*& slot, std::unique_ptr<Line> line);
  template <class Line>
  Line* toggleLine(Line* current, std::unique_ptr<Line> made);
  // Replaces the panes; objects keep pointers to the old ones until they
  // are placed again.
  void dropPanes();
  // A time ruler, a pane and a price chart when loading left none; objects
  // on panes that are gone move to the first pane; pane object counts
  // recounted.
  void completeAfterLoad();

  Gpp_ChartHost* m_chartHost;
  const Gpp_DataSource* m_source;
  std::array<std::unique_ptr<Gpp_DrawingTool>, kToolKindCount> m_tools;
  std::array<ObjectFactory, kToolKindCount> m_factories;
  PriceChart* m_priceChart = nullptr;  // owned through the object list
  std::unique_ptr<Gpp_ChartOverlay> m_currentPriceLine;
  bool m_currentPriceLineShown = true;
  std::unique_ptr<Gpp_ChartOverlay> m_crossHairs;
  NewsLine* m_newsLine = nullptr;              // owned through the object list
  OpenTradeLines* m_openTradeLines = nullptr;  // owned through the object list
  GTCLines* m_gtcLines = nullptr;              // owned through the object list
  int m_mouseX = 0, m_mouseY = 0;              // relative to the graph
  std::string m_watermark;
  std::string m_printTitle;
  platform::gdi::POINT m_legend{0, 0};
  TimeRuler* m_cellRuler = nullptr;
  PriceRuler* m_cellPane = nullptr;
};
