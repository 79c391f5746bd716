#include "platform/gdi/qt/qt_dc.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numbers>

namespace platform::gdi {
namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Dash patterns of 1-pixel styled pens, in pixels, starting with a dash.
struct Pattern {
  int count;
  int runs[6];
};

const Pattern* PatternOf(int style) {
  static const Pattern dash{2, {18, 6}};
  static const Pattern dot{2, {3, 3}};
  static const Pattern dashDot{4, {9, 6, 3, 6}};
  static const Pattern dashDotDot{6, {9, 3, 3, 3, 3, 3}};
  switch (style) {
    case PS_DASH: return &dash;
    case PS_DOT: return &dot;
    case PS_DASHDOT: return &dashDot;
    case PS_DASHDOTDOT: return &dashDotDot;
    default: return nullptr;
  }
}

// Whether the pattern draws its dash at position p.
bool PatternOn(const Pattern& pattern, int p) {
  int period = 0;
  for (int i = 0; i < pattern.count; ++i) period += pattern.runs[i];
  p %= period;
  for (int i = 0; i < pattern.count; ++i) {
    if (p < pattern.runs[i]) return i % 2 == 0;
    p -= pattern.runs[i];
  }
  return true;
}

QImage MakeMask(int w, int h) {
  QImage mask(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  return mask;
}

// The part of a shape's mask that the clip lets through, for a shape whose
// mask would start at (left, top) and be width x height: an ellipse or arc
// far larger than the canvas costs only its visible part.
struct ClippedMask {
  ClippedMask(int left, int top, int width, int height, const RECT& clip)
      : left(left), top(top), window(RECT{left, top, left + width, top + height}.intersected(clip)) {
    if (!window.empty()) image = MakeMask(window.width(), window.height());
  }
  bool empty() const { return window.empty(); }
  // A painter in the mask's own coordinates, of which the image holds the
  // window.
  void begin(QPainter& painter) {
    painter.begin(&image);
    painter.translate(left - window.left, top - window.top);
  }
  int left, top;
  RECT window;
  QImage image;
};

void SetSubstitutions() {
  // Faces the program names that this system lacks. fontconfig would pick
  // a stand-in too, but naming it keeps the pictures the same on every
  // machine with the DejaVu fonts.
  static const bool done = [] {
    for (const char* face : {"MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "System", "Tahoma", "Verdana", "Arial"})
      QFont::insertSubstitution(face, "DejaVu Sans");
    QFont::insertSubstitution("Wingdings", "DejaVu Sans");  // symbol_font.h maps the codes
    QFont::insertSubstitution("Times New Roman", "DejaVu Serif");
    QFont::insertSubstitution("Courier New", "DejaVu Sans Mono");
    QFont::insertSubstitution("Courier", "DejaVu Sans Mono");
    return true;
  }();
  (void)done;
}

}  // namespace

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
QRgb ToQRgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }
COLORREF FromQRgb(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }

void EnsureGuiApplication() {
  if (QCoreApplication::instance()) return;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "corvant";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

QFont MakeQFont(const LogFont& log, const QPaintDevice* device, bool antialias) {
  SetSubstitutions();
  QFont font(log.face.empty() ? QStringLiteral("System") : Q(log.face));
  font.setWeight(static_cast<QFont::Weight>(std::clamp(log.weight <= 0 ? FW_NORMAL : log.weight, 1, 1000)));
  font.setItalic(log.italic);
  font.setUnderline(log.underline);
  font.setStrikeOut(log.strikeOut);
  if (!antialias) font.setStyleStrategy(QFont::NoAntialias);
  const int cell = log.height == 0 ? 16 : log.height;
  if (cell < 0) {
    font.setPixelSize(std::max(1, -cell));
  } else {
    // A pixel size is the em; the cell asked for is ascent plus descent,
    // which differs by face.
    font.setPixelSize(cell);
    const int made = QFontMetrics(font, device).height();
    if (made > 0 && made != cell) font.setPixelSize(std::max(1, static_cast<int>(std::lround(double(cell) * cell / made))));
  }
  if (log.width != 0) {
    const int average = QFontMetrics(font, device).averageCharWidth();
    if (average > 0) font.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * std::abs(log.width) / average)), 1, 4000));
  }
  return font;
}

QImageDc::QImageDc(int width, int height, double ratio)
    : Dc(width, height),
      // A screen's ratio is 1 to 3 or so; beyond 8 a surface would cost more
      // than any screen shows.
      m_ratio(std::isfinite(ratio) ? std::clamp(ratio, 1.0, 8.0) : 1.0),
      m_scaled(m_ratio != 1.0),
      m_image(Dev(std::max(width, 0)), Dev(std::max(height, 0)), QImage::Format_RGB32) {
  if (m_image.isNull()) return;
  m_image.fill(Qt::black);
  m_image.setDevicePixelRatio(m_ratio);
}

