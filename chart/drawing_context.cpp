/*
 * Wraps the surface a chart is painted on: an off-screen canvas, or an idle recording DC until
 * there is one. Positions in bars and values are converted by the cell's transforms, pens and text
 * colours pass through a replaceable mapper, and coordinates are rounded to pixels last. A frame
 * starts with prepareCanvas() or drawChanges() and reaches its target through blit(). Many calls
 * leave pens, brushes and modes selected in the DC, so drawing code sets what it depends on.
 */
#include "chart/drawing_context.h"

#include <typeinfo>

#include "chart/object_helpers.h"
#include "platform/gdi/recording_dc.h"

namespace g = platform::gdi;

g::HPEN Gpp_MonochromePenMapper::mapPen(const g::HPEN& pen) {
  // A null pen, or one already black, needs no replacement.
  if (!pen || pen->log().color == 0) return pen;
  // Colour is left out of the key because every replacement is black. Style 2 with width 3 gives 2
  // * 256 + 3 = 515; keys stay distinct as long as widths are below 256.
  const int key = pen->log().style << 8 | pen->log().width;
  auto& black = m_black[key];
  if (!black) black = g::CreatePen(pen->log().style, pen->log().width, 0);
  return black;
}

g::HFONT Gpp_CreateFont(double height, const std::string& face, int weight, bool italic, bool underline) {
  g::LogFont f;
  f.height = g::RoundPixel(height);
  // The width follows the rounded height: 12 gives 6.
  f.width = f.height / 2;
  f.weight = weight;
  f.italic = italic;
  f.underline = underline;
  f.charSet = g::RUSSIAN_CHARSET;
  f.face = face;
  return g::CreateFontIndirect(f);
}

// The idle DC gives hdc() something to return before the first canvas exists.
Gpp_DrawingContext::Gpp_DrawingContext(Gpp_Graph* graph, const Gpp_ColorScheme& scheme)
    : m_idleDc(std::make_unique<g::RecordingDc>(0, 0)), m_graph(graph), m_mapper(std::make_unique<Gpp_PenMapper>()) {
  m_idleDc->SetTrace(nullptr);
  setScheme(scheme);
}

Gpp_DrawingContext::~Gpp_DrawingContext() = default;

void Gpp_DrawingContext::setScheme(const Gpp_ColorScheme& scheme) {
  m_scheme = scheme;
  using S = Gpp_ColorScheme;
  m_framePen = g::CreatePen(g::PS_SOLID, 1, scheme[S::Frame]);
  m_gridPen = g::CreatePen(g::PS_DOT, 1, scheme[S::Grid]);
  m_gridSeparatorPen = g::CreatePen(g::PS_DOT, 1, scheme[S::GridSeparator]);
  m_chartPen = g::CreatePen(g::PS_SOLID, 1, scheme[S::Chart]);
  m_backgroundBrush = g::CreateSolidBrush(scheme[S::Background]);
  m_candleUpBrush = g::CreateSolidBrush(scheme[S::CandleUp]);
  m_candleDownBrush = g::CreateSolidBrush(scheme[S::CandleDown]);
  // Both fonts are only dropped here; rulerFont() and labelFont() make them again at the next use.
  m_rulerFont = nullptr;
  m_labelFont = nullptr;
}

bool Gpp_DrawingContext::canvasFits(const g::Dc& windowDc, int width, int height) {
  // A canvas of the same size, backend and pixel ratio is used again, in a
  // fresh drawing state: a new one takes fresh memory for every pixel of
  // every frame. (A window moved to a screen of another density needs
  // finer or coarser pixels.)
  // Recording canvases write into their own window's list and are always
  // made anew.
  const bool reusable = !dynamic_cast<const g::RecordingDc*>(&windowDc);
  // RestoreDC(1) comes last because it changes the canvas: it runs only once everything else
  // matches. It also uses up the saved state, hence the new SaveDC() below.
  if (reusable && m_canvas && m_canvas->width() == width && m_canvas->height() == height &&
      m_canvasKind == &typeid(windowDc) && m_canvas->dc().DevicePixelRatio() == windowDc.DevicePixelRatio() &&
      m_canvas->dc().RestoreDC(1)) {
    m_canvas->dc().SaveDC();  // the fresh state, for the next frame
    return true;
  }
  // The kept frame describes a picture the new canvas does not hold. Releasing the old canvas
  // first avoids having two in memory at once.
  m_lastFrame.reset();
  m_canvas.reset();
  m_canvas = std::make_unique<g::MemoryCanvas>(windowDc, width, height);
  // Saves the untouched state as level 1, the one RestoreDC(1) goes back to.
  if (reusable) m_canvas->dc().SaveDC();
  // A null kind matches no window, so a recording canvas is not taken for reuse.
  m_canvasKind = reusable ? &typeid(windowDc) : nullptr;
  return false;
}

