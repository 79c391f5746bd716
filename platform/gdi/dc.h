#pragma once
// A device context: the GDI drawing state (selected pen, brush and font,
// current position, raster operation, background mode and colour, text
// colour and alignment, clip, saved states) and the drawing calls, as the
// program's drawing code expects them. Backends supply the pixels: the
// QPainter-on-QImage one (platform/gdi/qt) and the recording one
// (recording_dc.h), which needs no Qt.
//
// Pixel rules kept by every backend: a line sets its start pixel but not
// its end pixel; a rectangle orders its corners and leaves out its right
// and bottom edge; FillRect fills [left, right) x [top, bottom).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi_types.h"

namespace platform::gdi {

// A picture in memory: width x height pixels, rows top first; a pixel is a
// COLORREF, or CLR_INVALID where the picture is transparent.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;
};

struct TextMetrics {
  int height = 0;   // the character cell: ascent plus descent
  int ascent = 0;
  int descent = 0;
  int aveCharWidth = 0;
};

class Dc {
 public:
  Dc(int width, int height);
  virtual ~Dc();
  Dc(const Dc&) = delete;
  Dc& operator=(const Dc&) = delete;

  int width() const { return m_width; }
  int height() const { return m_height; }
  // Device pixels per pixel of the drawing (a high-density screen's 1.5 or
  // 2): the coordinates stay the drawing's own, the backend keeps the finer
  // pixels. 1 where it keeps none or the plain ones.
  virtual double DevicePixelRatio() const { return 1.0; }

  // Every call made on this context is written to the sink as one line of
  // the recording format (gdi_script.h) while a sink is set. Queries
  // (Get...) are not written: they change nothing.
  void SetTrace(std::vector<std::string>* sink) { m_trace = sink; }
  std::vector<std::string>* trace() const { return m_trace; }

  // Objects. SelectObject returns the object of the same kind it displaced;
  // a region becomes the clip and gives back null.
  HGDIOBJ SelectObject(const HGDIOBJ& object);
  HPEN SelectObject(const HPEN& pen) { return AsPen(SelectObject(HGDIOBJ(pen))); }
  HBRUSH SelectObject(const HBRUSH& brush) { return AsBrush(SelectObject(HGDIOBJ(brush))); }
  HFONT SelectObject(const HFONT& font) { return AsFont(SelectObject(HGDIOBJ(font))); }
  HGDIOBJ SelectStockObject(int id) { return SelectObject(GetStockObject(id)); }
  const HPEN& GetCurrentPen() const { return m_state.pen; }
  const HBRUSH& GetCurrentBrush() const { return m_state.brush; }
  const HFONT& GetCurrentFont() const { return m_state.font; }

  // Modes; each returns the previous value.
  int SetROP2(int rop);
  int SetBkMode(int mode);
  COLORREF SetBkColor(COLORREF color);
  COLORREF SetTextColor(COLORREF color);
  unsigned SetTextAlign(unsigned align);
  int GetROP2() const { return m_state.rop2; }
  int GetBkMode() const { return m_state.bkMode; }
  COLORREF GetBkColor() const { return m_state.bkColor; }
  COLORREF GetTextColor() const { return m_state.textColor; }
  unsigned GetTextAlign() const { return m_state.textAlign; }

  // Clip: a region (null removes the clip) or the intersection with a
  // rectangle. GetClipBox is the area drawing reaches.
  void SelectClipRgn(const HRGN& region);
  void IntersectClipRect(int left, int top, int right, int bottom);
  RECT GetClipBox() const;

  // SaveDC returns the level of the saved state (1, 2, ...). RestoreDC takes
  // that level, or a negative count back from the latest (-1 the latest);
  // it drops the states saved after it. False when there is none.
  int SaveDC();
  bool RestoreDC(int saved);

  // VERTRES is the screen's height for a window or canvas, the page's for
  // a printer (and the canvases made for it).
  int GetDeviceCaps(int index) const;
  void SetPrinter(bool printer) { m_printer = printer; }
  bool IsPrinter() const { return m_printer; }