void DrawCanvas(QPainter& painter, const QPoint& at, const QImageDc& canvas, const QRect& source) {
  if (canvas.DevicePixelRatio() == 1.0)
    painter.drawImage(at, canvas.image(), source);
  else
    painter.drawImage(QRectF(at, source.size()), canvas.image(), canvas.DeviceRect(source));
}

QRect QImageDc::DeviceRect(const QRect& r) const {
  return QRect(QPoint(Dev(r.left()), Dev(r.top())), QPoint(Dev(r.right() + 1) - 1, Dev(r.bottom() + 1) - 1));
}

const QImage& QImageDc::image() const {
  EndTextPainter();
  return m_image;
}

QImage& QImageDc::image() {
  EndTextPainter();
  return m_image;
}

void QImageDc::EndTextPainter() const {
  if (m_painter.isActive()) m_painter.end();
}

void QImageDc::PrepareWrite() {
  if (m_painter.isActive() && !m_image.isDetached()) EndTextPainter();
  m_bits = m_image.bits();
  m_bytesPerLine = m_image.bytesPerLine();
}

std::unique_ptr<Dc> QImageDc::CreateCompatible(int width, int height) const {
  return std::make_unique<QImageDc>(width, height, m_ratio);
}

int QImageDc::PenWidth() const { return std::max(1, state().pen ? state().pen->log().width : 1); }

bool QImageDc::PenDraws() const { return state().pen && state().pen->log().style != PS_NULL; }

void QImageDc::Plot(int x, int y, COLORREF color, const RECT& clip) {
  if (!clip.contains(x, y)) return;
  if (m_scaled) {
    for (int dy = Dev(y); dy < Dev(y + 1); ++dy)
      for (int dx = Dev(x); dx < Dev(x + 1); ++dx) PlotDevice(dx, dy, color);
    return;
  }
  QRgb* line = Row(y);
  line[x] = ToQRgb(ApplyRop2(state().rop2, color, FromQRgb(line[x])));
}

void QImageDc::PaintPixel(int x, int y, COLORREF color) {
  if (m_image.isNull()) return;
  PrepareWrite();
  if (m_scaled) return FillDevice(Dev(RECT{x, y, x + 1, y + 1}), ToQRgb(color));
  Row(y)[x] = ToQRgb(color);
}

COLORREF QImageDc::ReadPixel(int x, int y) const {
  if (m_image.isNull()) return CLR_INVALID;
  return FromQRgb(reinterpret_cast<const QRgb*>(m_image.constScanLine(Dev(y)))[Dev(x)]);
}

void QImageDc::ThinLine(POINT from, POINT to, int& styleOffset, const RECT& clip) {
  const LogPen& pen = state().pen->log();
  const Pattern* pattern = pen.width <= 1 ? PatternOf(pen.style) : nullptr;
  const bool opaqueGaps = state().bkMode == OPAQUE;
  const int dx = std::abs(to.x - from.x), dy = std::abs(to.y - from.y);
  const int sx = to.x > from.x ? 1 : -1, sy = to.y > from.y ? 1 : -1;
  const int steps = std::max(dx, dy);
  // A slanted line at device pixels keeps its slope finer than the blocks.
  if (m_scaled && dx != 0 && dy != 0) return SlantedLine(from, to, styleOffset, clip);
  if (!pattern && state().rop2 == R2_COPYPEN && (dx == 0 || dy == 0)) {
    // Straight solid lines (a grid's cell borders) are a run of pixels.
    const QRgb c = ToQRgb(pen.color);
    if (dy == 0) {
      const int a = std::max(sx > 0 ? from.x : from.x - steps + 1, clip.left);
      const int b = std::min(sx > 0 ? from.x + steps : from.x + 1, clip.right);
      if (from.y >= clip.top && from.y < clip.bottom && a < b) {
        if (m_scaled)
          FillDevice(Dev(RECT{a, from.y, b, from.y + 1}), c);
        else
          std::fill(Row(from.y) + a, Row(from.y) + b, c);
      }
    } else if (from.x >= clip.left && from.x < clip.right) {
      const int a = std::max(sy > 0 ? from.y : from.y - steps + 1, clip.top);
      const int b = std::min(sy > 0 ? from.y + steps : from.y + 1, clip.bottom);
      if (m_scaled && a < b)
        FillDevice(Dev(RECT{from.x, a, from.x + 1, b}), c);
      else if (!m_scaled)
        for (int yy = a; yy < b; ++yy) Row(yy)[from.x] = c;
    }
    styleOffset += steps;
    return;
  }
  int x = from.x, y = from.y;
  // Bresenham along the major axis; the end point is left out.
  int err = (dx > dy ? dx : -dy) / 2;
  for (int i = 0; i < steps; ++i) {
    if (!pattern || PatternOn(*pattern, styleOffset + i))
      Plot(x, y, pen.color, clip);
    else if (opaqueGaps)
      Plot(x, y, state().bkColor, clip);
    const int e = err;
    if (e > -dx) err -= dy, x += sx;
    if (e < dy) err += dx, y += sy;
  }
  styleOffset += steps;
}