void Gpp_DrawingContext::prepareCanvas(const g::Dc& windowDc, int width, int height) {
  canvasFits(windowDc, width, height);
  // The canvas is wiped outside drawChanges(), so the next call there must paint everything.
  m_lastFrame.reset();
  m_canvas->fill(m_backgroundBrush);
}

// Records the calls of draw() as a frame, compares it with the previous one and repaints only the
// area that differs; the result tells the caller what to copy. As draw() may run twice, both runs
// must give the same picture.
g::RECT Gpp_DrawingContext::drawChanges(const g::Dc& windowDc, int width, int height, const std::function<void()>& draw) {
  const g::RECT whole{0, 0, width, height};
  canvasFits(windowDc, width, height);
  g::Dc& canvas = m_canvas->dc();
  auto frame = std::make_unique<g::Dc::Frame>();
  canvas.Keep(frame.get());
  m_canvas->fill(m_backgroundBrush);
  draw();
  canvas.Keep(nullptr);
  if (!frame->complete) {
    // A call that cannot be kept (a copy from another surface): the frame
    // is drawn as it goes, whole.
    m_lastFrame.reset();
    // The first run left its own pens and modes selected; the second has to start from the same
    // fresh state.
    canvas.RestoreDC(1);
    canvas.SaveDC();
    m_canvas->fill(m_backgroundBrush);
    draw();
    return whole;
  }
  // Without a previous frame everything counts as changed. An empty result paints nothing, as the
  // canvas still holds the same picture.
  g::RECT changed = m_lastFrame ? g::Dc::Frame::Changes(*m_lastFrame, *frame, whole) : whole;
  if (!changed.empty()) {
    // Most of the picture changed: it is painted whole, without testing
    // each call against the area.
    const long long area = static_cast<long long>(changed.width()) * changed.height();
    // In an 800 by 600 window (480000 pixels) a changed area of 500 by 500 doubles to 500000, so
    // the whole is painted. The products are taken as long long so that large sizes do not
    // overflow.
    if (2 * area > static_cast<long long>(width) * height) changed = whole;
    if (!(changed == whole)) canvas.SetPaintArea(changed);
    canvas.Replay(*frame);
    // Lifts the limit again, or later drawing would be cut to this area.
    canvas.SetPaintArea(std::nullopt);
  }
  m_lastFrame = std::move(frame);
  return changed;
}

void Gpp_DrawingContext::useMonochromeMapper() { m_mapper = std::make_unique<Gpp_MonochromePenMapper>(); }

g::Dc& Gpp_DrawingContext::hdc() { return m_canvas ? m_canvas->dc() : *m_idleDc; }

void Gpp_DrawingContext::blit(g::Dc& target, int x, int y) {
  // Before the first canvas there is no picture, and the target is left alone.
  if (m_canvas) m_canvas->blitTo(target, x, y);
}

void Gpp_DrawingContext::setClipRect(int left, int top, int right, int bottom) { m_clipRect = {left, top, right, bottom}; }

void Gpp_DrawingContext::applyClip(bool recreate) {
  // The region is reused until a new one is asked for: after setClipRect() a call with recreate
  // false still clips to the old rectangle.
  if (recreate || !m_clipRegion)
    m_clipRegion = g::CreateRectRgn(m_clipRect.left, m_clipRect.top, m_clipRect.right, m_clipRect.bottom);
  hdc().SelectClipRgn(m_clipRegion);
}

void Gpp_DrawingContext::clearClip(bool deleteRegion) {
  hdc().SelectClipRgn(nullptr);
  // A region that is kept can be selected again by applyClip(false).
  if (deleteRegion) m_clipRegion = nullptr;
}

void Gpp_DrawingContext::setCellTransforms(const Gpp_LinearTransform* barToX, const Gpp_LinearTransform* valueToY,
                                           const Gpp_Interval& visible) {
  // The transforms are held by pointer and must outlive the drawing that uses them. A null one
  // passes coordinates through unchanged.
  m_barToX = barToX;
  m_valueToY = valueToY;
  m_visible = visible;
}