  // Lines and shapes, with the selected pen, brush and raster operation.
  bool MoveTo(int x, int y, POINT* previous = nullptr);
  POINT GetCurrentPosition() const { return m_state.position; }
  bool LineTo(int x, int y);
  bool Rectangle(int left, int top, int right, int bottom);
  // Fills with the brush as it is: no pen, no raster operation.
  bool FillRect(const RECT& rect, const HBRUSH& brush);
  bool Ellipse(int left, int top, int right, int bottom);
  // The arc of the ellipse in the box, counter-clockwise from the ray
  // toward (xStart, yStart) to the ray toward (xEnd, yEnd).
  bool Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
  COLORREF SetPixel(int x, int y, COLORREF color);
  // CLR_INVALID outside the device or where the backend keeps no pixels.
  COLORREF GetPixel(int x, int y) const;

  // Text: UTF-8, placed by the text alignment; with the OPAQUE background
  // mode its cell is filled with the background colour first.
  bool TextOut(int x, int y, std::string_view text);
  // ETO_OPAQUE fills the rectangle with the background colour; ETO_CLIPPED
  // clips the text to it.
  bool ExtTextOut(int x, int y, unsigned options, const RECT* rect, std::string_view text);
  // Lays a text out in a rectangle. DT_VCENTER and DT_BOTTOM act only with
  // DT_SINGLELINE; DT_CALCRECT only measures (the rectangle's right and
  // bottom become those of the text). Returns the height of the text.
  int DrawText(std::string_view text, RECT& rect, unsigned format);
  SIZE GetTextExtent(std::string_view text);
  TextMetrics GetTextMetrics();
  // The cell TextOut(x, y, text) covers under the current font and
  // alignment.
  RECT TextCell(int x, int y, std::string_view text);

  // Copies w x h pixels from (xSrc, ySrc) of the source to (x, y), plain
  // copy, clipped.
  bool BitBlt(int x, int y, int w, int h, const Dc& source, int xSrc, int ySrc);
  // Draws a picture's pixels with their top-left at (x, y), clipped;
  // transparent pixels (CLR_INVALID) leave the surface as it was. Recorded
  // as "DrawImage X Y W H" (the pixels are not in the recording).
  bool DrawImage(int x, int y, const Image& image);

  // A new context of the same backend with a surface of its own (black, as
  // a fresh bitmap is). A recording backend's one writes to the same sink.
  virtual std::unique_ptr<Dc> CreateCompatible(int width, int height) const = 0;

  // The pixels as 24-bit BGR rows, bottom row first, each row padded to
  // rowBytes (at least 3 x width). Where the backend keeps no pixels the
  // bytes are 0.
  virtual void ReadBgrBottomUp(std::uint8_t* out, int rowBytes) const;

  // A frame kept for drawing again (Frame, below). While a frame is kept,
  // the drawing calls are written into it instead of being drawn; state
  // changes, measuring and the trace work as ever. Null stops keeping.
  struct Frame;
  void Keep(Frame* frame) { m_keep = frame; }
  // The area painting may reach, as a window's update region: every clip
  // is cut by it, and GetClipBox shows it. None: the whole device.
  void SetPaintArea(const std::optional<RECT>& area) { m_paintArea = area; }
  // Draws a kept frame again on this context: its calls in order, each in
  // the state it was made in, those that may touch the paint area (every
  // call without one). The state is left as the last call drawn left it.
  void Replay(const Frame& frame);

 protected:
  struct State {
    HPEN pen;
    HBRUSH brush;
    HFONT font;
    POINT position;
    int rop2 = R2_COPYPEN;
    int bkMode = OPAQUE;
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    unsigned textAlign = TA_LEFT | TA_TOP;
    std::optional<RECT> clip;  // none: the whole device
    // Where a styled pen's pattern stands; a MoveTo starts it again, so
    // joined LineTo calls dash as one line.
    int styleOffset = 0;
  };

