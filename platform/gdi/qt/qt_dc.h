#pragma once
// The Qt backend of the drawing layer: a device context on a Format_RGB32
// QImage. Links Qt Gui only (no widgets), so the headless probe can draw.
// 1-pixel lines and rectangles are rasterised here pixel by pixel, so the
// GDI rules hold exactly (start pixel set, end pixel not; dash patterns;
// raster operations); wider pens, ellipses and arcs take their shape from
// QPainter without antialiasing and then go through the same raster
// operation; text is QPainter's, unantialiased.
//
// A surface for a high-density screen keeps device pixels: the drawing's
// coordinates and sizes stay its own, each of its pixels covers a block of
// device pixels (2 x 2 at a ratio of 2), lines and shapes are laid down at
// the finer pixels with a pen as wide as the block, and text is drawn at the
// screen's own resolution. At a ratio of 1 every pixel is the same as ever.
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"

class QTextLayout;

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

class QImageDc;

// Draws the pixels of `source`, a rectangle of the canvas's drawing, with
// its top-left at `at` of the painter's device, at the painter's scale: a
// canvas with the window's pixel ratio goes pixel for pixel.
void DrawCanvas(QPainter& painter, const QPoint& at, const QImageDc& canvas, const QRect& source);

class QImageDc : public Dc {
 public:
  // A black surface of that size, as a fresh bitmap is, with `ratio` device
  // pixels per pixel (at least 1).
  QImageDc(int width, int height, double ratio = 1.0);
  ~QImageDc() override;

  double DevicePixelRatio() const override { return m_ratio; }
  // The device pixels of a rectangle of the drawing: those its pixels
  // cover.
  QRect DeviceRect(const QRect& rect) const;

  // The pixels (device pixels, with the ratio set on the image, so that a
  // painter draws it at the drawing's size). Text painting pending on the
  // image is finished first.
  const QImage& image() const;
  QImage& image();

  std::unique_ptr<Dc> CreateCompatible(int width, int height) const override;
  void ReadBgrBottomUp(std::uint8_t* out, int rowBytes) const override;

 protected:
  void PaintLine(POINT from, POINT to, int& styleOffset) override;
  void PaintRectangle(const RECT& rect) override;
  void PaintFill(const RECT& rect, COLORREF color) override;
  void PaintEllipse(const RECT& rect) override;
  void PaintArc(const RECT& rect, POINT start, POINT end) override;
  void PaintText(int left, int top, std::string_view text, const RECT& clip) override;
  void PaintTurnedText(int x, int y, int dx, int dy, int tenths, std::string_view text, const RECT& clip) override;
  void PaintPixel(int x, int y, COLORREF color) override;
  COLORREF ReadPixel(int x, int y) const override;
  void PaintBlit(int x, int y, int w, int h, const Dc& source, int xSrc, int ySrc) override;
  void PaintImage(int x, int y, const Image& image) override;
  TextMetrics MeasureFont() override;
  int MeasureWidth(std::string_view text) override;

 private:
  // A coordinate of the drawing on the device pixels: where its pixel
  // starts.
  int Dev(int v) const { return m_scaled ? static_cast<int>(std::floor(v * m_ratio + 0.5)) : v; }
  RECT Dev(const RECT& r) const { return {Dev(r.left), Dev(r.top), Dev(r.right), Dev(r.bottom)}; }
  // The device-pixel forms of the drawing calls, for a ratio other than 1.
  void FillDevice(const RECT& deviceRect, QRgb colour);
  void PlotDevice(int x, int y, COLORREF color);
  // A 1-pixel line that is neither level nor upright.
  void SlantedLine(POINT from, POINT to, int& styleOffset, const RECT& clip);
  void ScaledBlit(int x, int y, int w, int h, const QImageDc& source, int xSrc, int ySrc);
  // Makes `mask` cover the device pixels of `window` (in the drawing's
  // coordinates) and begins the painter on it, taking the drawing's
  // coordinates relative to `origin`.
  void BeginDeviceMask(QImage& mask, const RECT& window, QPainter& painter, POINT origin) const;
  void ApplyDeviceMask(const QImage& mask, const RECT& window, COLORREF color, const RECT& clip);
  // Draws a shape on a mask of width x height pixels at (left, top), in the
  // mask's own coordinates, and lays down what it covers within the clip in
  // the colour with the raster operation.
  void LayMask(int left, int top, int width, int height, const RECT& clip, COLORREF color,
               const std::function<void(QPainter&)>& draw);
  // The width of a mask's pen for a pen `width` pixels wide: the thinnest
  // line is one pixel of the drawing, however many device pixels that is.
  int MaskPenWidth(int width) const { return width > 1 ? width : (m_scaled ? 1 : 0); }
  void Plot(int x, int y, COLORREF color, const RECT& clip);
  void ThinLine(POINT from, POINT to, int& styleOffset, const RECT& clip);
  // Applies the raster operation with the colour wherever the mask (drawn
  // with its top-left at (ox, oy)) is covered.
  void ApplyMask(const QImage& mask, int ox, int oy, COLORREF color, const RECT& clip);
  const QFont& CurrentQFont();
  const QFontMetrics& CurrentMetrics();
  int PenWidth() const;
  bool PenDraws() const;
  // Every drawing call starts with PrepareWrite, which makes the image's
  // pixels its own (ending a painter still open on them first if they are
  // shared with a copy, since the copy then keeps the old ones); Row then
  // gives a row of them.
  void PrepareWrite();
  QRgb* Row(int y) { return reinterpret_cast<QRgb*>(m_bits + y * m_bytesPerLine); }
  void EndTextPainter() const;
  // The text painter open on the image with the current font, text colour
  // and the clip.
  void PrepareTextPainter(const RECT& clip);

  double m_ratio = 1.0;
  bool m_scaled = false;  // a ratio other than 1
  QImage m_image;
  uchar* m_bits = nullptr;
  qsizetype m_bytesPerLine = 0;
  // A font as made for this surface, with the widths, the laid-out lines
  // and the inked pixels of the texts drawn in it (qt_dc.cpp).
  struct Face;
  struct Stamp;
  // The laid-out line of a text in the current face, made on first use;
  // none for a text that drawText must lay out itself.
  const QTextLayout* LaidOut(std::string_view text);
  // The pixels a text inks in the current face, found on first use by
  // drawing it once; none for a text Qt must draw each time.
  const Stamp* StampOf(std::string_view text);
  std::unique_ptr<Stamp> MakeStamp(std::string_view text);
  // Sets the stamp's pixels in the text colour, its origin and the clip in
  // device pixels.
  void DrawStamp(const Stamp& stamp, int left, int top, const RECT& clip);
  // The text as Qt draws it in the current face, its cell's top-left at
  // (left, top).
  void DrawWithQt(QPainter& painter, int left, int top, std::string_view text);

  // The faces made, the most recently made last: a grid switches between
  // its plain and bold fonts and its header's on every row, and each keeps
  // what was measured and laid out in it.
  std::vector<std::unique_ptr<Face>> m_faces;
  Face* m_face = nullptr;  // the face of m_fontObject
  // The font object last selected (kept, so that the address stays its own).
  HFONT m_fontObject;
  int m_facesMade = 0;  // numbers the faces, for the text painter
  // Text is drawn by one painter kept open across calls (opening a painter
  // costs more than drawing a short text); it is ended before anyone else
  // sees the image. Declared after the image, so it ends before the image
  // goes.
  mutable QPainter m_painter;
  int m_painterFontGeneration = -1;
  QRgb m_painterColour = 0;
};

}  // namespace platform::gdi
