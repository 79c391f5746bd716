#pragma once
// The Qt backend of the drawing layer: a device context on a Format_RGB32
// QImage. Links Qt Gui only (no widgets), so the headless probe can draw.
// 1-pixel lines and rectangles are rasterised here pixel by pixel, so the
// GDI rules hold exactly (start pixel set, end pixel not; dash patterns;
// raster operations); wider pens, ellipses and arcs take their shape from
// QPainter without antialiasing and then go through the same raster
// operation; text is QPainter's, unantialiased.
#include <QColor>
#include <QFont>
#include <QImage>

#include "platform/gdi/dc.h"

namespace platform::gdi {

// The one conversion between a COLORREF (0x00BBGGRR) and Qt's colours.
QColor ToQColor(COLORREF color);
QRgb ToQRgb(COLORREF color);
COLORREF FromQColor(const QColor& color);
COLORREF FromQRgb(QRgb rgb);

// The Qt font for a logical font: the face or the stand-in fontconfig gives
// for it (docs/platform.md), sized so that a positive height is the cell
// (ascent plus descent) and a negative one the em, stretched to a given
// average width. Screen drawing is unantialiased, as GDI's was.
QFont MakeQFont(const LogFont& log, const QPaintDevice* device, bool antialias = false);

// A GUI application object for programs without one (the probe, core
// tests): fonts and text need it. Offscreen unless QT_QPA_PLATFORM says
// otherwise. Does nothing when one exists.
void EnsureGuiApplication();

class QImageDc : public Dc {
 public:
  // A black surface of that size, as a fresh bitmap is.
  QImageDc(int width, int height);

  const QImage& image() const { return m_image; }
  QImage& image() { return m_image; }

  std::unique_ptr<Dc> CreateCompatible(int width, int height) const override;
  void ReadBgrBottomUp(std::uint8_t* out, int rowBytes) const override;

 protected:
  void PaintLine(POINT from, POINT to, int& styleOffset) override;
  void PaintRectangle(const RECT& rect) override;
  void PaintFill(const RECT& rect, COLORREF color) override;
  void PaintEllipse(const RECT& rect) override;
  void PaintArc(const RECT& rect, POINT start, POINT end) override;
  void PaintText(int left, int top, std::string_view text, const RECT& clip) override;
  void PaintPixel(int x, int y, COLORREF color) override;
  COLORREF ReadPixel(int x, int y) const override;
  void PaintBlit(int x, int y, int w, int h, const Dc& source, int xSrc, int ySrc) override;
  TextMetrics MeasureFont() override;
  int MeasureWidth(std::string_view text) override;

 private:
  // Plot writes through the pixel pointer that OpenPixels takes once per
  // drawing call (QImage::scanLine checks for sharing on every call).
  void OpenPixels();
  void Plot(int x, int y, COLORREF color, const RECT& clip);
  void ThinLine(POINT from, POINT to, int& styleOffset, const RECT& clip);
  // Applies the raster operation with the colour wherever the mask (drawn
  // with its top-left at (ox, oy)) is covered.
  void ApplyMask(const QImage& mask, int ox, int oy, COLORREF color, const RECT& clip);
  const QFont& CurrentQFont();
  int PenWidth() const;
  bool PenDraws() const;

  QImage m_image;
  uchar* m_pixels = nullptr;
  qsizetype m_stride = 0;
  LogFont m_fontLog;
  QFont m_font;
  bool m_fontMade = false;
};

}  // namespace platform::gdi