 public:
  // What a frame drew: each call that reached the backend while the frame was
  // kept, with the state it was made in and the area it may have set. Two
  // frames of the same picture compare for the area where they draw
  // differently (Changes), and a kept frame is drawn again, whole or only
  // where it meets a paint area (Dc::Replay), to the same pixels.
  struct Frame {
    enum Kind : std::uint8_t { Line, Rectangle, Fill, Ellipse, Arc, Text, TurnedText, Pixel, Picture };
    struct Call {
      Kind kind = Line;
      RECT area;      // the pixels it may set, within its clip
      RECT rect;      // the shape, the fill or (texts) the clip
      POINT a, b;     // line ends, arc rays; a text's cell or reference point, b the turned cell's offset
      int number = 0;  // a line's pattern position, a turned text's angle (tenths)
      COLORREF color = 0;  // fills and pixels
      std::string text;
      std::shared_ptr<const Image> picture;
      State state;
    };
    std::vector<Call> calls;
    // False when a call could not be kept (a copy from another surface): the
    // frame can then be neither drawn again nor compared.
    bool complete = true;

    void Clear() {
      calls.clear();
      complete = true;
    }
    // The area where `after` draws differently from `before`, two frames of
    // the same surface (the union of the areas of the calls that differ);
    // empty when they draw the same, `whole` when either is incomplete.
    static RECT Changes(const Frame& before, const Frame& after, const RECT& whole);
    // Whether two calls set the same pixels.
    static bool Same(const Call& x, const Call& y);
  };

 protected:
  const State& state() const { return m_state; }
  // The area drawing may touch: the device, cut by the clip.
  RECT ClipArea() const;

  // What a backend draws. Each is called with the state already set; the
  // rectangles are normalised.
  // A 1-pixel or wider line with the current pen and raster operation; from
  // is set, to is not. `styleOffset` is advanced by the pixels drawn.
  virtual void PaintLine(POINT from, POINT to, int& styleOffset) = 0;
  virtual void PaintRectangle(const RECT& rect) = 0;
  // Plain fill, clipped already, no raster operation.
  virtual void PaintFill(const RECT& rect, COLORREF color) = 0;
  virtual void PaintEllipse(const RECT& rect) = 0;
  virtual void PaintArc(const RECT& rect, POINT start, POINT end) = 0;
  // The text with its cell's top-left at (left, top), clipped to clip.
  virtual void PaintText(int left, int top, std::string_view text, const RECT& clip) = 0;
  // A text of a font with an escapement: its unturned cell's top-left lies
  // at (x + dx, y + dy), and the whole is turned by `tenths` of a degree
  // counter-clockwise about (x, y). Backends without pixels ignore it.
  virtual void PaintTurnedText(int x, int y, int dx, int dy, int tenths, std::string_view text, const RECT& clip) {}
  virtual void PaintPixel(int x, int y, COLORREF color) = 0;
  virtual COLORREF ReadPixel(int x, int y) const { return CLR_INVALID; }
  virtual void PaintBlit(int x, int y, int w, int h, const Dc& source, int xSrc, int ySrc);
  virtual void PaintImage(int x, int y, const Image& image);
  virtual TextMetrics MeasureFont() = 0;
  virtual int MeasureWidth(std::string_view text) = 0;

 private:
  void Trace(const std::string& line) {
    if (m_trace) m_trace->push_back(line);
  }
  void DrawTextLine(int left, int top, std::string_view text, const RECT& clip);
  // What reaches the backend goes through these: kept while a frame is,
  // else painted. KeptCall adds a call of the kind in the current state.
  Frame::Call& KeptCall(int kind);
  void DrawLine(POINT from, POINT to);
  void DrawShape(int kind, const RECT& rect, POINT start = {}, POINT end = {});
  void DrawFill(const RECT& rect, COLORREF color);
  void DrawPixel(int x, int y, COLORREF color);
  void DrawTextCall(int left, int top, std::string_view text, const RECT& clip);
  void DrawTurnedText(int x, int y, int dx, int dy, int tenths, std::string_view text, const RECT& clip);
  void DrawPicture(int x, int y, const Image& image);
  // The pixels a text drawn with its cell's top-left at (left, top) may
  // set: its cell and room for overhangs, within the clip.
  RECT TextArea(int left, int top, std::string_view text, const RECT& clip);

  int m_width;
  int m_height;
  bool m_printer = false;
  State m_state;
  std::vector<State> m_saved;
  std::vector<std::string>* m_trace = nullptr;
  Frame* m_keep = nullptr;
  std::optional<RECT> m_paintArea;
};

}  // namespace platform::gdi
