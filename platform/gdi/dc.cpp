#include "platform/gdi/dc.h"

#include <algorithm>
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
      if (i + 1 < text.size() && text[i + 1] == '&') out += '&', ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace

Dc::Dc(int width, int height) : m_width(std::max(width, 0)), m_height(std::max(height, 0)) {
  m_state.pen = AsPen(GetStockObject(BLACK_PEN));
  m_state.brush = AsBrush(GetStockObject(WHITE_BRUSH));
  m_state.font = AsFont(GetStockObject(SYSTEM_FONT));
}

Dc::~Dc() = default;

HGDIOBJ Dc::SelectObject(const HGDIOBJ& object) {
  if (!object) return nullptr;
  if (m_trace) Trace(SelectLine(*object));
  switch (object->kind()) {
    case GdiObject::Kind::Pen: return std::exchange(m_state.pen, AsPen(object));
    case GdiObject::Kind::Brush: return std::exchange(m_state.brush, AsBrush(object));
    case GdiObject::Kind::Font: return std::exchange(m_state.font, AsFont(object));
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
  SelectObject(HGDIOBJ(region));
}

void Dc::IntersectClipRect(int left, int top, int right, int bottom) {
  if (m_trace) Trace(ScriptLine("IntersectClipRect").Int(left).Int(top).Int(right).Int(bottom).str());
  m_state.clip = ClipArea().intersected(RECT{left, top, right, bottom}.normalized());
}

RECT Dc::ClipArea() const {
  const RECT device{0, 0, m_width, m_height};
  return m_state.clip ? device.intersected(*m_state.clip) : device;
}

RECT Dc::GetClipBox() const { return ClipArea(); }

int Dc::SaveDC() {
  if (m_trace) Trace("SaveDC");
  m_saved.push_back(m_state);
  return static_cast<int>(m_saved.size());
}

bool Dc::RestoreDC(int saved) {
  if (m_trace) Trace(ScriptLine("RestoreDC").Int(saved).str());
  const int count = static_cast<int>(m_saved.size());
  const int level = saved < 0 ? count + 1 + saved : saved;
  if (level < 1 || level > count) return false;
  m_state = m_saved[static_cast<std::size_t>(level - 1)];
  m_saved.resize(static_cast<std::size_t>(level - 1));
  return true;
}

int Dc::GetDeviceCaps(int index) const {
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return kLogicalDpi;
    case HORZRES: return m_width;
    case VERTRES: return m_printer ? m_height : platform::ui::PrimaryScreenHeight();
    case BITSPIXEL: return 24;
    default: return 0;
  }
}

bool Dc::MoveTo(int x, int y, POINT* previous) {
  if (m_trace) Trace(ScriptLine("MoveTo").Int(x).Int(y).str());
  if (previous) *previous = m_state.position;
  m_state.position = {x, y};
  m_state.styleOffset = 0;
  return true;
}

bool Dc::LineTo(int x, int y) {
  if (m_trace) Trace(ScriptLine("LineTo").Int(x).Int(y).str());
  if (m_state.pen && m_state.pen->log().style != PS_NULL) PaintLine(m_state.position, {x, y}, m_state.styleOffset);
  m_state.position = {x, y};
  return true;
}

bool Dc::Rectangle(int left, int top, int right, int bottom) {
  if (m_trace) Trace(ScriptLine("Rectangle").Int(left).Int(top).Int(right).Int(bottom).str());
  const RECT r = RECT{left, top, right, bottom}.normalized();
  if (!r.empty()) PaintRectangle(r);
  return true;
}

bool Dc::FillRect(const RECT& rect, const HBRUSH& brush) {
  if (m_trace) {
    ScriptLine line("FillRect");
    line.Int(rect.left).Int(rect.top).Int(rect.right).Int(rect.bottom);
    if (brush) line.Int(brush->log().style).Color(brush->log().color);
    Trace(line.str());
  }
  if (!brush || brush->log().style == BS_NULL) return true;
  const RECT r = rect.intersected(ClipArea());
  if (!rect.empty() && !r.empty()) PaintFill(r, brush->log().color);
  return true;
}

bool Dc::Ellipse(int left, int top, int right, int bottom) {
  if (m_trace) Trace(ScriptLine("Ellipse").Int(left).Int(top).Int(right).Int(bottom).str());
  const RECT r = RECT{left, top, right, bottom}.normalized();
  if (!r.empty()) PaintEllipse(r);
  return true;
}

bool Dc::Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  if (m_trace)
    Trace(ScriptLine("Arc").Int(left).Int(top).Int(right).Int(bottom).Int(xStart).Int(yStart).Int(xEnd).Int(yEnd).str());
  const RECT r = RECT{left, top, right, bottom}.normalized();
  if (!r.empty() && m_state.pen && m_state.pen->log().style != PS_NULL) PaintArc(r, {xStart, yStart}, {xEnd, yEnd});
  return true;
}

