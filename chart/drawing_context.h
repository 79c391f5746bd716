#pragma once
// The one drawing interface the chart engine gives to rulers, drawers,
// drawing objects, indicators and strategies. It holds the off-screen
// canvas of the graph, the pens, brushes and fonts made from the colour
// scheme, a pen mapper (black pens for printing), the clip of the cell being
// drawn and that cell's two transforms (bar index to x, value to y). It
// draws only through platform/gdi.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "chart/bars/interval.h"
#include "chart/color_scheme.h"
#include "platform/gdi/memory_canvas.h"

struct Gpp_Rect;

class Gpp_Graph;

// Turns pens and colours into what the output needs. The identity on
// screen.
class Gpp_PenMapper {
 public:
  virtual ~Gpp_PenMapper() = default;
  virtual platform::gdi::HPEN mapPen(const platform::gdi::HPEN& pen) { return pen; }
  virtual platform::gdi::COLORREF mapTextColor(platform::gdi::COLORREF color) { return color; }
  virtual platform::gdi::COLORREF mapBkColor(platform::gdi::COLORREF color) { return color; }
};

// Printing: every pen black (same style and width, made once per pair),
// texts black, backgrounds white.
class Gpp_MonochromePenMapper : public Gpp_PenMapper {
 public:
  platform::gdi::HPEN mapPen(const platform::gdi::HPEN& pen) override;
  platform::gdi::COLORREF mapTextColor(platform::gdi::COLORREF) override { return 0; }
  platform::gdi::COLORREF mapBkColor(platform::gdi::COLORREF) override { return platform::gdi::RGB(255, 255, 255); }

 private:
  std::map<int, platform::gdi::HPEN> m_black;  // key: style << 8 | width
};

// A text written with ExtTextOut at (x + dx, y + dy); with ETO_OPAQUE its
// rectangle is filled with `color`.
struct Gpp_TextOutRecord {
  int x = 0;
  int y = 0;
  int dx = 0;
  int dy = 0;
  unsigned options = 0;
  platform::gdi::RECT rect;
  std::string text;
  platform::gdi::COLORREF color = 0;
};

// A font of height floor(height + 0.5) and half that width, Cyrillic
// character set.
platform::gdi::HFONT Gpp_CreateFont(double height, const std::string& face, int weight, bool italic, bool underline);

class Gpp_DrawingContext {
 public:
  Gpp_DrawingContext(Gpp_Graph* graph, const Gpp_ColorScheme& scheme);
  virtual ~Gpp_DrawingContext();
  Gpp_DrawingContext(const Gpp_DrawingContext&) = delete;
  Gpp_DrawingContext& operator=(const Gpp_DrawingContext&) = delete;

  Gpp_Graph* graph() const { return m_graph; }

  // Makes the pens and brushes of the scheme again; fonts follow on first
  // use.
  void setScheme(const Gpp_ColorScheme& scheme);
  const Gpp_ColorScheme& scheme() const { return m_scheme; }

  // A canvas of the backend of the window's context, of the graph's size,
  // filled with the background brush and in a fresh drawing state (the last
  // one, cleared, when size and backend are the same).
  void prepareCanvas(const platform::gdi::Dc& windowDc, int width, int height);
  // A frame drawn on the canvas kept from the frame before (made anew and
  // drawn whole when the size or the window's backend changed): `draw`
  // runs once with its calls kept, and the canvas is painted only where
  // they differ from the last frame's (all of it when most of the picture
  // changed). The area painted, in canvas pixels; empty when nothing
  // changed.
  platform::gdi::RECT drawChanges(const platform::gdi::Dc& windowDc, int width, int height,
                                  const std::function<void()>& draw);
  platform::gdi::MemoryCanvas* canvas() { return m_canvas.get(); }
  void useMonochromeMapper();
  Gpp_PenMapper& penMapper() { return *m_mapper; }

  // The canvas's context (one that draws nowhere before the first canvas).
  platform::gdi::Dc& hdc();
  void blit(platform::gdi::Dc& target, int x, int y);

  // The cell being drawn, set by the graph.
  void setClipRect(int left, int top, int right, int bottom);
  const platform::gdi::RECT& clipRect() const { return m_clipRect; }
  void applyClip(bool recreate);
  void clearClip(bool deleteRegion);
  void setPaneFlags(bool first, bool last) { m_isFirstPane = first, m_isLastPane = last; }
  bool isFirstPane() const { return m_isFirstPane; }
  bool isLastPane() const { return m_isLastPane; }
  // The transforms of the cell's time ruler and pane, and the visible bars.
  // The context does not own them.
  void setCellTransforms(const Gpp_LinearTransform* barToX, const Gpp_LinearTransform* valueToY, const Gpp_Interval& visible);
  // While set (by an object with its own scale) valueToY goes through it.
  void setOwnScale(const Gpp_LinearTransform* transform) { m_ownScale = transform; }
  void clearOwnScale() { m_ownScale = nullptr; }

  double barToX(double bar) const;
  double valueToY(double value) const;
  // The inverses: the fractional bar of a pixel x, the value of a pixel y.
  double xToBar(double x) const;
  double yToValue(double y) const;
  // A distance in pixels as bars.
  double pixelsToBars(double pixels) const;
  Gpp_Interval visibleRange() const { return m_visible; }

