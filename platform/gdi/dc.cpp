/*
 * Draws lines, shapes, text and pictures in the manner of Windows GDI, working out pen, alignment
 * and clip from a current state that SaveDC and RestoreDC stack. A drawing call resolves its
 * coordinates and goes to a Draw step, which paints at once or, while m_keep points to a frame,
 * appends the call with a copy of the state and the area it may touch. Replay paints such a frame
 * later, and Changes compares two frames for the rectangle to paint again. Both rely on the areas,
 * so an area must cover whatever its call can paint. BitBlt cannot be kept and marks the frame
 * incomplete.
 */
#include "platform/gdi/dc.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <span>
#include <utility>

#include "platform/gdi/gdi_script.h"
#include "platform/ui/screen_metrics.h"

namespace platform::gdi {
namespace {

constexpr int BITSPIXEL = 12;

// DrawText's mnemonic marks: "&&" is one '&', a lone '&' is dropped.
std::string StripPrefixes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      // Both the append and the extra step belong to the if, so a pair is consumed whole: "a&&b&c"
      // gives "a&bc", and of "&&&" one '&' remains.
      if (i + 1 < text.size() && text[i + 1] == '&') out += '&', ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace

// A negative size becomes 0, which leaves the clip area empty. The stock font matters beyond its
// looks: the text methods read m_state.font without a null test, so a font must be selected from
// the start.
Dc::Dc(int width, int height) : m_width(std::max(width, 0)), m_height(std::max(height, 0)) {
  m_state.pen = AsPen(GetStockObject(BLACK_PEN));
  m_state.brush = AsBrush(GetStockObject(WHITE_BRUSH));
  m_state.font = AsFont(GetStockObject(SYSTEM_FONT));
}

Dc::~Dc() = default;

// Returns the object that was selected before, so a caller can put it back. A null object changes
// nothing and is not traced.
HGDIOBJ Dc::SelectObject(const HGDIOBJ& object) {
  if (!object) return nullptr;
  if (m_trace) Trace(SelectLine(*object));
  switch (object->kind()) {
    case GdiObject::Kind::Pen: return std::exchange(m_state.pen, AsPen(object));
    case GdiObject::Kind::Brush: return std::exchange(m_state.brush, AsBrush(object));
    case GdiObject::Kind::Font: return std::exchange(m_state.font, AsFont(object));
    // A region's rectangle is copied and replaces the clip instead of narrowing it. The return is
    // null here, so an earlier clip comes back by SaveDC and RestoreDC, not by selecting the
    // result.
    case GdiObject::Kind::Region: m_state.clip = static_cast<const Region&>(*object).rect(); return nullptr;
  }
  return nullptr;
}

int Dc::SetROP2(int rop) {
  if (m_trace) Trace(ScriptLine("SetROP2").Int(rop).str());
  return std::exchange(m_state.rop2, rop);
}

int Dc::SetBkMode(int mode) {
  if (m_trace) Trace(ScriptLine("SetBkMode").Int(mode).str());
  return std::exchange(m_state.bkMode, mode);
}

COLORREF Dc::SetBkColor(COLORREF color) {
  if (m_trace) Trace(ScriptLine("SetBkColor").Color(color).str());
  // The trace shows the color as given, while the state keeps its low 24 bits.
  return std::exchange(m_state.bkColor, color & 0xFFFFFF);
}

COLORREF Dc::SetTextColor(COLORREF color) {
  if (m_trace) Trace(ScriptLine("SetTextColor").Color(color).str());
  return std::exchange(m_state.textColor, color & 0xFFFFFF);
}

unsigned Dc::SetTextAlign(unsigned align) {
  if (m_trace) Trace(ScriptLine("SetTextAlign").Int(align).str());
  return std::exchange(m_state.textAlign, align);
}

void Dc::SelectClipRgn(const HRGN& region) {
  if (!region) {
    if (m_trace) Trace("SelectClipRgn");
    m_state.clip.reset();
    return;
  }
  // SelectObject writes the trace line for a region, so none is written here.
  SelectObject(HGDIOBJ(region));
}

void Dc::IntersectClipRect(int left, int top, int right, int bottom) {
  if (m_trace) Trace(ScriptLine("IntersectClipRect").Int(left).Int(top).Int(right).Int(bottom).str());
  // ClipArea already holds the surface bounds and the paint area, so these become part of the
  // stored clip. On a 100 by 50 surface with no clip, (90, 40, 200, 200) is stored as (90, 40,
  // 100, 50).
  m_state.clip = ClipArea().intersected(RECT{left, top, right, bottom}.normalized());
}

// What may be painted now: the surface, cut to the paint area and to the selected clip where these
// are set. No clip at all means the whole area, while an empty clip means nothing.
RECT Dc::ClipArea() const {
  RECT area{0, 0, m_width, m_height};
  if (m_paintArea) area = area.intersected(*m_paintArea);
  return m_state.clip ? area.intersected(*m_state.clip) : area;
}

RECT Dc::GetClipBox() const { return ClipArea(); }

int Dc::SaveDC() {
  if (m_trace) Trace("SaveDC");
  m_saved.push_back(m_state);
  // The depth after the push is the number RestoreDC takes to come back to this state, counted
  // from 1.
  return static_cast<int>(m_saved.size());
}

bool Dc::RestoreDC(int saved) {
  if (m_trace) Trace(ScriptLine("RestoreDC").Int(saved).str());
  const int count = static_cast<int>(m_saved.size());
  // A negative number counts back from the newest. With three states saved, -1 gives level 3 and
  // -3 gives level 1; 0 and numbers beyond the stack fail and leave the state as it is.
  const int level = saved < 0 ? count + 1 + saved : saved;
  if (level < 1 || level > count) return false;
  m_state = m_saved[static_cast<std::size_t>(level - 1)];
  // The restored state and those saved after it leave the stack, so going back to level 1 empties
  // it. The copy above has to come first, as the resize destroys the entry.
  m_saved.resize(static_cast<std::size_t>(level - 1));
  return true;
}

int Dc::GetDeviceCaps(int index) const {
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return kLogicalDpi;
    case HORZRES: return m_width;
    // Unless this is a printer, the height is that of the primary screen, though HORZRES gives the
    // surface's own width.
    case VERTRES: return m_printer ? m_height : platform::ui::PrimaryScreenHeight();
    case BITSPIXEL: return 24;
    default: return 0;
  }
}

bool Dc::MoveTo(int x, int y, POINT* previous) {
  if (m_trace) Trace(ScriptLine("MoveTo").Int(x).Int(y).str());
  if (previous) *previous = m_state.position;
  m_state.position = {x, y};
  // A new start point begins the pen's pattern anew. LineTo does not reset it, so dashes run on
  // around the corners of a joined line.
  m_state.styleOffset = 0;
  return true;
}

bool Dc::LineTo(int x, int y) {
  if (m_trace) Trace(ScriptLine("LineTo").Int(x).Int(y).str());
  if (m_state.pen && m_state.pen->log().style != PS_NULL) DrawLine(m_state.position, {x, y});
  // The position moves even when no pen draws, so the next line starts where the caller expects.
  m_state.position = {x, y};
  return true;
}

bool Dc::Rectangle(int left, int top, int right, int bottom) {
  if (m_trace) Trace(ScriptLine("Rectangle").Int(left).Int(top).Int(right).Int(bottom).str());
  const RECT r = RECT{left, top, right, bottom}.normalized();
  if (!r.empty()) DrawShape(Frame::Rectangle, r);
  return true;
}

// Fills with the brush passed in, not the selected one. Apart from BS_NULL the style is not looked
// at: the brush's color alone is used. Unlike in Rectangle, the corners are not normalized.
bool Dc::FillRect(const RECT& rect, const HBRUSH& brush) {
  if (m_trace) {
    ScriptLine line("FillRect");
    line.Int(rect.left).Int(rect.top).Int(rect.right).Int(rect.bottom);
    if (brush) line.Int(brush->log().style).Color(brush->log().color);
    Trace(line.str());
  }
  if (!brush || brush->log().style == BS_NULL) return true;
  const RECT r = rect.intersected(ClipArea());
  if (!rect.empty() && !r.empty()) DrawFill(r, brush->log().color);
  return true;
}

bool Dc::Ellipse(int left, int top, int right, int bottom) {
  if (m_trace) Trace(ScriptLine("Ellipse").Int(left).Int(top).Int(right).Int(bottom).str());
  const RECT r = RECT{left, top, right, bottom}.normalized();
  if (!r.empty()) DrawShape(Frame::Ellipse, r);
  return true;
}

bool Dc::Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  if (m_trace)
    Trace(ScriptLine("Arc").Int(left).Int(top).Int(right).Int(bottom).Int(xStart).Int(yStart).Int(xEnd).Int(yEnd).str());
  const RECT r = RECT{left, top, right, bottom}.normalized();
  if (!r.empty() && m_state.pen && m_state.pen->log().style != PS_NULL) DrawShape(Frame::Arc, r, {xStart, yStart}, {xEnd, yEnd});
  return true;
}

