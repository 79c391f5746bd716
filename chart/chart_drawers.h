#pragma once
// The drawers of a price chart: one per chart type (line, bars, candles,
// Point and Figure, Renko, Kagi, line break). Each walks the visible bars,
// folds bars that share a pixel column, and draws through the drawing
// context.
#include <memory>

#include "chart/bars/bar_series.h"
#include "chart/series/chart_type_settings.h"
#include "platform/gdi/gdi_types.h"

class Gpp_DrawingContext;
namespace XML_Parser {
class Tag;
class Writer;
}  // namespace XML_Parser

// What a drawer needs of the price chart it draws.
class Gpp_DrawerOwner {
 public:
  virtual ~Gpp_DrawerOwner() = default;
  // The bars to draw (the box series for types 3 to 6); null for none.
  virtual const Gpp_BarSeries* drawerSeries() const = 0;
  virtual int penWidth() const { return 1; }
  virtual bool isChartSelected() const { return false; }
  virtual double pipSize() const = 0;
};

// A hit query: fractional bar index, value and value tolerance.
struct Gpp_DrawerHitQuery {
  double x = 0;
  double y = 0;
  double tolerance = 0;
};

class Gpp_ChartDrawer {
 public:
  explicit Gpp_ChartDrawer(Gpp_DrawerOwner& owner) : m_owner(owner) {}
  virtual ~Gpp_ChartDrawer() = default;

  virtual void accumulate(Gpp_DrawingContext& dc, int i) {}
  virtual void emit(Gpp_DrawingContext& dc, int i, int x, int minPixels) {}
  virtual int typeCode() const = 0;
  virtual void draw(Gpp_DrawingContext& dc) = 0;
  // The bar nearest x when the value lies within it (and x within a
  // quarter bar of it).
  virtual bool hitTest(const Gpp_DrawerHitQuery& query);
  virtual void getSettings(Gpp_ChartTypeSettings& settings) const {}
  virtual void setSettings(const Gpp_ChartTypeSettings& settings) {}
  virtual bool settingsDiffer(const Gpp_ChartTypeSettings& settings) const { return false; }
  virtual void writeXml(XML_Parser::Writer& writer) const {}
  // The parameters from the "drawer" element; a missing or unusable one
  // keeps the default.
  virtual void readXml(const XML_Parser::Tag* element) {}

  // Visits every bar of [from, to], at most about one per screen pixel
  // column and always the last, and emits a column wherever x moved on by
  // minPixels.
  void drawRange(Gpp_DrawingContext& dc, int from, int to, int minPixels);

  // The drawer of a type code; an unknown code gives candles.
  static std::unique_ptr<Gpp_ChartDrawer> create(int typeCode, Gpp_DrawerOwner& owner);

 protected:
  // The visible bars of the series; false when there are none.
  bool visibleBars(Gpp_DrawingContext& dc, int& from, int& to) const;
  static int pixelX(Gpp_DrawingContext& dc, double bar);
  static int pixelY(Gpp_DrawingContext& dc, double value);
  static double pixelsPerBar(Gpp_DrawingContext& dc);
  const Gpp_BarSeries& series() const { return *m_owner.drawerSeries(); }

  Gpp_DrawerOwner& m_owner;
  int m_lastColumn = 0;
  platform::gdi::HPEN m_pen;
};

class Gpp_LineDrawer : public Gpp_ChartDrawer {
 public:
  using Gpp_ChartDrawer::Gpp_ChartDrawer;
  int typeCode() const override { return 0; }
  void accumulate(Gpp_DrawingContext& dc, int i) override;
  void emit(Gpp_DrawingContext& dc, int i, int x, int minPixels) override;
  void draw(Gpp_DrawingContext& dc) override;
  bool hitTest(const Gpp_DrawerHitQuery& query) override;

 private:
  double m_current = 0, m_high = 0, m_low = 0;
};

// Bars, candles, Renko and line break: columns of high, low, open, close.
class Gpp_BarFamilyDrawer : public Gpp_ChartDrawer {
 public:
  using Gpp_ChartDrawer::Gpp_ChartDrawer;
  void accumulate(Gpp_DrawingContext& dc, int i) override;
  void emit(Gpp_DrawingContext& dc, int i, int x, int minPixels) override;
  void draw(Gpp_DrawingContext& dc) override;
  virtual void drawColumn(Gpp_DrawingContext& dc, bool wide, int x, int yHigh, int yLow, int yOpen, int yClose) = 0;

