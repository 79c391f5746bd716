#pragma once
// The values of the GDI-style drawing layer: colours, points, rectangles,
// the logical descriptions of pens, brushes and fonts, and the numbers the
// drawing calls take. Numbers keep their Windows values, because stored
// files (graph settings, recordings) and callers carry them as they are.
#include <cstdint>
#include <memory>
#include <string>

namespace platform::gdi {

// 0x00BBGGRR.
using COLORREF = std::uint32_t;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

struct POINT {
  int x = 0;
  int y = 0;
  bool operator==(const POINT&) const = default;
};

struct SIZE {
  int cx = 0;
  int cy = 0;
  bool operator==(const SIZE&) const = default;
};

// Right and bottom lie outside the rectangle, as everywhere in GDI.
struct RECT {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const RECT&) const = default;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  // Corners swapped where needed so that left <= right and top <= bottom.
  RECT normalized() const;
  RECT intersected(const RECT& other) const;
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Rounds a coordinate to a pixel as floor(v + 0.5). Values beyond +-2^30
// (and NaN, as 0) are clamped first: a scale gone wild must give a line off
// the canvas, not undefined behaviour in the conversion.
int RoundPixel(double v);

// Pen styles; a null pen draws nothing.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;

// Brush styles.
constexpr int BS_SOLID = 0;
constexpr int BS_NULL = 1;
constexpr int BS_HOLLOW = BS_NULL;

// Raster operations of pens and brushes (SetROP2).
constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;

// The 24-bit result of a raster operation on a source and a destination.
COLORREF ApplyRop2(int rop, COLORREF pen, COLORREF dest);

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Text alignment (SetTextAlign): one horizontal and one vertical choice.
constexpr unsigned TA_LEFT = 0;
constexpr unsigned TA_RIGHT = 2;
constexpr unsigned TA_CENTER = 6;
constexpr unsigned TA_TOP = 0;
constexpr unsigned TA_BOTTOM = 8;
constexpr unsigned TA_BASELINE = 24;

// ExtTextOut options.
constexpr unsigned ETO_OPAQUE = 2;
constexpr unsigned ETO_CLIPPED = 4;

// DrawText formats.
constexpr unsigned DT_TOP = 0;
constexpr unsigned DT_LEFT = 0;
constexpr unsigned DT_CENTER = 1;
constexpr unsigned DT_RIGHT = 2;
constexpr unsigned DT_VCENTER = 4;
constexpr unsigned DT_BOTTOM = 8;
constexpr unsigned DT_WORDBREAK = 0x10;
constexpr unsigned DT_SINGLELINE = 0x20;
constexpr unsigned DT_NOCLIP = 0x100;
constexpr unsigned DT_CALCRECT = 0x400;
constexpr unsigned DT_NOPREFIX = 0x800;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

// Device capabilities (GetDeviceCaps).
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// Font weights and the character set the program asks for.
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr int RUSSIAN_CHARSET = 204;

// Every device here has 96 logical dots per inch, as a desktop at 100 %.
constexpr int kLogicalDpi = 96;

// The LOGFONT height of a point size on such a device: negative, so it is
// the em height (8.6 pt gives -11).
int PointsToHeight(double points, int dpi = kLogicalDpi);

struct LogPen {
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
  bool operator==(const LogPen&) const = default;
};

struct LogBrush {
  int style = BS_SOLID;
  COLORREF color = 0;
  bool operator==(const LogBrush&) const = default;
};

// As CreateFont takes it. Height > 0 is the character cell (ascent plus
// descent), < 0 the em height, 0 a default size; a width other than 0 is the
// average character width the face is stretched to.
struct LogFont {
  int height = 0;
  int width = 0;
  int escapement = 0;
  int orientation = 0;
  int weight = FW_NORMAL;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  int charSet = RUSSIAN_CHARSET;
  std::string face;
  bool operator==(const LogFont&) const = default;
};

// Drawing objects. A handle is shared: an object selected into a device
// context stays alive while it is selected, so "deleting" one that is still
// in use (a classic GDI leak or crash) cannot happen. Handles compare by
// identity, as GDI handles do.
class GdiObject {
 public:
  enum class Kind { Pen, Brush, Font, Region };
  explicit GdiObject(Kind kind) : m_kind(kind) {}
  virtual ~GdiObject() = default;
  Kind kind() const { return m_kind; }

 private:
  Kind m_kind;
};

class Pen : public GdiObject {
 public:
  explicit Pen(const LogPen& log) : GdiObject(Kind::Pen), m_log(log) {}
  const LogPen& log() const { return m_log; }

 private:
  LogPen m_log;
};

class Brush : public GdiObject {
 public:
  explicit Brush(const LogBrush& log) : GdiObject(Kind::Brush), m_log(log) {}
  const LogBrush& log() const { return m_log; }

 private:
  LogBrush m_log;
};

class Font : public GdiObject {
 public:
  explicit Font(LogFont log) : GdiObject(Kind::Font), m_log(std::move(log)) {}
  const LogFont& log() const { return m_log; }

 private:
  LogFont m_log;
};

// A rectangular region (the only kind the program clips to).
class Region : public GdiObject {
 public:
  explicit Region(const RECT& rect) : GdiObject(Kind::Region), m_rect(rect.normalized()) {}
  const RECT& rect() const { return m_rect; }

 private:
  RECT m_rect;
};

using HGDIOBJ = std::shared_ptr<const GdiObject>;
using HPEN = std::shared_ptr<const Pen>;
using HBRUSH = std::shared_ptr<const Brush>;
using HFONT = std::shared_ptr<const Font>;
using HRGN = std::shared_ptr<const Region>;

HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateBrushIndirect(const LogBrush& log);
HFONT CreateFontIndirect(const LogFont& log);
HRGN CreateRectRgn(int left, int top, int right, int bottom);
// One shared object per stock id; null for an id that names none.
HGDIOBJ GetStockObject(int id);

// Typed views of a handle; null when it holds another kind.
HPEN AsPen(const HGDIOBJ& object);
HBRUSH AsBrush(const HGDIOBJ& object);
HFONT AsFont(const HGDIOBJ& object);

}  // namespace platform::gdi