COLORREF Dc::SetPixel(int x, int y, COLORREF color) {
  if (m_trace) Trace(ScriptLine("SetPixel").Int(x).Int(y).Color(color).str());
  // CLR_INVALID tells the caller that the point lies outside the clip; otherwise the result is the
  // color with its high byte cleared.
  if (!ClipArea().contains(x, y)) return CLR_INVALID;
  DrawPixel(x, y, color & 0xFFFFFF);
  return color & 0xFFFFFF;
}

COLORREF Dc::GetPixel(int x, int y) const {
  // The surface bounds count here, not the clip: pixels outside the clip can still be read.
  // PaintBlit relies on CLR_INVALID for points beyond its source.
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return CLR_INVALID;
  return ReadPixel(x, y);
}

TextMetrics Dc::GetTextMetrics() { return MeasureFont(); }

SIZE Dc::GetTextExtent(std::string_view text) { return {MeasureWidth(text), MeasureFont().height}; }

// Turns the reference point into the unturned text cell. Centered at x = 100, a text 51 wide spans
// 75 to 126, as the half is rounded down. On the baseline at y = 50, an ascent of 12 and a height
// of 16 give 38 to 54.
RECT Dc::TextCell(int x, int y, std::string_view text) {
  const TextMetrics m = MeasureFont();
  const int w = MeasureWidth(text);
  int left = x;
  // The bits of TA_CENTER include that of TA_RIGHT, so the masked value is compared whole; testing
  // single bits would take centered text for right-aligned. TA_BASELINE and TA_BOTTOM below are
  // related in the same way.
  switch (m_state.textAlign & TA_CENTER) {
    case TA_CENTER: left = x - w / 2; break;
    case TA_RIGHT: left = x - w; break;
    default: break;
  }
  int top = y;
  switch (m_state.textAlign & TA_BASELINE) {
    case TA_BASELINE: top = y - m.ascent; break;
    case TA_BOTTOM: top = y - m.height; break;
    default: break;
  }
  return {left, top, left + w, top + m.height};
}

