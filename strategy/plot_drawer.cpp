/*
 * Draws one script plot over the visible chart bars: draw clips the bar range to both the view and
 * the buffer, then hands it to the symbol path or the line path. Both paths read the buffer at
 * chart bar plus shift, skip bars without a value and let a bar's own attributes override the
 * plot's colour. Without a buffer from bind, draw does nothing. Pens are kept between draws until
 * clearPens, so a repaint reuses those it already has.
 */
#include "strategy/plot_drawer.h"

#include <algorithm>
#include <cmath>

#include "chart/drawing_context.h"
#include "chart/price_graph.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/symbol_font.h"
#include "script/el_indicator.h"
#include "strategy/user_indicator.h"

namespace g = platform::gdi;

void Gpp_PlotDrawer::bind(Gpp_UserIndicator* owner, script::EL_PlotBuffer* buffer, int plotNumber) {
  m_owner = owner;
  m_buffer = buffer;
  m_plotNumber = plotNumber;
}

// A negative selected plot number stands for all plots of the owner, so each of its drawers
// answers true.
bool Gpp_PlotDrawer::highlighted() const {
  if (!m_owner || !m_owner->isSelected()) return false;
  const int selected = m_owner->selectedPlot();
  return selected == m_plotNumber || selected < 0;
}

void Gpp_PlotDrawer::draw(Gpp_DrawingContext& dc) {
  if (!m_buffer) return;
  g::Dc& hdc = dc.hdc();
  const int saved = hdc.SaveDC();
  const Gpp_Interval visible = dc.visibleRange();
  // A view that starts left of the first bar is cut to bar 0. With 100 script bars and a shift of
  // 10, last is at most 89; when last falls below first, the loops draw nothing.
  const int first = std::max(0, static_cast<int>(std::floor(visible.lower())));
  const int shift = m_owner->RunShift();
  // The buffer counts script bars; the last chart bar it reaches:
  const int last = std::min(m_buffer->GetCount() - 1 - shift, static_cast<int>(std::ceil(visible.upper())));
  const int type = m_buffer->settings.style;
  if (Gpp_IsSymbolPlot(type)) drawSymbols(dc, first, last, shift);
  else drawLines(dc, first, last, shift);
  hdc.RestoreDC(saved);
}

void Gpp_PlotDrawer::drawSymbols(Gpp_DrawingContext& dc, int first, int last, int shift) {
  const script::EL_PlotSettings& plot = m_buffer->settings;
  g::LogFont log;
  // For a symbol the plot's width setting is the font height.
  log.height = plot.width;
  log.charSet = g::SYMBOL_CHARSET;
  log.face = g::kSymbolFontFace;
  g::Dc& hdc = dc.hdc();
  hdc.SelectObject(g::CreateFontIndirect(log));
  hdc.SetTextAlign(g::TA_LEFT | g::TA_TOP);
  if (highlighted()) {
    dc.setBkColor(0);
    dc.setBkMode(g::OPAQUE);
  } else {
    dc.setTransparent();
  }
  const std::string symbol = g::SymbolText(plot.style);
  const g::SIZE extent = dc.textExtent(symbol);
  // Taking off half the extent centres the symbol on its point: 12 by 16 pixels gives offsets of 6
  // and 8. This relies on the top-left alignment and on measuring after the font is selected.
  const int w = extent.cx / 2, h = extent.cy / 2;
  for (int bar = first; bar <= last; ++bar) {
    const auto value = m_buffer->GetAtUnlocked(bar + shift);
    if (!value) continue;
    const auto attributes = m_buffer->AttributesAt(bar + shift);
    dc.setTextColor((attributes.flags & 1) ? attributes.colour : plot.colour);
    dc.textOut(dc.barToX(bar) - w, dc.valueToY(*value) - h, symbol);
  }
}

void Gpp_PlotDrawer::drawLines(Gpp_DrawingContext& dc, int first, int last, int shift) {
  const script::EL_PlotSettings& plot = m_buffer->settings;
  const int type = plot.style;
  if (type == kPlotLine || type == kPlotHistogram) selectPen(dc, plot.colour, plot.width);
  const bool handles = highlighted();
  m_firstPoint = true;
  double px = 0, py = 0;
  for (int bar = first; bar <= last; ++bar) {
    const auto value = m_buffer->GetAtUnlocked(bar + shift);
    if (!value) continue;  // a line joins the values on both sides
    const auto attributes = m_buffer->AttributesAt(bar + shift);
    const g::COLORREF color = (attributes.flags & 1) ? attributes.colour : plot.colour;
    const int width = (attributes.flags & 2) ? attributes.width : plot.width;
    const double x = std::floor(dc.barToX(bar) + 0.5);
    const double y = std::floor(dc.valueToY(*value) + 0.5);
    if (type == kPlotLine) {
      selectPen(dc, color, width);
      if (m_firstPoint) dc.moveTo(x, y);
      else dc.lineTo(x, y);
    } else if (type == kPlotHistogram) {
      selectPen(dc, color, width);
      dc.line(x, dc.valueToY(0), x, y);
    }
    // The previous point's handle waits until the segment leaving it is drawn, so the line does
    // not cover it; the last point gets its handle after the loop.
    if (!m_firstPoint && handles) dc.drawHandle(px, py, 3);
    m_firstPoint = false;
    px = x, py = y;
  }
  if (!m_firstPoint && handles) dc.drawHandle(px, py, 3);
}

void Gpp_PlotDrawer::selectPen(Gpp_DrawingContext& dc, g::COLORREF color, int width) {
  // Colour 0x0000FF at width 2 gives the key 0x020000FF.
  const std::uint32_t key = (color & 0xFFFFFFu) | (static_cast<std::uint32_t>(width) << 24);
  auto it = m_pens.find(key);
  if (it == m_pens.end()) it = m_pens.emplace(key, g::CreatePen(g::PS_SOLID, width, color & 0xFFFFFFu)).first;
  dc.selectPen(it->second, g::R2_COPYPEN);
}

void Gpp_DrawObjectLabel(Gpp_DrawingContext& dc, const std::string& text) {
  auto* graph = dynamic_cast<Gpp_PriceGraph*>(dc.graph());
  if (!graph) return;
  const g::POINT at = graph->legendPosition();
  dc.textOut(at.x + 1, at.y, text);
  // advanceLegend moves on by the width and 4: the pixel before the text and 3 after it.
  graph->advanceLegend(dc.textExtent(text).cx);
}