void QImageDc::FillDevice(const RECT& deviceRect, QRgb colour) {
  const RECT r = deviceRect.intersected(RECT{0, 0, m_image.width(), m_image.height()});
  for (int y = r.top; y < r.bottom; ++y) std::fill(Row(y) + r.left, Row(y) + r.right, colour);
}

void QImageDc::PlotDevice(int x, int y, COLORREF color) {
  QRgb* line = Row(y);
  line[x] = ToQRgb(ApplyRop2(state().rop2, color, FromQRgb(line[x])));
}

void QImageDc::SlantedLine(POINT from, POINT to, int& styleOffset, const RECT& clip) {
  const LogPen& pen = state().pen->log();
  const Pattern* pattern = pen.width <= 1 ? PatternOf(pen.style) : nullptr;
  const bool opaqueGaps = state().bkMode == OPAQUE;
  const bool xMajor = std::abs(to.x - from.x) >= std::abs(to.y - from.y);
  const int a0 = xMajor ? from.x : from.y, a1 = xMajor ? to.x : to.y;  // along the major axis
  const int b0 = xMajor ? from.y : from.x, b1 = xMajor ? to.y : to.x;
  const int steps = std::abs(a1 - a0);
  const int sign = a1 > a0 ? 1 : -1;
  const double slope = static_cast<double>(b1 - b0) / (a1 - a0);
  // The blocks of the pixels from the start one to the one before the end,
  // each device column (row) of them once, so that an XOR line drawn twice
  // is gone; across the line a pen as wide as a block.
  const int lo = sign > 0 ? Dev(a0) : Dev(a1 + 1), hi = sign > 0 ? Dev(a1) : Dev(a0 + 1);
  const int thick = std::max(1, static_cast<int>(std::lround(m_ratio)));
  const RECT area = Dev(clip).intersected(RECT{0, 0, m_image.width(), m_image.height()});
  for (int d = lo; d < hi; ++d) {
    // The device pixel's centre along the line, in pixels of the drawing
    // (whose centres lie at whole numbers).
    const double t = (d + 0.5) / m_ratio - 0.5;
    const int step = std::clamp(static_cast<int>(std::lround((t - a0) * sign)), 0, steps - 1);
    COLORREF colour = pen.color;
    if (pattern && !PatternOn(*pattern, styleOffset + step)) {
      if (!opaqueGaps) continue;
      colour = state().bkColor;
    }
    const double across = (b0 + (t - a0) * slope + 0.5) * m_ratio;  // the line's middle, in device pixels
    const int first = static_cast<int>(std::lround(across - thick / 2.0));
    for (int m = first; m < first + thick; ++m) {
      const int x = xMajor ? d : m, y = xMajor ? m : d;
      if (area.contains(x, y)) PlotDevice(x, y, colour);
    }
  }
  styleOffset += steps;
}

void QImageDc::ScaledBlit(int x, int y, int w, int h, const QImageDc& source, int xSrc, int ySrc) {
  const QImage& from = source.image();
  PrepareWrite();
  // From device pixels of the target to those of the source.
  const int ox = Dev(xSrc) - Dev(x), oy = Dev(ySrc) - Dev(y);
  const RECT target = Dev(RECT{x, y, x + w, y + h}.intersected(ClipArea()))
                          .intersected(RECT{-ox, -oy, from.width() - ox, from.height() - oy})
                          .intersected(RECT{0, 0, m_image.width(), m_image.height()});
  for (int ty = target.top; ty < target.bottom; ++ty) {
    const QRgb* s = reinterpret_cast<const QRgb*>(from.constScanLine(ty + oy));
    std::memcpy(Row(ty) + target.left, s + target.left + ox, sizeof(QRgb) * static_cast<std::size_t>(target.width()));
  }
}