  // Pens, brushes and modes.
  platform::gdi::HPEN selectPen(const platform::gdi::HPEN& pen, int rop = platform::gdi::R2_COPYPEN);
  platform::gdi::HPEN selectFramePen() { return selectPen(m_framePen); }
  platform::gdi::HPEN selectGridPen() { return selectPen(m_gridPen); }
  platform::gdi::HPEN selectGridSeparatorPen() { return selectPen(m_gridSeparatorPen); }
  platform::gdi::HGDIOBJ selectObject(const platform::gdi::HGDIOBJ& object) { return hdc().SelectObject(object); }
  platform::gdi::HGDIOBJ selectStockObject(int id) { return hdc().SelectStockObject(id); }
  void setTextColor(platform::gdi::COLORREF color);
  void setBkColor(platform::gdi::COLORREF color);
  void setRulerTextColor() { setTextColor(m_scheme[Gpp_ColorScheme::RulerText]); }
  void setBackgroundBkColor() { setBkColor(m_scheme[Gpp_ColorScheme::Background]); }
  void setBkMode(int mode) { hdc().SetBkMode(mode); }
  void setTransparent() { setBkMode(platform::gdi::TRANSPARENT); }
  void setXorMode() { hdc().SetROP2(platform::gdi::R2_NOTXORPEN); }
  void setTextMode(platform::gdi::COLORREF color, int bkMode, unsigned align);

  // Fonts: made on first use; each returns its pixel height.
  int rulerFont();
  int labelFont();
  void selectRulerFont();
  void selectLabelFont();

  const platform::gdi::HPEN& framePen() const { return m_framePen; }
  const platform::gdi::HPEN& gridPen() const { return m_gridPen; }
  const platform::gdi::HPEN& gridSeparatorPen() const { return m_gridSeparatorPen; }
  const platform::gdi::HPEN& chartPen() const { return m_chartPen; }
  const platform::gdi::HBRUSH& backgroundBrush() const { return m_backgroundBrush; }
  const platform::gdi::HBRUSH& candleUpBrush() const { return m_candleUpBrush; }
  const platform::gdi::HBRUSH& candleDownBrush() const { return m_candleDownBrush; }

  // Drawing; coordinates are rounded as floor(v + 0.5).
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void line(double x1, double y1, double x2, double y2);
  void rectangle(double left, double top, double right, double bottom, bool hollow);
  void square(double x, double y, double half);
  // A selection handle: drawn inverted, so drawing it again takes it away.
  void drawHandle(double x, double y, double half);
  // A round handle of radius r, inverted; pen, brush and mix mode are put
  // back afterwards.
  void drawRoundHandle(double x, double y, double r);
  // Shapes with their coordinates rounded as floor(v + 0.5).
  void ellipse(double left, double top, double right, double bottom);
  // Counter-clockwise from the ray toward the start point to the ray toward
  // the end point.
  void arc(double left, double top, double right, double bottom, double xStart, double yStart, double xEnd, double yEnd);
  platform::gdi::SIZE textExtent(std::string_view text);
  void textOut(double x, double y, std::string_view text);
  void textOutAligned(double x, double y, std::string_view text, unsigned align);
  void textOutRect(const Gpp_TextOutRecord& record);
  // The trade arrow of the given height at (x, y), pointing down or up,
  // with or without its base; its bounding rectangle into `outRect` (may
  // be null), drawn only when `draw` is set.
  void drawArrow(double x, double y, int height, bool down, bool withBase, Gpp_Rect* outRect, bool draw);
  void penLine(const platform::gdi::HPEN& pen, double x1, double y1, double x2, double y2);

 protected:
  // Each replaces the font of its kind and returns its pixel height.
  virtual platform::gdi::HFONT createLabelFont(int& height) = 0;
  virtual platform::gdi::HFONT createRulerFont(int& height) = 0;

 private:
  void selectFont(const platform::gdi::HFONT& font);

  platform::gdi::HPEN m_framePen;
  platform::gdi::HPEN m_gridPen;
  platform::gdi::HPEN m_gridSeparatorPen;
  platform::gdi::HPEN m_chartPen;
  platform::gdi::HBRUSH m_backgroundBrush;
  platform::gdi::HBRUSH m_candleUpBrush;
  platform::gdi::HBRUSH m_candleDownBrush;
  platform::gdi::HFONT m_rulerFont;
  platform::gdi::HFONT m_labelFont;
  int m_rulerFontHeight = 0;
  int m_labelFontHeight = 0;
  // Whether the canvas can serve a window of that backend at that size;
  // otherwise a new one is made (unfilled).
  bool canvasFits(const platform::gdi::Dc& windowDc, int width, int height);

  std::unique_ptr<platform::gdi::MemoryCanvas> m_canvas;
  const std::type_info* m_canvasKind = nullptr;  // of the window the canvas was made for
  // The calls of the frame drawChanges left on the canvas; none once the
  // canvas was drawn otherwise.
  std::unique_ptr<platform::gdi::Dc::Frame> m_lastFrame;
  std::unique_ptr<platform::gdi::Dc> m_idleDc;
  Gpp_Graph* m_graph;
  std::unique_ptr<Gpp_PenMapper> m_mapper;
  bool m_isFirstPane = false;
  bool m_isLastPane = false;
  platform::gdi::RECT m_clipRect;
  platform::gdi::HRGN m_clipRegion;
  Gpp_ColorScheme m_scheme;
  const Gpp_LinearTransform* m_barToX = nullptr;
  const Gpp_LinearTransform* m_valueToY = nullptr;
  Gpp_Interval m_visible;
  const Gpp_LinearTransform* m_ownScale = nullptr;
};

// The context of a price graph: ruler texts in Verdana 12/6, labels in
// Verdana 12/5.
class Gpp_PriceDrawingContext : public Gpp_DrawingContext {
 public:
  using Gpp_DrawingContext::Gpp_DrawingContext;
  int fontsMade() const { return m_fontsMade; }

 protected:
  platform::gdi::HFONT createLabelFont(int& height) override;
  platform::gdi::HFONT createRulerFont(int& height) override;

 private:
  int m_fontsMade = 0;
};