bool Dc::TextOut(int x, int y, std::string_view text) {
  if (m_trace) Trace(ScriptLine("TextOut").Int(x).Int(y).Text(text).str());
  const RECT cell = TextCell(x, y, text);
  const RECT clip = ClipArea();
  if (const int tenths = m_state.font->log().escapement; tenths != 0) {
    // The text turns about (x, y), not about its cell's corner, so the corner goes along as an
    // offset: right-aligned text 40 wide has dx = -40. The return skips the background fill below,
    // which knows upright cells alone.
    DrawTurnedText(x, y, cell.left - x, cell.top - y, tenths, text, clip);
    return true;
  }
  if (m_state.bkMode == OPAQUE) {
    const RECT fill = cell.intersected(clip);
    if (!fill.empty()) DrawFill(fill, m_state.bkColor);
  }
  DrawTextCall(cell.left, cell.top, text, clip);
  return true;
}

bool Dc::ExtTextOut(int x, int y, unsigned options, const RECT* rect, std::string_view text) {
  if (m_trace) {
    const RECT r = rect ? *rect : RECT{};
    Trace(ScriptLine("ExtTextOut").Int(x).Int(y).Int(options).Int(r.left).Int(r.top).Int(r.right).Int(r.bottom).Text(text).str());
  }
  RECT clip = ClipArea();
  // This fill depends on the option, not on the background mode. It comes before the clip is
  // narrowed and before the text, which it would otherwise cover.
  if (rect && (options & ETO_OPAQUE)) {
    const RECT fill = rect->normalized().intersected(clip);
    if (!fill.empty()) DrawFill(fill, m_state.bkColor);
  }
  // From here on the text and its own background stay inside the rectangle. Without ETO_CLIPPED
  // they may run past it, and without a rectangle both options have no effect.
  if (rect && (options & ETO_CLIPPED)) clip = clip.intersected(rect->normalized());
  const RECT cell = TextCell(x, y, text);
  if (const int tenths = m_state.font->log().escapement; tenths != 0) {
    DrawTurnedText(x, y, cell.left - x, cell.top - y, tenths, text, clip);
    return true;
  }
  if (m_state.bkMode == OPAQUE) {
    const RECT fill = cell.intersected(clip);
    if (!fill.empty()) DrawFill(fill, m_state.bkColor);
  }
  DrawTextCall(cell.left, cell.top, text, clip);
  return true;
}

