/*
 * Keeps a block of text at a time and price and lets the mouse move, resize and turn it. Corner 0
 * is the anchor and, with text and font, is what gets saved; drawImpl works out the other three in
 * pixels and converts them to bars and prices. hitTestImpl compares the mouse with those results
 * and chooses a handler, which then decides the cursor and what drag does. Code that changes the
 * font's angle or size must also see that its handle is made again before the next drawing.
 */
#include "chart/text_label.h"

#include <algorithm>
#include <cmath>

#include "chart/chart_dialogs.h"
#include "chart/drawing_context.h"
#include "chart/graph.h"
#include "chart/object_helpers.h"
#include "chart/price_ruler.h"
#include "chart/straight_lines.h"
#include "chart/time_ruler.h"
#include "foundation/localized_text.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/gdi/dc.h"

namespace g = platform::gdi;

namespace {

Gpp_Font NewLabelFont(double size) {
  return Gpp_Font(g::RGB(255, 0, 0), size, "Times New Roman", Gpp_Font::kLeft, 0, false, false, false, false);
}

// Characters of a UTF-8 text.
std::size_t CharacterCount(const std::string& text) {
  // Counts the bytes that do not continue a character (binary 10xxxxxx), so a Cyrillic word of 10
  // bytes counts as 5.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string TrimCarriageReturns(std::string line) {
  while (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

// The label begins in the middle of a resize drag, so the mouse movement that follows its creation
// sizes it. The four corners coincide until the first drawing spreads them.
TextLabel::TextLabel(Gpp_Graph* graph, double bar, double price, const Gpp_DataSource* source, std::int32_t instrument,
                     double size, const std::string& text)
    : Gpp_InstrumentObject(graph, instrument),
      m_source(source),
      m_text(text),
      m_lines{text},
      m_longestLine(CharacterCount(text)),
      m_font(NewLabelFont(size)),
      m_handler(Handler::Resize),
      m_dragging(true) {
  const std::int32_t time = series() ? series()->timeOfIndex(bar) : 0;
  m_corners.fill({bar, price, time});
}

TextLabel::TextLabel(Gpp_Graph* graph, const OleDateTime& date, double price, const Gpp_DataSource* source,
                     const std::string& text)
    : TextLabel(graph, 0, price, source, 0, 22.0, text) {
  // The constructor delegated to leaves a resize drag running; a label placed by date has no mouse
  // behind it and must start idle.
  m_handler = Handler::None;
  m_dragging = false;
  setLocation(date, price);
  // setLocation moves the anchor alone. Without this copy the other corners would stay at bar 0,
  // and firstTimeText would report that bar's time until the label is drawn.
  for (int i = 1; i < 4; ++i) m_corners[static_cast<std::size_t>(i)] = m_corners[0];
}

TextLabel::TextLabel(Gpp_Graph* graph, const Gpp_DataSource* source, const XML_Parser::Tag* e)
    : Gpp_InstrumentObject(graph, e), m_source(source), m_font(NewLabelFont(TextLabel::kToolSize)) {
  if (const XML_Parser::Tag* font = e->FindChild("font")) m_font.readXml(font);
  const std::int32_t time = e->GetInt("time", 0);
  // The bar is not saved, as it depends on the loaded series; it is found again from the time.
  const double bar = series() ? series()->indexOfTime(time) : 0;
  m_corners.fill({bar, e->GetDouble("price", 0), time});
  const std::string raw = e->GetChildText("text", "");
  for (char c : raw) {
    // Line ends become CR LF in m_text, so "a", LF, "b" turns into "a", CR, LF, "b"; splitLines
    // takes the CR off again.
    if (c == '\n') m_text += '\r';
    m_text += c;
  }
  splitLines();
}

// The handler and drag state are left out, so a copy does not carry on the original's drag. The
// corners come along with m_drawn, which lets the copy be hit before its own first drawing.
TextLabel::TextLabel(const TextLabel& o)
    : Gpp_InstrumentObject(o),
      m_source(o.m_source),
      m_cornerX(o.m_cornerX),
      m_cornerY(o.m_cornerY),
      m_corners(o.m_corners),
      m_textWidth(o.m_textWidth),
      m_textHeight(o.m_textHeight),
      m_drawn(o.m_drawn),
      m_text(o.m_text),
      m_font(o.m_font) {
  splitLines();
}

// Must run after each change of m_text. Empty text gives one empty line and a closing LF adds one,
// so m_lines is not left empty and drawImpl can divide by its size.
void TextLabel::splitLines() {
  m_lines.clear();
  std::size_t start = 0;
  for (std::size_t end; (end = m_text.find('\n', start)) != std::string::npos; start = end + 1)
    m_lines.push_back(TrimCarriageReturns(m_text.substr(start, end - start)));
  m_lines.push_back(m_text.substr(start));
  m_longestLine = 0;
  for (const std::string& line : m_lines) m_longestLine = std::max(m_longestLine, CharacterCount(line));
}

void TextLabel::choose(Handler handler) {
  // A hit test during a drag must not swap the handler under it.
  if (m_dragging) return;
  m_handler = handler;
  // Makes the next drag step record its own offset or pivot.
  m_firstCall = true;
}

bool TextLabel::hitTestImpl(const Gpp_HitPoint& p) {
  // Corners and box are those of the last drawing: none before it.
  if (!m_drawn) return false;
  auto near = [&p](const Corner& c) {
    return std::fabs(p.bar - c.bar) < p.barTolerance && std::fabs(p.value - c.price) < p.valueTolerance;
  };
  // The handles come before the box, because their tolerance reaches inside it and Move would
  // otherwise win there.
  if (near(m_corners[1])) return choose(Handler::RotateA), true;
  if (near(m_corners[3])) return choose(Handler::RotateB), true;
  if (near(m_corners[2])) return choose(Handler::Resize), true;
  const double angle = m_font.angle, dx = p.x - m_cornerX[0], dy = p.y - m_cornerY[0];
  // Turns the mouse offset back by the text's angle, the reverse of the turn in drawImpl, so a
  // plain width and height test is enough. At 90 degrees, a point 3 right of and 10 above the
  // anchor gives a = 10 and b = 3.
  const double a = dx * std::cos(angle) - dy * std::sin(angle);
  const double b = dx * std::sin(angle) + dy * std::cos(angle);
  if (0 < a && a < m_textWidth && 0 < b && b < m_textHeight) return choose(Handler::Move), true;
  return false;
}

void TextLabel::drawImpl(Gpp_DrawingContext& dc) {
  // Written as a negation so that a NaN size is refused too. Empty text has no box to draw.
  if (!(m_font.size > 0) || m_longestLine == 0) return;
  g::Dc& hdc = dc.hdc();
  m_font.adaptToDevice(hdc);
  // The handle is made on demand; code that alters the font drops it to get a new one here.
  if (!m_font.handle()) m_font.create();
  dc.setTextColor(m_font.colour);
  dc.setBackgroundBkColor();
  dc.setTransparent();
  hdc.SelectObject(m_font.handle());
  hdc.SetTextAlign(static_cast<unsigned>(m_font.alignment));

  Corner& anchor = m_corners[0];
  // The time is the lasting position and the bar follows from it, so the label keeps its date when
  // bar indices shift.
  if (const Gpp_BarSeries* s = series()) anchor.bar = s->indexOfTime(anchor.time);
  const double x0 = dc.barToX(anchor.bar), y0 = dc.valueToY(anchor.price);
  g::RECT box{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x0), static_cast<int>(y0)};
  // DT_CALCRECT draws nothing; it stretches the empty box to the size of the text.
  hdc.DrawText(m_text, box, g::DT_CALCRECT);
  m_textWidth = box.right - box.left;
  m_textHeight = box.bottom - box.top;
  // Screen y grows downwards, so the negated angle turns the text anticlockwise. At 90 degrees a
  // 40 by 10 box puts corner 1 at 40 above the anchor and corner 3 at 10 to its right.
  const double c = std::cos(-m_font.angle), s = std::sin(-m_font.angle);
  auto turned = [&](double u, double v, std::size_t i) {
    m_cornerX[i] = x0 + u * c - v * s;
    m_cornerY[i] = y0 + u * s + v * c;
  };
  turned(0, 0, 0);
  turned(m_textWidth, 0, 1);
  turned(m_textWidth, m_textHeight, 2);
  turned(0, m_textHeight, 3);

  const double n = static_cast<double>(m_lines.size());
  // One line's share of the side from anchor to corner 3, so lines stay stacked at a right angle
  // to the text: height 30 with 3 lines steps by 10.
  const double stepX = (m_cornerX[3] - x0) / n, stepY = (m_cornerY[3] - y0) / n;
  // With right or centre alignment TextOut takes the point as the right end or middle of the line,
  // so it slides along the top edge: by 40 or 20 for a width of 40.
  double shift = 0;
  if (m_font.alignment == Gpp_Font::kRight) shift = 1;
  if (m_font.alignment == Gpp_Font::kCentre) shift = 0.5;
  const double widthX = (m_cornerX[1] - x0) * shift, widthY = (m_cornerY[1] - y0) * shift;
  for (std::size_t i = 0; i < m_lines.size(); ++i)
    hdc.TextOut(g::RoundPixel(x0 + static_cast<double>(i) * stepX + widthX),
                g::RoundPixel(y0 + static_cast<double>(i) * stepY + widthY), TrimCarriageReturns(m_lines[i]));

  if (m_selected) {
    dc.selectStockObject(g::BLACK_PEN);
    dc.moveTo(m_cornerX[3], m_cornerY[3]);
    for (std::size_t i : {0, 1, 2, 3}) dc.lineTo(m_cornerX[i], m_cornerY[i]);
    // Round handles mark the rotating corners and the other one the resizing corner, matching
    // hitTestImpl.
    dc.drawRoundHandle(m_cornerX[1], m_cornerY[1], 3);
    dc.drawRoundHandle(m_cornerX[3], m_cornerY[3], 3);
    dc.drawHandle(m_cornerX[2], m_cornerY[2], 3);
  }
  // The corners' bars and prices for the hit test.
  for (std::size_t i = 1; i < 4; ++i) {
    // The anchor is skipped: converting it from pixels would let it drift with each drawing.
    m_corners[i].bar = dc.xToBar(m_cornerX[i]);
    m_corners[i].price = dc.yToValue(m_cornerY[i]);
  }
  m_drawn = true;
}

std::string TextLabel::tooltipText() { return menuText() + "\n'" + m_text + "'"; }

std::string TextLabel::descriptionText() { return Gpp_OneLine(m_text); }

Gpp_Cursor TextLabel::cursor() {
  switch (m_handler) {
    case Handler::Resize: return 1024;
    case Handler::RotateA:
    case Handler::RotateB: return 1023;
    case Handler::Move: return 1022;
    case Handler::None: break;
  }
  return kCursorArrow;
}

void TextLabel::beginDrag(const Gpp_DragInfo&) {
  m_dragging = true;
  // Kept for endDrag, which returns to it if the drag shrinks the text to nothing.
  m_sizeAtDragStart = m_font.size;
}

bool TextLabel::drag(Gpp_GraphElement*, const Gpp_DragInfo& info) {
  // A step without movement leaves m_firstCall set, so the offset or pivot is taken at the first
  // real one.
  if ((info.x == info.lastX && info.y == info.lastY) || m_handler == Handler::None) return false;
  switch (m_handler) {
    case Handler::Move: applyMove(info); break;
    case Handler::Resize: applyResize(info); break;
    case Handler::RotateA:
    case Handler::RotateB: applyRotate(info); break;
    case Handler::None: break;
  }
  m_firstCall = false;
  return true;
}

void TextLabel::applyMove(const Gpp_DragInfo& info) {
  Corner& anchor = m_corners[0];
  // The offset keeps the grabbed spot under the mouse: anchor at bar 10 and mouse at 12 store -2,
  // and a mouse at 15 then puts the anchor at 13.
  if (m_firstCall) m_offsetBar = anchor.bar - info.bar, m_offsetPrice = anchor.price - info.value;
  anchor.bar = info.bar + m_offsetBar;
  anchor.price = info.value + m_offsetPrice;
  // Needed because drawImpl derives the bar from the time and would undo the move.
  if (const Gpp_BarSeries* s = series()) anchor.time = s->timeOfIndex(anchor.bar);
}

void TextLabel::applyResize(const Gpp_DragInfo& info) {
  const double dx = info.x - info.lastX, dy = info.y - info.lastY, angle = m_font.angle;
  const double a = dx * std::cos(angle) - dy * std::sin(angle);
  const double b = dx * std::sin(angle) + dy * std::cos(angle);
  const double c = std::sqrt(a * a + b * b);
  // Movement along or down the text grows it, the opposite shrinks it. A step of 6 along and 8
  // down has length 10, so two lines grow by 2.5 each.
  m_font.grow((a + b >= 0 ? c / 2 : -c / 2) / static_cast<double>(std::max<std::size_t>(m_lines.size(), 1)), true);
}

void TextLabel::applyRotate(const Gpp_DragInfo& info) {
  if (m_firstCall) {
    m_pivotX = m_pivotY = 0;
    TimeRuler* ruler = m_graph ? m_graph->timeRulerAt(info.startX) : nullptr;
    PriceRuler* pane = m_graph ? m_graph->paneAt(info.startY) : nullptr;
    // The anchor's pixel position, taken once so that the whole drag turns about one point.
    if (ruler && pane) m_pivotX = ruler->map(m_corners[0].bar), m_pivotY = pane->map(m_corners[0].price);
  }
  const double dx = m_pivotX - info.x, dy = m_pivotY - info.y, d = std::sqrt(dx * dx + dy * dy);
  if (d == 0) return;
  // RotateA follows the end of the top edge, RotateB the foot of the left side, hence the
  // different offsets. A mouse 30 right and 40 above the pivot gives asin(0.8), about 53 degrees.
  // asin stays within 90 degrees either way, so dragging cannot turn the text upside down.
  m_font.angle = m_handler == Handler::RotateA ? std::asin(dy / d) : -std::asin(dx / d);
  m_font.deleteHandle();
}

bool TextLabel::endDrag(Gpp_GraphElement*, const Gpp_DragInfo&) {
  m_dragging = false;
  // True is returned just when the old size had to be restored.
  if (m_font.size > 0) return false;
  m_font.size = m_sizeAtDragStart;
  m_font.deleteHandle();
  return true;
}

bool TextLabel::editProperties(EL_RunState*) {
  // The dialog works on copies, so a cancelled edit leaves the label as it was.
  std::string text = m_text;
  double price = m_corners[0].price;
  std::int32_t time = m_corners[0].time;
  Gpp_Font font = m_font;
  if (!Gpp_ChartDialogs::editText(text, price, time, font)) return false;
  m_text = text;
  m_corners[0].price = price;
  m_corners[0].time = time;
  if (const Gpp_BarSeries* s = series()) m_corners[0].bar = s->indexOfTime(time);
  m_font = font;  // the handle is made again from the edited font
  splitLines();
  return true;
}

std::string TextLabel::menuText() { return RuResString(238).GetText(); }

std::string TextLabel::displayName() { return RuResString(423).GetText(); }

std::string TextLabel::firstTimeText() {
  const Gpp_BarSeries* s = series();
  std::int32_t first = m_corners[0].time;
  // Turned text can reach left of its anchor, so the four corners are compared. Drawing renews the
  // bars of corners 1 to 3 but not their times, which serve just as a fallback without a series.
  for (std::size_t i = 1; i < 4; ++i) first = std::min(first, s ? s->timeOfIndex(m_corners[i].bar) : m_corners[i].time);
  return Gpp_ListTimeText(first);
}

std::string TextLabel::lastTimeText() {
  const Gpp_BarSeries* s = series();
  std::int32_t last = m_corners[0].time;
  for (std::size_t i = 1; i < 4; ++i) last = std::max(last, s ? s->timeOfIndex(m_corners[i].bar) : m_corners[i].time);
  return Gpp_ListTimeText(last);
}

void TextLabel::writeAttributes(XML_Parser::Writer& w) {
  Gpp_InstrumentObject::writeAttributes(w);
  // The XML constructor reads these same names, so both must change together.
  w.WriteTextElement("text", m_text);
  w.WriteIntElement("time", m_corners[0].time);
  w.WriteDoubleElement("price", m_corners[0].price);
  w.OpenElement("font");
  m_font.writeXml(w);
  w.CloseElement("font");
}

void TextLabel::setLocation(const OleDateTime& date, double price) {
  Corner& anchor = m_corners[0];
  anchor.price = price;
  // Sets bar and time in one call; without a series just the price changes.
  if (const Gpp_BarSeries* s = series()) anchor.bar = Gpp_DateToBarIndex(*s, date, &anchor.time);
}