 protected:
  virtual void beginDraw(Gpp_DrawingContext& dc) {}
  virtual void endDraw(Gpp_DrawingContext& dc) {}
  double m_pendingHigh = -1, m_pendingLow = -1, m_currentHigh = 0, m_currentLow = 0, m_pendingOpen = 0;
};

class Gpp_BarsDrawer : public Gpp_BarFamilyDrawer {
 public:
  using Gpp_BarFamilyDrawer::Gpp_BarFamilyDrawer;
  int typeCode() const override { return 1; }
  void drawColumn(Gpp_DrawingContext& dc, bool wide, int x, int yHigh, int yLow, int yOpen, int yClose) override;
  // min(4, trunc(pixels per bar / 2) - 1), not below 0.
  static int tickHalfWidth(double pixelsPerBar);

 protected:
  void beginDraw(Gpp_DrawingContext& dc) override;
  void endDraw(Gpp_DrawingContext& dc) override;

 private:
  platform::gdi::HPEN m_previous;
  int m_tick = 0;
};

class Gpp_CandlesDrawer : public Gpp_BarFamilyDrawer {
 public:
  using Gpp_BarFamilyDrawer::Gpp_BarFamilyDrawer;
  int typeCode() const override { return 2; }
  void drawColumn(Gpp_DrawingContext& dc, bool wide, int x, int yHigh, int yLow, int yOpen, int yClose) override;
  // max(1, trunc(pixels per bar / 4)).
  static int bodyHalfWidth(double pixelsPerBar);

 protected:
  void beginDraw(Gpp_DrawingContext& dc) override;
  void endDraw(Gpp_DrawingContext& dc) override;

 private:
  platform::gdi::HPEN m_previous;
  platform::gdi::HPEN m_bodyPen;
  int m_body = 1;
};

// Renko (type 4, "BrickSize") and line break (type 6, "LineCount"): drawn
// as candles, with one parameter.
class Gpp_OneParameterCandlesDrawer : public Gpp_CandlesDrawer {
 public:
  Gpp_OneParameterCandlesDrawer(Gpp_DrawerOwner& owner, int typeCode);
  int typeCode() const override { return m_type; }
  void getSettings(Gpp_ChartTypeSettings& settings) const override;
  void setSettings(const Gpp_ChartTypeSettings& settings) override;
  bool settingsDiffer(const Gpp_ChartTypeSettings& settings) const override;
  void writeXml(XML_Parser::Writer& writer) const override;
  void readXml(const XML_Parser::Tag* element) override;
  int parameter() const { return m_parameter; }

 private:
  int m_type;
  int m_parameter;
};

class Gpp_PointFigureDrawer : public Gpp_ChartDrawer {
 public:
  using Gpp_ChartDrawer::Gpp_ChartDrawer;
  int typeCode() const override { return 3; }
  void emit(Gpp_DrawingContext& dc, int i, int x, int minPixels) override;
  void draw(Gpp_DrawingContext& dc) override;
  void getSettings(Gpp_ChartTypeSettings& settings) const override;
  void setSettings(const Gpp_ChartTypeSettings& settings) override;
  bool settingsDiffer(const Gpp_ChartTypeSettings& settings) const override;
  void writeXml(XML_Parser::Writer& writer) const override;
  void readXml(const XML_Parser::Tag* element) override;

 private:
  int m_boxSize = 6;
  int m_reversal = 3;
  double m_box = 0;
  int m_half = 1;
  platform::gdi::HPEN m_lightPen;
};

class Gpp_KagiDrawer : public Gpp_ChartDrawer {
 public:
  using Gpp_ChartDrawer::Gpp_ChartDrawer;
  int typeCode() const override { return 5; }
  void emit(Gpp_DrawingContext& dc, int i, int x, int minPixels) override;
  void draw(Gpp_DrawingContext& dc) override;
  void getSettings(Gpp_ChartTypeSettings& settings) const override { settings.kagiReversal = m_reversal; }
  void setSettings(const Gpp_ChartTypeSettings& settings) override;
  bool settingsDiffer(const Gpp_ChartTypeSettings& settings) const override { return settings.kagiReversal != m_reversal; }
  void writeXml(XML_Parser::Writer& writer) const override;
  void readXml(const XML_Parser::Tag* element) override;

 private:
  int m_reversal = 100;
  double m_tolerance = 0;
  bool m_first = true;
  platform::gdi::HPEN m_thin, m_thick, m_lastPen;
};