// Takes a finished top left corner: neither the text alignment nor the font's escapement is
// applied to lines placed by DrawText.
void Dc::DrawTextLine(int left, int top, std::string_view text, const RECT& clip) {
  if (m_state.bkMode == OPAQUE) {
    const RECT fill = RECT{left, top, left + MeasureWidth(text), top + MeasureFont().height}.intersected(clip);
    if (!fill.empty()) DrawFill(fill, m_state.bkColor);
  }
  DrawTextCall(left, top, text, clip);
}

int Dc::DrawText(std::string_view raw, RECT& rect, unsigned format) {
  if (m_trace) Trace(ScriptLine("DrawText").Text(raw).Int(rect.left).Int(rect.top).Int(rect.right).Int(rect.bottom).Int(format).str());
  // Most texts hold no mnemonic mark and are drawn as they stand, uncopied:
  // a grid draws hundreds of them per paint.
  std::string stripped;
  std::string_view text = raw;
  if (!(format & DT_NOPREFIX) && raw.find('&') != std::string_view::npos) {
    stripped = StripPrefixes(raw);
    // The views made from here on point into `stripped`, which therefore has to live until the
    // last line is drawn.
    text = stripped;
  }
  const int lineHeight = MeasureFont().height;
  const int boxWidth = rect.right - rect.left;

  std::vector<std::string> split;
  if (!(format & DT_SINGLELINE)) {
    std::size_t start = 0;
    // The test includes the end of the text, so an empty text is one empty line and "a\n" is two,
    // "a" and an empty one; both count in the height.
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string para(text.substr(start, end - start));
      if (!para.empty() && para.back() == '\r') para.pop_back();
      if (!(format & DT_WORDBREAK)) {
        split.push_back(para);
      } else {
        // Greedy wrap at spaces; a word wider than the box stays whole.
        std::string current;
        std::size_t i = 0;
        // With 10 units a letter and a box of 50, "one two three" becomes three lines, since "one
        // two" already needs 70. The space at a break is dropped, as are leading spaces, while
        // runs of spaces inside a line stay. An empty paragraph skips the loop and still gives its
        // blank line.
        while (i < para.size()) {
          std::size_t next = para.find(' ', i);
          if (next == std::string::npos) next = para.size();
          const std::string word = para.substr(i, next - i);
          const std::string candidate = current.empty() ? word : current + " " + word;
          if (!current.empty() && MeasureWidth(candidate) > boxWidth) {
            split.push_back(current);
            current = word;
          } else {
            current = candidate;
          }
          i = next + 1;
        }
        split.push_back(current);
      }
      start = end + 1;
    }
  }
  // Made only once `split` is complete: a growing vector moves its strings, and views of short
  // ones would then point at freed memory.
  std::vector<std::string_view> views(split.begin(), split.end());
  const std::string_view single = text;
  const std::span<const std::string_view> lines =
      (format & DT_SINGLELINE) ? std::span<const std::string_view>(&single, 1) : std::span<const std::string_view>(views);

  const int total = lineHeight * static_cast<int>(lines.size());
  // Measures without drawing: the left and top edges stay, the right and bottom edges are set to
  // fit the text, wrapped to the width the box came with.
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const auto& line : lines) widest = std::max(widest, MeasureWidth(line));
    rect.right = rect.left + widest;
    rect.bottom = rect.top + total;
    return total;
  }

  int top = rect.top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      top = rect.top + (rect.bottom - rect.top - lineHeight) / 2;
    else if (format & DT_BOTTOM)
      top = rect.bottom - lineHeight;
  }
  const RECT clip = (format & DT_NOCLIP) ? ClipArea() : ClipArea().intersected(rect.normalized());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    int left = rect.left;
    if (format & DT_CENTER)
      left = rect.left + (boxWidth - MeasureWidth(lines[i])) / 2;
    else if (format & DT_RIGHT)
      left = rect.right - MeasureWidth(lines[i]);
    DrawTextLine(left, top + lineHeight * static_cast<int>(i), lines[i], clip);
  }
  return top - rect.top + total;
}

