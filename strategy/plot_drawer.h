#pragma once
// How an indicator's plots look on the chart: one drawer per plot draws the
// plot buffer's values of the visible bars as a line, a histogram or a
// symbol of the symbol font, with the per-bar colours and widths the script
// set, and the selection handles of a highlighted plot. Also the pane's row
// of object labels that indicators and strategies share.
//
// Values are kept by script bar number; the chart draws by chart bar index
// (script bar = chart bar + the host's run shift). Drawing runs on the GUI
// thread under the graph lock, only while no full run writes the buffers.
#include <cstdint>
#include <map>
#include <string>

#include "platform/gdi/gdi_types.h"

class Gpp_DrawingContext;
class Gpp_UserIndicator;
namespace script {
class EL_PlotBuffer;
}

// Plot types: 0 line, 1 histogram, 32..255 a symbol (its code in the symbol
// font); any other type draws nothing.
inline constexpr int kPlotLine = 0;
inline constexpr int kPlotHistogram = 1;
inline bool Gpp_IsSymbolPlot(int type) { return type >= 32 && type <= 255; }

class Gpp_PlotDrawer {
 public:
  Gpp_PlotDrawer() = default;
  Gpp_PlotDrawer(const Gpp_PlotDrawer&) = delete;
  Gpp_PlotDrawer& operator=(const Gpp_PlotDrawer&) = delete;

  void bind(Gpp_UserIndicator* owner, script::EL_PlotBuffer* buffer, int plotNumber);
  void draw(Gpp_DrawingContext& dc);
  // The pens made so far are dropped (the plot's settings changed).
  void clearPens() { m_pens.clear(); }
  // Selected through this plot, or through an alert mark (every plot).
  bool highlighted() const;
  std::size_t penCount() const { return m_pens.size(); }

 private:
  void drawSymbols(Gpp_DrawingContext& dc, int first, int last, int shift);
  void drawLines(Gpp_DrawingContext& dc, int first, int last, int shift);
  // The cached solid pen of a colour and width, selected in copy mode.
  void selectPen(Gpp_DrawingContext& dc, platform::gdi::COLORREF color, int width);

  Gpp_UserIndicator* m_owner = nullptr;
  script::EL_PlotBuffer* m_buffer = nullptr;
  int m_plotNumber = 0;
  bool m_firstPoint = true;
  std::map<std::uint32_t, platform::gdi::HPEN> m_pens;  // colour (low 24 bits) | width << 24
};

// One label of the pane's label row in the current font and text colour:
// one pixel after the row's position, which then moves on by the text's
// width and 3 pixels. Nothing on a graph without a label row.
void Gpp_DrawObjectLabel(Gpp_DrawingContext& dc, const std::string& text);