double Gpp_DrawingContext::barToX(double bar) const { return m_barToX ? m_barToX->map(bar) : bar; }

double Gpp_DrawingContext::valueToY(double value) const {
  // An object's own scale takes precedence over the cell's. yToValue() makes the same choice, so
  // that the two stay inverse to each other.
  if (m_ownScale) return m_ownScale->map(value);
  return m_valueToY ? m_valueToY->map(value) : value;
}

double Gpp_DrawingContext::xToBar(double x) const { return m_barToX ? m_barToX->unmap(x) : x; }

double Gpp_DrawingContext::yToValue(double y) const {
  if (m_ownScale) return m_ownScale->unmap(y);
  return m_valueToY ? m_valueToY->unmap(y) : y;
}

// Converts a width rather than a position, hence unscale() and not unmap().
double Gpp_DrawingContext::pixelsToBars(double pixels) const { return m_barToX ? m_barToX->unscale(pixels) : pixels; }

// Returns the pen selected before, for the caller to put back as penLine() does. The background
// colour matters for dotted pens: in opaque mode GDI fills their gaps with it.
g::HPEN Gpp_DrawingContext::selectPen(const g::HPEN& pen, int rop) {
  g::Dc& dc = hdc();
  dc.SetBkColor(m_scheme[Gpp_ColorScheme::Background]);
  dc.SetROP2(rop);
  return dc.SelectObject(m_mapper->mapPen(pen));
}

void Gpp_DrawingContext::setTextColor(g::COLORREF color) { hdc().SetTextColor(m_mapper->mapTextColor(color)); }

void Gpp_DrawingContext::setBkColor(g::COLORREF color) { hdc().SetBkColor(m_mapper->mapBkColor(color)); }

void Gpp_DrawingContext::setTextMode(g::COLORREF color, int bkMode, unsigned align) {
  g::Dc& dc = hdc();
  dc.SetBkMode(bkMode);
  dc.SetTextAlign(align);
  dc.SetTextColor(m_mapper->mapTextColor(color));
}

int Gpp_DrawingContext::rulerFont() {
  // The create call also fills in the height, so the font must exist before the height is read.
  if (!m_rulerFont) m_rulerFont = createRulerFont(m_rulerFontHeight);
  return m_rulerFontHeight;
}

int Gpp_DrawingContext::labelFont() {
  if (!m_labelFont) m_labelFont = createLabelFont(m_labelFontHeight);
  return m_labelFontHeight;
}

// Sets the complete text state, because setTextMode() and textOutAligned() leave their alignment
// and modes behind.
void Gpp_DrawingContext::selectFont(const g::HFONT& font) {
  g::Dc& dc = hdc();
  dc.SelectObject(font);
  setRulerTextColor();
  setBackgroundBkColor();
  dc.SetBkMode(g::OPAQUE);
  dc.SetTextAlign(g::TA_LEFT | g::TA_TOP);
}

void Gpp_DrawingContext::selectRulerFont() {
  rulerFont();
  selectFont(m_rulerFont);
}

void Gpp_DrawingContext::selectLabelFont() {
  labelFont();
  selectFont(m_labelFont);
}

void Gpp_DrawingContext::moveTo(double x, double y) { hdc().MoveTo(g::RoundPixel(x), g::RoundPixel(y)); }

void Gpp_DrawingContext::lineTo(double x, double y) { hdc().LineTo(g::RoundPixel(x), g::RoundPixel(y)); }

void Gpp_DrawingContext::line(double x1, double y1, double x2, double y2) {
  moveTo(x1, y1);
  lineTo(x2, y2);
}

void Gpp_DrawingContext::rectangle(double left, double top, double right, double bottom, bool hollow) {
  g::Dc& dc = hdc();
  // The null brush stays selected afterwards; without hollow, whatever brush is current fills the
  // rectangle.
  if (hollow) dc.SelectStockObject(g::NULL_BRUSH);
  dc.Rectangle(g::RoundPixel(left), g::RoundPixel(top), g::RoundPixel(right), g::RoundPixel(bottom));
}

void Gpp_DrawingContext::square(double x, double y, double half) { rectangle(x - half, y - half, x + half, y + half, false); }