bool Dc::BitBlt(int x, int y, int w, int h, const Dc& source, int xSrc, int ySrc) {
  if (m_trace) Trace(ScriptLine("BitBlt").Int(x).Int(y).Int(w).Int(h).Int(xSrc).Int(ySrc).str());
  if (w <= 0 || h <= 0) return true;
  // Another surface's pixels are not kept: a frame holding a copy can be
  // neither drawn again nor compared.
  if (m_keep)
    m_keep->complete = false;
  else
    PaintBlit(x, y, w, h, source, xSrc, ySrc);
  return true;
}

bool Dc::DrawImage(int x, int y, const Image& image) {
  if (m_trace) Trace(ScriptLine("DrawImage").Int(x).Int(y).Int(image.width).Int(image.height).str());
  // PaintImage indexes the pixels without a test of its own, so an image with too few is turned
  // away here. The factors are widened first so that the product cannot overflow an int.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
    return false;
  DrawPicture(x, y, image);
  return true;
}

void Dc::PaintImage(int x, int y, const Image& image) {
  const RECT target = RECT{x, y, x + image.width, y + image.height}.intersected(ClipArea());
  for (int ty = target.top; ty < target.bottom; ++ty)
    for (int tx = target.left; tx < target.right; ++tx) {
      // Rows follow one another without padding. For an image 8 wide at (10, 20), the target pixel
      // (12, 21) is index 1 * 8 + 2 = 10. CLR_INVALID marks a pixel that leaves the surface as it
      // is.
      const COLORREF c = image.pixels[static_cast<std::size_t>(ty - y) * static_cast<std::size_t>(image.width) +
                                      static_cast<std::size_t>(tx - x)];
      if (c != CLR_INVALID) PaintPixel(tx, ty, c);
    }
}

void Dc::PaintBlit(int x, int y, int w, int h, const Dc& source, int xSrc, int ySrc) {
  const RECT target = RECT{x, y, x + w, y + h}.intersected(ClipArea());
  for (int ty = target.top; ty < target.bottom; ++ty)
    for (int tx = target.left; tx < target.right; ++tx) {
      const COLORREF c = source.GetPixel(tx - x + xSrc, ty - y + ySrc);
      if (c != CLR_INVALID) PaintPixel(tx, ty, c);
    }
}

// --- kept frames ---