void QImageDc::BeginDeviceMask(QImage& mask, const RECT& window, QPainter& painter, POINT origin) const {
  const RECT d = Dev(window);
  mask = MakeMask(d.width(), d.height());
  painter.begin(&mask);
  painter.translate(-d.left, -d.top);
  painter.scale(m_ratio, m_ratio);
  painter.translate(origin.x, origin.y);
}

void QImageDc::ApplyDeviceMask(const QImage& mask, const RECT& window, COLORREF color, const RECT& clip) {
  const RECT d = Dev(window);
  const RECT area = d.intersected(Dev(clip)).intersected(RECT{0, 0, m_image.width(), m_image.height()});
  for (int y = area.top; y < area.bottom; ++y) {
    const QRgb* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y - d.top));
    for (int x = area.left; x < area.right; ++x)
      if (qAlpha(m[x - d.left]) != 0) PlotDevice(x, y, color);
  }
}

void QImageDc::PaintLine(POINT from, POINT to, int& styleOffset) {
  if (m_image.isNull()) return;
  PrepareWrite();
  const RECT clip = ClipArea();
  const int w = PenWidth();
  if (w <= 1) {
    ThinLine(from, to, styleOffset, clip);
    return;
  }
  // Wide pens draw solid with round ends, whatever their style.
  const int pad = w + 1;
  const int ox = std::min(from.x, to.x) - pad, oy = std::min(from.y, to.y) - pad;
  const long long mw = std::llabs(static_cast<long long>(to.x) - from.x) + 2LL * pad;
  const long long mh = std::llabs(static_cast<long long>(to.y) - from.y) + 2LL * pad;
  if (m_scaled) {
    // The mask covers only what the clip lets through, however long the line.
    const RECT window = RECT{ox, oy, static_cast<int>(std::min<long long>(ox + mw, INT_MAX)),
                             static_cast<int>(std::min<long long>(oy + mh, INT_MAX))}
                            .intersected(clip);
    if (window.empty()) return;
    QImage mask;
    QPainter p;
    BeginDeviceMask(mask, window, p, {ox, oy});
    p.setPen(QPen(Qt::black, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(from.x - ox + 0.5, from.y - oy + 0.5), QPointF(to.x - ox + 0.5, to.y - oy + 0.5));
    p.end();
    ApplyDeviceMask(mask, window, state().pen->log().color, clip);
    return;
  }
  // Lines far beyond the canvas are cut to it first so the mask stays small.
  if (mw > 4LL * m_image.width() + 64 || mh > 4LL * m_image.height() + 64) {
    QImage mask = MakeMask(m_image.width(), m_image.height());
    QPainter p(&mask);
    p.setPen(QPen(Qt::black, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(from.x + 0.5, from.y + 0.5), QPointF(to.x + 0.5, to.y + 0.5));
    p.end();
    ApplyMask(mask, 0, 0, state().pen->log().color, clip);
    return;
  }
  QImage mask = MakeMask(static_cast<int>(mw), static_cast<int>(mh));
  QPainter p(&mask);
  p.setPen(QPen(Qt::black, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(QPointF(from.x - ox + 0.5, from.y - oy + 0.5), QPointF(to.x - ox + 0.5, to.y - oy + 0.5));
  p.end();
  ApplyMask(mask, ox, oy, state().pen->log().color, clip);
}

void QImageDc::ApplyMask(const QImage& mask, int ox, int oy, COLORREF color, const RECT& clip) {
  const RECT area = RECT{ox, oy, ox + mask.width(), oy + mask.height()}.intersected(clip);
  for (int y = area.top; y < area.bottom; ++y) {
    const QRgb* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y - oy));
    for (int x = area.left; x < area.right; ++x)
      if (qAlpha(m[x - ox]) != 0) Plot(x, y, color, clip);
  }
}

void QImageDc::PaintRectangle(const RECT& r) {
  if (m_image.isNull()) return;
  PrepareWrite();
  const RECT clip = ClipArea();
  const bool pen = PenDraws();
  const HBRUSH& brush = state().brush;
  if (brush && brush->log().style != BS_NULL) {
    // Without a pen the shape is a pixel narrower and shorter.
    const RECT inner = (pen ? RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1} : RECT{r.left, r.top, r.right - 1, r.bottom - 1})
                           .intersected(clip);
    for (int y = inner.top; y < inner.bottom; ++y)
      for (int x = inner.left; x < inner.right; ++x) Plot(x, y, brush->log().color, clip);
  }
  if (!pen) return;
  if (PenWidth() > 1 && m_scaled) {
    const int w = PenWidth();
    const RECT window = RECT{r.left - w, r.top - w, r.right + w, r.bottom + w}.intersected(clip);
    if (window.empty()) return;
    QImage mask;
    QPainter p;
    BeginDeviceMask(mask, window, p, {r.left - w, r.top - w});
    p.setPen(QPen(Qt::black, w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawRect(QRectF(w + 0.5, w + 0.5, r.width() - 1, r.height() - 1));
    p.end();
    ApplyDeviceMask(mask, window, state().pen->log().color, clip);
    return;
  }
  if (PenWidth() > 1) {
    const int w = PenWidth();
    QImage mask = MakeMask(r.width() + 2 * w, r.height() + 2 * w);
    QPainter p(&mask);
    p.setPen(QPen(Qt::black, w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawRect(QRectF(w + 0.5, w + 0.5, r.width() - 1, r.height() - 1));
    p.end();
    ApplyMask(mask, r.left - w, r.top - w, state().pen->log().color, clip);
    return;
  }
  // Each frame pixel once, so that an XOR frame drawn twice is gone again.
  int offset = 0;
  if (r.width() == 1) {
    ThinLine({r.left, r.top}, {r.left, r.bottom}, offset, clip);
  } else if (r.height() == 1) {
    ThinLine({r.left, r.top}, {r.right, r.top}, offset, clip);
  } else {
    const int x2 = r.right - 1, y2 = r.bottom - 1;
    ThinLine({r.left, r.top}, {x2, r.top}, offset, clip);
    ThinLine({x2, r.top}, {x2, y2}, offset, clip);
    ThinLine({x2, y2}, {r.left, y2}, offset, clip);
    ThinLine({r.left, y2}, {r.left, r.top}, offset, clip);
  }
}

void QImageDc::PaintFill(const RECT& r, COLORREF color) {
  if (m_image.isNull()) return;
  PrepareWrite();
  if (r.empty()) return;
  if (m_scaled) return FillDevice(Dev(r), ToQRgb(color));
  // The first row pixel by pixel, the others copied from it: a copy of a
  // row moves many pixels per instruction, a fill loop one (a grid fills
  // every cell it draws).
  const QRgb c = ToQRgb(color);
  QRgb* first = Row(r.top) + r.left;
  std::fill(first, first + r.width(), c);
  const std::size_t bytes = sizeof(QRgb) * static_cast<std::size_t>(r.width());
  for (int y = r.top + 1; y < r.bottom; ++y) std::memcpy(Row(y) + r.left, first, bytes);
}

void QImageDc::LayMask(int left, int top, int width, int height, const RECT& clip, COLORREF color,
                       const std::function<void(QPainter&)>& draw) {
  if (m_scaled) {
    const RECT window = RECT{left, top, left + width, top + height}.intersected(clip);
    if (window.empty()) return;
    QImage mask;
    QPainter p;
    BeginDeviceMask(mask, window, p, {left, top});
    draw(p);
    p.end();
    ApplyDeviceMask(mask, window, color, clip);
    return;
  }
  ClippedMask mask(left, top, width, height, clip);
  if (mask.empty()) return;
  QPainter p;
  mask.begin(p);
  draw(p);
  p.end();
  ApplyMask(mask.image, mask.window.left, mask.window.top, color, clip);
}

void QImageDc::PaintEllipse(const RECT& r) {
  if (m_image.isNull()) return;
  PrepareWrite();
  const RECT clip = ClipArea();
  const int w = PenWidth();
  const int pad = w + 1;
  const HBRUSH& brush = state().brush;
  if (RECT{r.left - pad, r.top - pad, r.right + pad, r.bottom + pad}.intersected(clip).empty()) return;
  if (brush && brush->log().style != BS_NULL)
    LayMask(r.left - pad, r.top - pad, r.width() + 2 * pad, r.height() + 2 * pad, clip, brush->log().color,
            [&](QPainter& p) {
              p.setPen(Qt::NoPen);
              p.setBrush(Qt::black);
              p.drawEllipse(QRectF(pad, pad, r.width(), r.height()));
            });
  if (!PenDraws()) return;
  LayMask(r.left - pad, r.top - pad, r.width() + 2 * pad, r.height() + 2 * pad, clip, state().pen->log().color,
          [&](QPainter& p) {
            p.setPen(QPen(Qt::black, MaskPenWidth(w)));
            p.drawEllipse(QRectF(pad + 0.5, pad + 0.5, r.width() - 1, r.height() - 1));
          });
}

void QImageDc::PaintArc(const RECT& r, POINT start, POINT end) {
  if (m_image.isNull()) return;
  PrepareWrite();
  const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
  const double a1 = std::atan2(cy - start.y, start.x - cx) * 180 / std::numbers::pi;
  const double a2 = std::atan2(cy - end.y, end.x - cx) * 180 / std::numbers::pi;
  double span = a2 - a1;
  if (span <= 0) span += 360;
  const int w = PenWidth();
  const int pad = w + 1;
  LayMask(r.left - pad, r.top - pad, r.width() + 2 * pad, r.height() + 2 * pad, ClipArea(), state().pen->log().color,
          [&](QPainter& p) {
            p.setPen(QPen(Qt::black, MaskPenWidth(w)));
            p.drawArc(QRectF(pad + 0.5, pad + 0.5, r.width() - 1, r.height() - 1),
                      static_cast<int>(std::lround(a1 * 16)), static_cast<int>(std::lround(span * 16)));
          });
}

// The pixels a text inks, as runs of each row, relative to the top-left of
// the text's cell. Screen text is unantialiased, so a pixel is either the
// text colour or untouched: a text drawn again anywhere, in any colour,
// sets the same pixels moved by the same whole pixels.
struct QImageDc::Stamp {
  struct Run {
    int y, from, to;  // [from, to) of row y
  };
  std::vector<Run> runs;  // rows top to bottom
  RECT box;               // the runs' bounds
};

struct QImageDc::Face {
  Face(const LogFont& log, const QPaintDevice* device, int number)
      : log(log), font(MakeQFont(log, device)), metrics(font, device), number(number) {
    measured = {metrics.ascent() + metrics.descent(), metrics.ascent(), metrics.descent(), metrics.averageCharWidth()};
  }
  LogFont log;
  QFont font;
  QFontMetrics metrics;
  TextMetrics measured;
  int number;
  // Widths, laid-out lines and stamps of the texts drawn: a grid measures
  // and draws the same cell texts on every paint. Each map starts again
  // when full.
  std::unordered_map<std::string, int> widths;
  std::unordered_map<std::string, std::unique_ptr<QTextLayout>> lines;
  std::unordered_map<std::string, std::unique_ptr<Stamp>> stamps;  // null: drawn by Qt
};

QImageDc::~QImageDc() = default;

const QFont& QImageDc::CurrentQFont() {
  const HFONT& object = GetCurrentFont();
  if (m_face && object == m_fontObject) return m_face->font;
  const LogFont& log = object->log();
  if (!m_face || !(log == m_face->log)) {
    const auto found =
        std::find_if(m_faces.begin(), m_faces.end(), [&log](const std::unique_ptr<Face>& face) { return face->log == log; });
    if (found != m_faces.end()) {
      m_face = found->get();
    } else {
      constexpr std::size_t kMaxFaces = 8;
      if (m_faces.size() >= kMaxFaces) m_faces.erase(m_faces.begin());
      m_faces.push_back(std::make_unique<Face>(log, &m_image, ++m_facesMade));
      m_face = m_faces.back().get();
    }
  }
  m_fontObject = object;
  return m_face->font;
}

const QFontMetrics& QImageDc::CurrentMetrics() {
  CurrentQFont();
  return m_face->metrics;
}

TextMetrics QImageDc::MeasureFont() {
  CurrentQFont();
  return m_face->measured;
}

int QImageDc::MeasureWidth(std::string_view text) {
  const QFontMetrics& fm = CurrentMetrics();
  auto& widths = m_face->widths;
  std::string key(text);
  if (auto it = widths.find(key); it != widths.end()) return it->second;
  const int width = fm.horizontalAdvance(Q(text));
  if (widths.size() >= 4096) widths.clear();
  widths.emplace(std::move(key), width);
  return width;
}

const QTextLayout* QImageDc::LaidOut(std::string_view text) {
  // Laid out once, a line draws in a fraction of drawText's time, to the
  // same pixels (its glyphs go through the same text item drawing); a text
  // holding a control character or a line or paragraph separator would be
  // broken into lines, so drawText keeps those.
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20) return nullptr;
  if (text.find("\xE2\x80\xA8") != std::string_view::npos || text.find("\xE2\x80\xA9") != std::string_view::npos)
    return nullptr;
  CurrentQFont();
  auto& lines = m_face->lines;
  std::string key(text);
  if (auto it = lines.find(key); it != lines.end()) return it->second.get();
  auto layout = std::make_unique<QTextLayout>(Q(text), m_face->font, &m_image);
  layout->setCacheEnabled(true);
  layout->beginLayout();
  layout->createLine();
  layout->endLayout();
  if (lines.size() >= 1024) lines.clear();
  return lines.emplace(std::move(key), std::move(layout)).first->second.get();
}

void QImageDc::PrepareTextPainter(const RECT& clip) {
  const QFont& font = CurrentQFont();
  if (!m_painter.isActive()) {
    m_painter.begin(&m_image);
    m_painterFontGeneration = -1;
    m_painter.setPen(ToQColor(state().textColor));
    m_painterColour = ToQRgb(state().textColor);
  }
  m_painter.setClipRect(QRect(clip.left, clip.top, clip.width(), clip.height()));
  if (m_painterFontGeneration != m_face->number) {
    m_painter.setFont(font);
    m_painterFontGeneration = m_face->number;
  }
  if (const QRgb colour = ToQRgb(state().textColor); colour != m_painterColour) {
    m_painter.setPen(QColor::fromRgb(colour));
    m_painterColour = colour;
  }
}

void QImageDc::DrawWithQt(QPainter& painter, int left, int top, std::string_view text) {
  const int baseline = top + m_face->metrics.ascent();
  if (const QTextLayout* layout = LaidOut(text))
    layout->draw(&painter, QPointF(left, baseline - layout->lineAt(0).ascent()));
  else
    painter.drawText(QPoint(left, baseline), Q(text));
}

std::unique_ptr<QImageDc::Stamp> QImageDc::MakeStamp(std::string_view text) {
  // Drawn white on black with room around it for overhangs (italics,
  // accents, underlines); a text whose ink reaches the canvas's edge, or that
  // leaves a pixel neither black nor white, is left to Qt.
  // On a surface of device pixels the stamp holds device pixels: a whole
  // number of them per pixel of the drawing (StampOf), so that the text
  // sets the same ones wherever it stands.
  const int k = static_cast<int>(m_ratio);
  const int cell = std::max(m_face->measured.height, 8);
  const int margin = 2 * cell;
  const long long width = (static_cast<long long>(MeasureWidth(text)) + 2LL * margin) * k;
  const long long height = (static_cast<long long>(cell) + 2LL * margin) * k;
  if (width <= 0 || width * height > 4'000'000LL * k * k) return nullptr;
  QImage canvas(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
  canvas.fill(Qt::black);
  canvas.setDevicePixelRatio(k);
  QPainter painter(&canvas);
  painter.setFont(m_face->font);
  painter.setPen(QColor(Qt::white));
  DrawWithQt(painter, margin, margin, text);
  painter.end();
  const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
  const int origin = margin * k;
  auto stamp = std::make_unique<Stamp>();
  stamp->box = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int y = 0; y < canvas.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
    for (int x = 0; x < canvas.width();) {
      const QRgb pixel = line[x] | 0xFF000000u;
      if (pixel == black) {
        ++x;
        continue;
      }
      if (pixel != white) return nullptr;
      const int from = x;
      while (x < canvas.width() && (line[x] | 0xFF000000u) == white) ++x;
      if (from == 0 || x == canvas.width() || y == 0 || y == canvas.height() - 1) return nullptr;
      stamp->runs.push_back({y - origin, from - origin, x - origin});
      stamp->box = {std::min(stamp->box.left, from - origin), std::min(stamp->box.top, y - origin),
                    std::max(stamp->box.right, x - origin), std::max(stamp->box.bottom, y - origin + 1)};
    }
  }
  if (stamp->runs.empty()) stamp->box = {};
  return stamp;
}

const QImageDc::Stamp* QImageDc::StampOf(std::string_view text) {
  CurrentQFont();
  auto& stamps = m_face->stamps;
  std::string key(text);
  if (auto it = stamps.find(key); it != stamps.end()) return it->second.get();
  // Only texts drawn from a laid-out line: their pixels do not depend on
  // where the line stands (nor, at a whole ratio, where its device pixels
  // start; at 1.5 a text drawn one pixel further may fall otherwise).
  const bool whole = m_ratio == std::floor(m_ratio);
  std::unique_ptr<Stamp> stamp = whole && LaidOut(text) ? MakeStamp(text) : nullptr;
  if (stamp) m_face->lines.erase(key);  // the stamp draws it from now on
  if (stamps.size() >= 1024) stamps.clear();
  return stamps.emplace(std::move(key), std::move(stamp)).first->second.get();
}

void QImageDc::PaintText(int left, int top, std::string_view text, const RECT& clip) {
  if (m_image.isNull() || clip.empty() || text.empty()) return;
  if (const Stamp* stamp = StampOf(text)) {
    PrepareWrite();
    DrawStamp(*stamp, Dev(left), Dev(top), Dev(clip));
    return;
  }
  PrepareTextPainter(clip);
  DrawWithQt(m_painter, left, top, text);
}

void QImageDc::DrawStamp(const Stamp& stamp, int left, int top, const RECT& clip) {
  const RECT box = RECT{left + stamp.box.left, top + stamp.box.top, left + stamp.box.right, top + stamp.box.bottom};
  if (box.intersected(clip).empty()) return;
  const QRgb colour = ToQRgb(state().textColor);
  if (box.intersected(clip) == box) {  // wholly inside the clip (a cell's text, mostly)
    for (const Stamp::Run& run : stamp.runs) {
      QRgb* line = Row(top + run.y) + left;
      std::fill(line + run.from, line + run.to, colour);
    }
    return;
  }
  for (const Stamp::Run& run : stamp.runs) {
    const int y = top + run.y;
    if (y < clip.top || y >= clip.bottom) continue;
    const int from = std::max(left + run.from, clip.left), to = std::min(left + run.to, clip.right);
    if (from < to) std::fill(Row(y) + from, Row(y) + to, colour);
  }
}

void QImageDc::PaintTurnedText(int x, int y, int dx, int dy, int tenths, std::string_view text, const RECT& clip) {
  if (m_image.isNull() || clip.empty() || text.empty()) return;
  PrepareTextPainter(clip);
  m_painter.save();
  m_painter.translate(x, y);
  // Counter-clockwise on a surface whose y grows downwards.
  m_painter.rotate(-tenths / 10.0);
  m_painter.drawText(QPoint(dx, dy + m_face->metrics.ascent()), Q(text));
  m_painter.restore();
}

void QImageDc::PaintBlit(int x, int y, int w, int h, const Dc& source, int xSrc, int ySrc) {
  const auto* src = dynamic_cast<const QImageDc*>(&source);
  if (!src || m_image.isNull()) {
    EndTextPainter();
    Dc::PaintBlit(x, y, w, h, source, xSrc, ySrc);
    return;
  }
  if (m_scaled || src->m_scaled) {
    if (src->m_ratio == m_ratio) return ScaledBlit(x, y, w, h, *src, xSrc, ySrc);
    EndTextPainter();
    Dc::PaintBlit(x, y, w, h, source, xSrc, ySrc);
    return;
  }
  const QImage& from = src->image();
  PrepareWrite();
  RECT target = RECT{x, y, x + w, y + h}.intersected(ClipArea());
  // Only the part that exists in the source is copied.
  target = target.intersected(RECT{x - xSrc, y - ySrc, x - xSrc + from.width(), y - ySrc + from.height()});
  for (int ty = target.top; ty < target.bottom; ++ty) {
    const QRgb* s = reinterpret_cast<const QRgb*>(from.constScanLine(ty - y + ySrc));
    QRgb* d = Row(ty);
    std::memcpy(d + target.left, s + (target.left - x + xSrc), sizeof(QRgb) * static_cast<std::size_t>(target.width()));
  }
}

void QImageDc::PaintImage(int x, int y, const Image& image) {
  if (m_image.isNull()) return;
  if (m_scaled) {
    EndTextPainter();
    Dc::PaintImage(x, y, image);
    return;
  }
  PrepareWrite();
  const RECT target = RECT{x, y, x + image.width, y + image.height}.intersected(ClipArea());
  for (int ty = target.top; ty < target.bottom; ++ty) {
    const COLORREF* s = image.pixels.data() + static_cast<std::ptrdiff_t>(ty - y) * image.width - x;
    QRgb* d = Row(ty);
    for (int tx = target.left; tx < target.right; ++tx)
      if (s[tx] != CLR_INVALID) d[tx] = ToQRgb(s[tx]);
  }
}

void QImageDc::ReadBgrBottomUp(std::uint8_t* out, int rowBytes) const {
  // A picture file holds the drawing's pixels: one device pixel of each.
  if (m_scaled) {
    EndTextPainter();
    return Dc::ReadBgrBottomUp(out, rowBytes);
  }
  for (int row = 0; row < m_image.height(); ++row) {
    std::uint8_t* p = out + static_cast<std::ptrdiff_t>(row) * rowBytes;
    std::memset(p, 0, static_cast<std::size_t>(rowBytes));
    const QRgb* s = reinterpret_cast<const QRgb*>(m_image.constScanLine(m_image.height() - 1 - row));
    for (int x = 0; x < m_image.width(); ++x) {
      p[3 * x] = static_cast<std::uint8_t>(qBlue(s[x]));
      p[3 * x + 1] = static_cast<std::uint8_t>(qGreen(s[x]));
      p[3 * x + 2] = static_cast<std::uint8_t>(qRed(s[x]));
    }
  }
}

}  // namespace platform::gdi