COLORREF Dc::SetPixel(int x, int y, COLORREF color) {
  if (m_trace) Trace(ScriptLine("SetPixel").Int(x).Int(y).Color(color).str());
  if (!ClipArea().contains(x, y)) return CLR_INVALID;
  PaintPixel(x, y, color & 0xFFFFFF);
  return color & 0xFFFFFF;
}

COLORREF Dc::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return CLR_INVALID;
  return ReadPixel(x, y);
}

TextMetrics Dc::GetTextMetrics() { return MeasureFont(); }

SIZE Dc::GetTextExtent(std::string_view text) { return {MeasureWidth(text), MeasureFont().height}; }

RECT Dc::TextCell(int x, int y, std::string_view text) {
  const TextMetrics m = MeasureFont();
  const int w = MeasureWidth(text);
  int left = x;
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
    PaintTurnedText(x, y, cell.left - x, cell.top - y, tenths, text, clip);
    return true;
  }
  if (m_state.bkMode == OPAQUE) {
    const RECT fill = cell.intersected(clip);
    if (!fill.empty()) PaintFill(fill, m_state.bkColor);
  }
  PaintText(cell.left, cell.top, text, clip);
  return true;
}

bool Dc::ExtTextOut(int x, int y, unsigned options, const RECT* rect, std::string_view text) {
  if (m_trace) {
    const RECT r = rect ? *rect : RECT{};
    Trace(ScriptLine("ExtTextOut").Int(x).Int(y).Int(options).Int(r.left).Int(r.top).Int(r.right).Int(r.bottom).Text(text).str());
  }
  RECT clip = ClipArea();
  if (rect && (options & ETO_OPAQUE)) {
    const RECT fill = rect->normalized().intersected(clip);
    if (!fill.empty()) PaintFill(fill, m_state.bkColor);
  }
  if (rect && (options & ETO_CLIPPED)) clip = clip.intersected(rect->normalized());
  const RECT cell = TextCell(x, y, text);
  if (const int tenths = m_state.font->log().escapement; tenths != 0) {
    PaintTurnedText(x, y, cell.left - x, cell.top - y, tenths, text, clip);
    return true;
  }
  if (m_state.bkMode == OPAQUE) {
    const RECT fill = cell.intersected(clip);
    if (!fill.empty()) PaintFill(fill, m_state.bkColor);
  }
  PaintText(cell.left, cell.top, text, clip);
  return true;
}

void Dc::DrawTextLine(int left, int top, std::string_view text, const RECT& clip) {
  if (m_state.bkMode == OPAQUE) {
    const RECT fill = RECT{left, top, left + MeasureWidth(text), top + MeasureFont().height}.intersected(clip);
    if (!fill.empty()) PaintFill(fill, m_state.bkColor);
  }
  PaintText(left, top, text, clip);
}

int Dc::DrawText(std::string_view raw, RECT& rect, unsigned format) {
  if (m_trace) Trace(ScriptLine("DrawText").Text(raw).Int(rect.left).Int(rect.top).Int(rect.right).Int(rect.bottom).Int(format).str());
  // Most texts hold no mnemonic mark and are drawn as they stand, uncopied:
  // a grid draws hundreds of them per paint.
  std::string stripped;
  std::string_view text = raw;
  if (!(format & DT_NOPREFIX) && raw.find('&') != std::string_view::npos) {
    stripped = StripPrefixes(raw);
    text = stripped;
  }
  const int lineHeight = MeasureFont().height;
  const int boxWidth = rect.right - rect.left;

  std::vector<std::string> split;
  if (!(format & DT_SINGLELINE)) {
    std::size_t start = 0;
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
  std::vector<std::string_view> views(split.begin(), split.end());
  const std::string_view single = text;
  const std::span<const std::string_view> lines =
      (format & DT_SINGLELINE) ? std::span<const std::string_view>(&single, 1) : std::span<const std::string_view>(views);

  const int total = lineHeight * static_cast<int>(lines.size());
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
  if (w > 0 && h > 0) PaintBlit(x, y, w, h, source, xSrc, ySrc);
  return true;
}

bool Dc::DrawImage(int x, int y, const Image& image) {
  if (m_trace) Trace(ScriptLine("DrawImage").Int(x).Int(y).Int(image.width).Int(image.height).str());
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
    return false;
  PaintImage(x, y, image);
  return true;
}

void Dc::PaintImage(int x, int y, const Image& image) {
  const RECT target = RECT{x, y, x + image.width, y + image.height}.intersected(ClipArea());
  for (int ty = target.top; ty < target.bottom; ++ty)
    for (int tx = target.left; tx < target.right; ++tx) {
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

void Dc::ReadBgrBottomUp(std::uint8_t* out, int rowBytes) const {
  for (int row = 0; row < m_height; ++row) {
    std::uint8_t* p = out + static_cast<std::ptrdiff_t>(row) * rowBytes;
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