void Gpp_DrawingContext::drawHandle(double x, double y, double half) {
  g::Dc& dc = hdc();
  // With a black pen and brush this mode inverts the pixels, so a handle shows on any background
  // and a second one at the same place removes it. Mode, pen and brush are not put back.
  dc.SetROP2(g::R2_NOTXORPEN);
  dc.SelectStockObject(g::BLACK_PEN);
  dc.SelectStockObject(g::BLACK_BRUSH);
  square(x, y, half);
}

void Gpp_DrawingContext::drawRoundHandle(double x, double y, double r) {
  g::Dc& dc = hdc();
  // Unlike drawHandle(), this one restores mode, pen and brush, so it can be used in the middle of
  // other drawing.
  const int rop = dc.SetROP2(g::R2_NOTXORPEN);
  const g::HGDIOBJ pen = dc.SelectStockObject(g::BLACK_PEN);
  const g::HGDIOBJ brush = dc.SelectStockObject(g::BLACK_BRUSH);
  ellipse(x - r, y - r, x + r, y + r);
  dc.SelectObject(pen);
  dc.SelectObject(brush);
  dc.SetROP2(rop);
}

void Gpp_DrawingContext::ellipse(double left, double top, double right, double bottom) {
  hdc().Ellipse(g::RoundPixel(left), g::RoundPixel(top), g::RoundPixel(right), g::RoundPixel(bottom));
}

void Gpp_DrawingContext::arc(double left, double top, double right, double bottom, double xStart, double yStart,
                             double xEnd, double yEnd) {
  hdc().Arc(g::RoundPixel(left), g::RoundPixel(top), g::RoundPixel(right), g::RoundPixel(bottom), g::RoundPixel(xStart),
            g::RoundPixel(yStart), g::RoundPixel(xEnd), g::RoundPixel(yEnd));
}

g::SIZE Gpp_DrawingContext::textExtent(std::string_view text) { return hdc().GetTextExtent(text); }

void Gpp_DrawingContext::textOut(double x, double y, std::string_view text) {
  hdc().TextOut(g::RoundPixel(x), g::RoundPixel(y), text);
}

void Gpp_DrawingContext::textOutAligned(double x, double y, std::string_view text, unsigned align) {
  // The alignment stays in force for later textOut() calls.
  hdc().SetTextAlign(align);
  textOut(x, y, text);
}

void Gpp_DrawingContext::drawArrow(double x, double y, int height, bool down, bool withBase, Gpp_Rect* outRect,
                                   bool draw) {
  Gpp_DrawArrow(hdc(), x, y, height, down, withBase, outRect, draw);
}

void Gpp_DrawingContext::textOutRect(const Gpp_TextOutRecord& r) {
  g::Dc& dc = hdc();
  // The box colour goes through the mapper too, so a printed box is white.
  const bool opaque = (r.options & g::ETO_OPAQUE) != 0;
  const g::COLORREF previous = opaque ? dc.SetBkColor(m_mapper->mapBkColor(r.color)) : 0;
  // dx and dy shift the text origin only; the box stays where r.rect puts it.
  dc.ExtTextOut(r.x + r.dx, r.y + r.dy, r.options, &r.rect, r.text);
  if (opaque) dc.SetBkColor(previous);
}

void Gpp_DrawingContext::penLine(const g::HPEN& pen, double x1, double y1, double x2, double y2) {
  const g::HPEN previous = selectPen(pen, g::R2_COPYPEN);
  line(x1, y1, x2, y2);
  // Only the pen is put back; the copy mode and the background colour remain.
  hdc().SelectObject(previous);
}

g::HFONT Gpp_PriceDrawingContext::createLabelFont(int& height) {
  ++m_fontsMade;
  g::LogFont f;
  // Set by hand rather than through Gpp_CreateFont(), which would make the width 6 for this
  // height.
  f.height = 12;
  f.width = 5;
  f.weight = g::FW_NORMAL;
  f.charSet = g::RUSSIAN_CHARSET;
  f.face = "Verdana";
  height = 12;
  return g::CreateFontIndirect(f);
}

g::HFONT Gpp_PriceDrawingContext::createRulerFont(int& height) {
  // rulerFont() gets here only when it holds no font, so the count rises again after setScheme()
  // has dropped the fonts.
  ++m_fontsMade;
  height = 12;
  return Gpp_CreateFont(12, "Verdana", g::FW_NORMAL, false, false);
}