namespace {

RECT Grown(const RECT& r, int by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

void Unite(RECT& into, const RECT& r) {
  // An empty rectangle must not count, or its coordinates, such as (0, 0), would stretch the union
  // to a place nothing touched.
  if (r.empty()) return;
  if (into.empty()) {
    into = r;
    return;
  }
  into = {std::min(into.left, r.left), std::min(into.top, r.top), std::max(into.right, r.right),
          std::max(into.bottom, r.bottom)};
}

int PenWidthOf(const HPEN& pen) { return std::max(1, pen ? pen->log().width : 1); }

template <class T>
bool SameObject(const std::shared_ptr<const T>& x, const std::shared_ptr<const T>& y) {
  // Objects made anew for every paint still match when their attributes do. Two nulls are equal, a
  // null and an object are not.
  return x == y || (x && y && x->log() == y->log());
}

}  // namespace

// Needs m_keep set. The reference points into the frame's vector and holds until the next call is
// kept, so the caller fills it in at once. The state is copied as it is now; later selections do
// not reach the kept call.
Dc::Frame::Call& Dc::KeptCall(int kind) {
  Frame::Call& call = m_keep->calls.emplace_back();
  call.kind = static_cast<Frame::Kind>(kind);
  call.state = m_state;
  return call;
}

void Dc::DrawLine(POINT from, POINT to) {
  if (!m_keep) return PaintLine(from, to, m_state.styleOffset);
  Frame::Call& call = KeptCall(Frame::Line);
  call.a = from, call.b = to, call.number = m_state.styleOffset;
  const int width = PenWidthOf(m_state.pen);
  // Right and bottom edges are exclusive, hence the 1 added so that both end points lie inside:
  // (10, 5) to (4, 5) gives (4, 5, 11, 6).
  const RECT span{std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x) + 1,
                  std::max(from.y, to.y) + 1};
  // A wide pen draws round ends a pen's width past both points.
  call.area = (width > 1 ? Grown(span, width + 1) : span).intersected(ClipArea());
  // The pattern of a 1-pixel pen goes on by the pixels drawn, as painting
  // it would.
  if (width <= 1) m_state.styleOffset += std::max(std::abs(to.x - from.x), std::abs(to.y - from.y));
}

void Dc::DrawShape(int kind, const RECT& rect, POINT start, POINT end) {
  if (!m_keep) {
    if (kind == Frame::Rectangle) PaintRectangle(rect);
    if (kind == Frame::Ellipse) PaintEllipse(rect);
    if (kind == Frame::Arc) PaintArc(rect, start, end);
    return;
  }
  Frame::Call& call = KeptCall(kind);
  call.rect = rect, call.a = start, call.b = end;
  const int width = PenWidthOf(m_state.pen);
  // Room for the outline: a 1-pixel pen keeps a rectangle's area as it is, and a pen of 3 grows it
  // by 3 on every side. Curves get one more, so an ellipse in (10, 10, 30, 30) with a 1-pixel pen
  // has the area (8, 8, 32, 32).
  call.area = Grown(rect, kind == Frame::Rectangle ? (width > 1 ? width : 0) : width + 1).intersected(ClipArea());
}

// Callers pass a rectangle already cut to the clip, which is why it can serve as the area
// unchanged.
void Dc::DrawFill(const RECT& rect, COLORREF color) {
  if (!m_keep) return PaintFill(rect, color);
  Frame::Call& call = KeptCall(Frame::Fill);
  call.rect = call.area = rect;
  call.color = color;
}

void Dc::DrawPixel(int x, int y, COLORREF color) {
  if (!m_keep) return PaintPixel(x, y, color);
  Frame::Call& call = KeptCall(Frame::Pixel);
  call.a = {x, y};
  call.area = {x, y, x + 1, y + 1};
  call.color = color;
}

RECT Dc::TextArea(int left, int top, std::string_view text, const RECT& clip) {
  // Overhangs (italics, accents, underlines) reach as far as two cells.
  const int height = MeasureFont().height, margin = 2 * std::max(height, 8);
  // A text 50 wide and 16 high at (100, 100) gets a margin of 32 and the area (68, 68, 182, 148).
  // Too large an area costs some repainting; too small a one would leave old pixels standing.
  return RECT{left - margin, top - margin, left + MeasureWidth(text) + margin, top + height + margin}.intersected(clip);
}

void Dc::DrawTextCall(int left, int top, std::string_view text, const RECT& clip) {
  if (!m_keep) return PaintText(left, top, text, clip);
  Frame::Call& call = KeptCall(Frame::Text);
  call.a = {left, top};
  // The clip is kept apart from the state's, as DrawText and ExtTextOut may have narrowed it to
  // their rectangle.
  call.rect = clip;
  call.text = text;
  call.area = TextArea(left, top, text, clip);
}

void Dc::DrawTurnedText(int x, int y, int dx, int dy, int tenths, std::string_view text, const RECT& clip) {
  if (!m_keep) return PaintTurnedText(x, y, dx, dy, tenths, text, clip);
  Frame::Call& call = KeptCall(Frame::TurnedText);
  call.a = {x, y}, call.b = {dx, dy}, call.number = tenths;
  call.rect = clip;
  call.text = text;
  // Turned about (x, y), the cell stays within its farthest corner's reach.
  const RECT cell = TextArea(dx, dy, text, RECT{INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2});
  // The halved limits above are a clip meant to cut nothing, and their difference still fits an
  // int. No corner is farther from (x, y) than about 1.42 times this reach, so twice the reach
  // covers the text at whatever angle.
  const int reach = std::max({std::abs(cell.left), std::abs(cell.right), std::abs(cell.top), std::abs(cell.bottom)});
  call.area = RECT{x - 2 * reach, y - 2 * reach, x + 2 * reach + 1, y + 2 * reach + 1}.intersected(clip);
}

void Dc::DrawPicture(int x, int y, const Image& image) {
  if (!m_keep) return PaintImage(x, y, image);
  Frame::Call& call = KeptCall(Frame::Picture);
  call.a = {x, y};
  // The frame holds its own copy of the image, so the caller may change or drop the original
  // before the frame is replayed.
  call.picture = std::make_shared<const Image>(image);
  call.area = RECT{x, y, x + image.width, y + image.height}.intersected(ClipArea());
}

// Paints the calls in their kept order, so overlaps come out as they were drawn. It uses the Paint
// steps directly, which keeps a replay from being recorded again. An incomplete frame paints
// nothing.
void Dc::Replay(const Frame& frame) {
  if (!frame.complete) return;
  const State kept = m_state;
  for (const Frame::Call& call : frame.calls) {
    if (call.area.empty() || (m_paintArea && call.area.intersected(*m_paintArea).empty())) continue;
    // This brings back the call's own clip, but the paint area is not part of the state: ClipArea
    // cuts the kept clip to the present one.
    m_state = call.state;
    switch (call.kind) {
      case Frame::Line: {
        // PaintLine moves the pattern position on; a local copy leaves the frame unchanged, so it
        // can be replayed again.
        int offset = call.number;
        PaintLine(call.a, call.b, offset);
        break;
      }
      case Frame::Rectangle: PaintRectangle(call.rect); break;
      case Frame::Ellipse: PaintEllipse(call.rect); break;
      case Frame::Arc: PaintArc(call.rect, call.a, call.b); break;
      case Frame::Fill:
        // The rectangle was cut to the clip of the time it was kept; the paint area may be smaller
        // now, so it is cut once more. The same goes for pixels and text below.
        if (const RECT r = call.rect.intersected(ClipArea()); !r.empty()) PaintFill(r, call.color);
        break;
      case Frame::Pixel:
        if (ClipArea().contains(call.a.x, call.a.y)) PaintPixel(call.a.x, call.a.y, call.color);
        break;
      case Frame::Text: PaintText(call.a.x, call.a.y, call.text, call.rect.intersected(ClipArea())); break;
      case Frame::TurnedText:
        PaintTurnedText(call.a.x, call.a.y, call.b.x, call.b.y, call.number, call.text, call.rect.intersected(ClipArea()));
        break;
      case Frame::Picture: PaintImage(call.a.x, call.a.y, *call.picture); break;
    }
  }
  // The frame's states go with it; what was selected before stays.
  m_state = kept;
}

// Whether two calls paint the same. Alignment and current position are left out, as the
// coordinates already hold their effect. A difference in something the call does not use, such as
// the brush of a text, still counts; that costs a repaint, never a stale picture.
bool Dc::Frame::Same(const Call& x, const Call& y) {
  if (x.kind != y.kind || !(x.area == y.area) || !(x.rect == y.rect) || !(x.a == y.a) || !(x.b == y.b) ||
      x.color != y.color || x.text != y.text)
    return false;
  // A line's pattern position counts only for a pen that has a pattern.
  const auto patterned = [](const Call& c) {
    const HPEN& pen = c.state.pen;
    // Calls other than lines answer true, so the angle of turned text, kept in the same number, is
    // still compared.
    return c.kind != Line || (pen && pen->log().width <= 1 && pen->log().style >= PS_DASH && pen->log().style <= PS_DASHDOTDOT);
  };
  if (x.number != y.number && (patterned(x) || patterned(y))) return false;
  // Each kept picture is a copy of its own, so equal images in two frames usually have different
  // pointers and are compared by size and pixels.
  if (x.picture != y.picture && (!x.picture || !y.picture || x.picture->width != y.picture->width ||
                                 x.picture->height != y.picture->height || x.picture->pixels != y.picture->pixels))
    return false;
  const State& s = x.state;
  const State& t = y.state;
  return SameObject(s.pen, t.pen) && SameObject(s.brush, t.brush) && SameObject(s.font, t.font) && s.rop2 == t.rop2 &&
         s.bkMode == t.bkMode && s.bkColor == t.bkColor && s.textColor == t.textColor && s.clip == t.clip;
}

// Trims the equal calls at both ends and unites the areas of what is left. From A B C to A X B C
// the head is 1 and the tail 2, so only the area of X remains. With an incomplete frame nothing
// can be told, and the whole is returned.
RECT Dc::Frame::Changes(const Frame& before, const Frame& after, const RECT& whole) {
  if (!before.complete || !after.complete) return whole;
  const std::vector<Call>& b = before.calls;
  const std::vector<Call>& a = after.calls;
  const std::size_t shorter = std::min(b.size(), a.size());
  std::size_t head = 0;
  while (head < shorter && Same(b[head], a[head])) ++head;
  if (head == b.size() && head == a.size()) return {};
  // The tail stops where the head ended in the shorter frame, so no call is counted in both.
  std::size_t tail = 0;
  while (tail < shorter - head && Same(b[b.size() - 1 - tail], a[a.size() - 1 - tail])) ++tail;
  RECT changed;
  // With equal counts, calls that match inside the middle are left out: from A B C D E to A X C Y
  // E, C adds nothing. The old areas count as well as the new, since what was drawn there has to
  // go.
  if (b.size() == a.size()) {
    // The same calls in number: those that differ, pair by pair.
    for (std::size_t i = head; i < b.size() - tail; ++i)
      if (!Same(b[i], a[i])) Unite(changed, b[i].area), Unite(changed, a[i].area);
  } else {
    // With different counts there is no pairing to rely on, so the whole middle of both frames is
    // taken.
    for (std::size_t i = head; i < b.size() - tail; ++i) Unite(changed, b[i].area);
    for (std::size_t i = head; i < a.size() - tail; ++i) Unite(changed, a[i].area);
  }
  return changed;
}

// Writes three bytes a pixel, blue first, with the bottom row first: at height 10, row 0 is y = 9.
// `out` must hold m_height * rowBytes bytes, and rowBytes must be at least 3 * m_width; for a
// width of 5 that is 15, and a caller that aligns rows may pass 16.
void Dc::ReadBgrBottomUp(std::uint8_t* out, int rowBytes) const {
  for (int row = 0; row < m_height; ++row) {
    std::uint8_t* p = out + static_cast<std::ptrdiff_t>(row) * rowBytes;
    // Clears the padding at the row's end too, and leaves pixels that read as CLR_INVALID black.
    std::fill(p, p + rowBytes, std::uint8_t{0});
    const int y = m_height - 1 - row;
    for (int x = 0; x < m_width; ++x) {
      const COLORREF c = ReadPixel(x, y);
      if (c == CLR_INVALID) continue;
      p[3 * x] = static_cast<std::uint8_t>(GetBValue(c));
      p[3 * x + 1] = static_cast<std::uint8_t>(GetGValue(c));
      p[3 * x + 2] = static_cast<std::uint8_t>(GetRValue(c));
    }
  }
}

}  // namespace platform::gdi
